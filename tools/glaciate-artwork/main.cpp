// Draws the Glaciate module's artwork with the canvas and saves each image as a
// PNG into the folder given on the command line.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/glaciate-artwork/Artwork.h"
#include "velum/canvas/AggCanvas.h"

namespace {

using GlaciateArtwork::Image;

constexpr double kPi = 3.14159265358979323846;

const CanvasColor kIce = packCanvasColor(168, 214, 240, 255);
const CanvasColor kDeep = packCanvasColor(18, 30, 46, 255);
const CanvasColor kPanel = packCanvasColor(34, 52, 72, 255);
const CanvasColor kLit = packCanvasColor(120, 230, 255, 255);

// Bound pixels (BGRA, straight alpha) of one image.
struct Picture {
    // Zeroed pixels are fully transparent, so whatever is not drawn stays see-through. The canvas
    // writes straight into the vector's memory, which therefore must not be resized, and a copied
    // Picture would have a canvas still tied to the first one's pixels. The image is held by
    // reference and must outlive the picture.
    explicit Picture(const Image& image)
        : info(image), pixels(size_t(image.width) * size_t(image.height) * 4, 0) {
        canvas.bindPixels(pixels.data(), unsigned(image.width), unsigned(image.height), image.width * 4);
    }
    const Image& info;
    std::vector<uint8_t> pixels;
    CAggCanvas canvas;
};

// Writes the picture's rows top down as 8-bit RGBA. Returns false when the file cannot be opened,
// libpng reports an error or closing fails.
bool savePng(const Picture& picture, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler supplied, libpng jumps back to this setjmp when a later call fails, so
    // this one branch cleans up for setup and writing alike. The null tests come first because
    // png_jmpbuf needs a valid struct.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.info.width), png_uint_32(picture.info.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores red first while the pixels hold blue first; without the swap the two would be
    // exchanged. libpng wants this set after the header is written and before the rows.
    png_set_bgr(png);
    const size_t stride = size_t(picture.info.width) * 4;
    for (int y = 0; y < picture.info.height; ++y)
        png_write_row(png, picture.pixels.data() + stride * size_t(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may only show up here; its result counts as
    // part of the save.
    return std::fclose(file) == 0;
}

// The half-pixel inset puts the one-pixel outline on pixel centres: a left edge of 4 is drawn at
// 4.5 and fills one column instead of blurring over two. The outline stays switched on afterwards,
// so a caller that wants plain fills must call noLine again.
void panel(CAggCanvas& c, double x1, double y1, double x2, double y2, double r, CanvasColor top,
           CanvasColor bottom) {
    c.setFillLinearGradient(x1, y1, x1, y2, top, bottom, 1.0);
    c.setLineColor(90, 130, 160, 255);
    c.setLineWidth(1.0);
    c.drawRoundedRect(x1 + 0.5, y1 + 0.5, x2 - 0.5, y2 - 0.5, r);
}

// Paints back to front: full gradient, header panel, body panel, bottom strip. The lower parts
// hang on the height, so at 470 the body ends at 430 and the strip runs from 436 to 462.
void drawBackdrop(Picture& p) {
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    c.noLine();
    c.setFillLinearGradient(0, 0, 0, h, kPanel, kDeep, 1.0);
    c.drawRectangle(0, 0, w, h);
    panel(c, 4, 4, w - 4, 49, 6, packCanvasColor(60, 86, 110, 255), kPanel);
    panel(c, 8, 56, w - 8, h - 40, 8, packCanvasColor(28, 44, 62, 255), kDeep);
    c.noLine();
    c.setFillColor(10, 16, 24, 255);
    c.drawRoundedRect(8, h - 34, w - 50, h - 8, 4);
}

// A stack of frames, each drawn by the callback with its position 0..1.
template <typename Draw>
void drawFrames(Picture& p, Draw draw) {
    const int frames = p.info.frames;
    // The height must divide evenly by the frame count, or frames would start between pixels. A
    // 2600 pixel strip of 65 gives 40 each.
    const double fh = double(p.info.height) / frames;
    // Dividing by one less than the count makes the first frame 0 and the last exactly 1; frame 32
    // of 65 is 0.5. A lone frame gets 0, which avoids dividing by zero. Nothing here clips, so
    // each callback has to stay within its own frame.
    for (int i = 0; i < frames; ++i)
        draw(p.canvas, fh * i, fh, frames > 1 ? double(i) / (frames - 1) : 0.0);
}

void drawDial(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [w](CAggCanvas& c, double top, double fh, double pos) {
        // The 2 pixel margin leaves room for the outline, half of which falls outside the radius.
        // A 40 pixel frame gives a radius of 18.
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 2;
        c.setLineColor(20, 30, 40, 255);
        c.setLineWidth(1.5);
        // The gradient's centre sits up and to the left of the dial's, so the light seems to come
        // from there.
        c.setFillRadialGradient(cx - r * 0.3, cy - r * 0.3, r * 1.4, kIce, kPanel, 1.0);
        c.drawEllipse(cx, cy, r, r);
        // The indicator sweeps 270 degrees, from lower left to lower right.
        const double angle = (225.0 - 270.0 * pos) * kPi / 180.0;
        c.setLineColor(255, 255, 255, 255);
        // The pointer grows with the dial, 2.25 wide at radius 18 and 4.75 at 38, and never goes
        // below 1.5.
        c.setLineWidth(std::fmax(1.5, r / 8));
        // Rows count downwards, so the sine is subtracted. Position 0 is 225 degrees, lower left;
        // 0.5 is 90, straight up; 1 is -45, lower right.
        c.drawLine(cx + std::cos(angle) * r * 0.25, cy - std::sin(angle) * r * 0.25,
                   cx + std::cos(angle) * r * 0.85, cy - std::sin(angle) * r * 0.85);
    });
}

void drawButton(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [w](CAggCanvas& c, double top, double fh, double pos) {
        // A two-frame strip has only the positions 0 and 1, so the first frame gets the plain face
        // and the second the lit one.
        const CanvasColor face = pos > 0.5 ? kLit : packCanvasColor(70, 100, 124, 255);
        panel(c, 2, top + 2, w - 2, top + fh - 2, 6, face, kPanel);
    });
}

void drawStop(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [w](CAggCanvas& c, double top, double fh, double pos) {
        // For a 110 pixel frame the radius is 52; the 3 pixels left over hold the outer half of
        // the 2 pixel outline.
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 3;
        c.setLineColor(90, 130, 160, 255);
        c.setLineWidth(2.0);
        c.setFillRadialGradient(cx, cy, r, pos > 0.5 ? kLit : kPanel, kDeep, 1.0);
        c.drawEllipse(cx, cy, r, r);
        c.noLine();
        c.setFillColor(230, 245, 255, 255);
        c.drawRoundedRect(cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35, 3);
    });
}

void drawGear(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [w](CAggCanvas& c, double top, double fh, double pos) {
        // A 41 by 42 frame gives a radius of 16.5. The teeth reach 1.02 times that, about 16.8,
        // still inside the frame.
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 4;
        c.noLine();
        if (pos > 0.5) c.setFillColorPacked(kLit); else c.setFillColorPacked(kIce);
        for (int t = 0; t < 8; ++t) {
            const double a = t * kPi / 4;
            c.drawEllipse(cx + std::cos(a) * r * 0.8, cy + std::sin(a) * r * 0.8, r * 0.22, r * 0.22);
        }
        // The disc covers the inner part of the teeth, which begin at 0.58 of the radius, so body
        // and teeth join without a gap.
        c.drawEllipse(cx, cy, r * 0.75, r * 0.75);
        // The hole is painted in the dark colour, not cut out, so it stays opaque on any
        // background.
        c.setFillColorPacked(kDeep);
        c.drawEllipse(cx, cy, r * 0.3, r * 0.3);
    });
}

// Any direction other than 0 or 1 draws the down arrow. At 19 by 21, the left arrow has its base
// at x 15 and its tip at 4, half way down.
void drawArrow(Picture& p, int direction) {  // 0 left, 1 right, 2 down
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    c.noLine();
    c.setFillColorPacked(kIce);
    if (direction == 0) c.drawTriangle(w - 4, 3, w - 4, h - 3, 4, h / 2);
    else if (direction == 1) c.drawTriangle(4, 3, 4, h - 3, w - 4, h / 2);
    else c.drawTriangle(3, 5, w - 3, 5, w / 2, h - 5);
}

// LED rows of the lit meter, one every 5 pixels (1 pixel for the reduction meter).
void drawMeter(Picture& p, int pitch) {
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    c.noLine();
    // Only whole rows are drawn. With a pitch of 5 and a height of 147 the last of 29 rows starts
    // at 140, and the bottom 2 pixels stay transparent.
    for (double y = 0; y + pitch <= h; y += pitch) {
        const double t = y / h;
        // Blends from red at the top to light blue towards the bottom, as t grows from 0.
        c.setFillColor(int(255 * (1 - t) + 80 * t), int(60 * (1 - t) + 230 * t), int(40 + 200 * t), 255);
        // A pitch of 5 gives bars 4 high with a 1 pixel gap; a pitch of 1 gives solid rows.
        c.drawRectangle(1, y, w - 1, y + (pitch > 1 ? pitch - 1 : 1));
    }
}

// Twelve segment glyphs: the digits, a blank lead cell and a separator.
void drawSegmentFont(Picture& p) {
    CAggCanvas& c = p.canvas;
    const double gw = p.info.width / 12.0, gh = p.info.height;
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    c.noLine();
    c.setFillColorPacked(kLit);
    for (int g = 0; g < 12; ++g) {
        // A 15 by 24 cell leaves a glyph 9 wide, from y 3 to 21 with its middle at 12. The 3 pixel
        // side margins keep neighbouring digits apart.
        const double x = g * gw + 3, xr = (g + 1) * gw - 3, top = 3, mid = gh / 2, bottom = gh - 3;
        if (g == 11) {
            c.drawEllipse(g * gw + gw / 2, gh * 0.35, 1.5, 1.5);
            c.drawEllipse(g * gw + gw / 2, gh * 0.7, 1.5, 1.5);
            continue;
        }
        // Left transparent. Cells 10 and 11 must both be dealt with before the lookup below,
        // because the table holds only ten entries.
        if (g == 10) continue;
        const uint8_t s = kSegments[g];
        const double t = 1.0;
        // Each bit adds its bar independently. Horizontal bars are centred on their line, so the
        // top one covers y 2 to 4, while vertical ones lie inside the glyph's edges; they overlap
        // at the corners and leave no gaps.
        if (s & 0x01) c.drawRectangle(x, top - t, xr, top + t);
        if (s & 0x02) c.drawRectangle(xr - 2 * t, top, xr, mid);
        if (s & 0x04) c.drawRectangle(xr - 2 * t, mid, xr, bottom);
        if (s & 0x08) c.drawRectangle(x, bottom - t, xr, bottom + t);
        if (s & 0x10) c.drawRectangle(x, mid, x + 2 * t, bottom);
        if (s & 0x20) c.drawRectangle(x, top, x + 2 * t, mid);
        if (s & 0x40) c.drawRectangle(x, mid - t, xr, mid + t);
    }
}

// Picks the drawing by file name, and order matters: the limiter meter must be tested before the
// general "VU_" prefix, or it would get the 5 pixel pitch. "Dial" matches anywhere in a name. A
// name no branch knows gets a button face, so a new kind of image needs its own branch.
void draw(Picture& p) {
    const std::string name = p.info.name;
    if (name == "Background.png" || name == "Syspage.png") drawBackdrop(p);
    else if (name.find("Dial") != std::string::npos) drawDial(p);
    else if (name == "StopButton.png") drawStop(p);
    else if (name == "Zahnrad.png") drawGear(p);
    else if (name == "ArrowLeftBig.png") drawArrow(p, 0);
    else if (name == "ArrowRightBig.png") drawArrow(p, 1);
    else if (name == "ArrowDownBig.png") drawArrow(p, 2);
    else if (name == "VU_Limiter_GR.png") drawMeter(p, 1);
    else if (name.rfind("VU_", 0) == 0) drawMeter(p, 5);
    else if (name == "SegmentFont.png") drawSegmentFont(p);
    else drawButton(p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glaciate-artwork <output folder>\n");
        return 2;
    }
    // Stops at the first image that cannot be saved; the ones before it stay on disk. The output
    // folder must already exist, since opening a file does not create it.
    for (const Image& image : GlaciateArtwork::kImages) {
        Picture picture(image);
        draw(picture);
        const std::string path = std::string(argv[1]) + "/" + image.name;
        if (!savePng(picture, path)) {
            std::fprintf(stderr, "glaciate-artwork: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
