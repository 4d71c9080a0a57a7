/*
 * Draws editor artwork from ImageEntry descriptions in plain shapes and turns the pixels into PNG
 * files. checkImage comes first: it returns an empty string for a usable entry, and the drawing
 * code relies on the sizes and frame counts it has accepted. drawImage then sets up a Picture, a
 * zeroed buffer with a canvas bound to it, and one draw function per kind of piece paints there,
 * the strips through drawFrames. encodePng takes the finished pixels with the frame count, so that
 * the file can be split along frame borders.
 */
#include "tools/artwork-maker/ArtworkPieces.h"

#include <algorithm>
#include <cmath>

#include "halyard/ResourcePackBuilder.h"
#include "velum/canvas/AggCanvas.h"
#include "velum/canvas/PngSegments.h"

namespace Artwork {

using ModuleKit::ImageEntry;
using ModuleKit::ImagePiece;
using ModuleKit::Rgba;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Large enough for any editor's film strip, small enough to refuse a typo.
constexpr int32_t kMaxWidth = 4096;
// At both limits the pixels take 4096 x 65536 x 4 bytes, which is 1 GiB.
constexpr int32_t kMaxHeight = 1 << 16;

CanvasColor packed(Rgba c) { return packCanvasColor(c.r, c.g, c.b, c.a); }

// a at t 0, b at t 1, each channel truncated.
Rgba mix(Rgba a, Rgba b, double t) {
    // 10 and 15 at t 0.5 give 12.5, stored as 12. t has to stay within 0..1, or a channel can
    // leave the range of a byte. Alpha is mixed like the colours.
    auto channel = [t](uint8_t x, uint8_t y) { return uint8_t(int(x * (1 - t) + y * t)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// The canvas draws straight into `pixels`, so that vector must not be resized while drawing goes
// on. It is declared before the canvas and therefore outlives it. The entry is held by reference
// and must outlive the Picture.
struct Picture {
    explicit Picture(const ImageEntry& image) : info(image), pixels(size_t(image.width) * size_t(image.height) * 4, 0) {
        canvas.bindPixels(pixels.data(), unsigned(image.width), unsigned(image.height), image.width * 4);
    }
    const ImageEntry& info;
    std::vector<uint8_t> pixels;
    CAggCanvas canvas;
    // The index has no fixed meaning: each draw function decides what its colours 0 to 3 stand
    // for.
    Rgba colour(int k) const { return info.colours[k]; }
};

// A rounded panel with a vertical gradient and a one-pixel outline.
void panel(CAggCanvas& c, double x1, double y1, double x2, double y2, double r, Rgba top, Rgba bottom, Rgba line) {
    c.setFillLinearGradient(x1, y1, x1, y2, packed(top), packed(bottom), 1.0);
    if (line.a) {
        c.setLineColorPacked(packed(line));
        c.setLineWidth(1.0);
    } else {
        // Line settings persist on the canvas between shapes, so an outline with alpha 0 has to be
        // switched off explicitly.
        c.noLine();
    }
    // The half-pixel inset centres the one-pixel outline on a pixel: an edge at 4 is drawn at 4.5
    // and covers 4 to 5.
    c.drawRoundedRect(x1 + 0.5, y1 + 0.5, x2 - 0.5, y2 - 0.5, r);
}

// The body, the shell's header bar, the effect's inner panel and the read-out strip.
void drawBackdrop(Picture& p) {
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    const Rgba top = p.colour(0), bottom = p.colour(1), line = p.colour(2);
    c.noLine();
    c.setFillLinearGradient(0, 0, 0, h, packed(top), packed(bottom), 1.0);
    c.drawRectangle(0, 0, w, h);
    panel(c, 4, 4, w - 4, 49, 6, mix(top, line, 0.45), top, line);
    // The fixed margins are why pieceRule asks for a height of 100: the inner panel then still
    // spans 56 to 60 and the strip below it 66 to 92.
    panel(c, 8, 56, w - 8, h - 40, 8, mix(top, bottom, 0.35), bottom, line);
    // panel may leave its outline on and its gradient as the fill, so both are set anew for the
    // strip.
    c.noLine();
    c.setFillColorPacked(packed(p.colour(3)));
    c.drawRoundedRect(8, h - 34, w - 50, h - 8, 4);
}

void drawPanel(Picture& p) {
    p.canvas.noLine();
    panel(p.canvas, 0, 0, p.info.width, p.info.height, 6, p.colour(0), p.colour(1), p.colour(2));
}

// A stack of frames, each drawn by the callback with its position 0..1.
template <typename Draw>
void drawFrames(Picture& p, Draw draw) {
    const int frames = p.info.frames;
    const double fh = double(p.info.height) / frames;
    // Five frames get positions 0, 0.25, 0.5, 0.75 and 1; a single frame gets 0, which avoids
    // dividing by zero. Frames are not clipped here, so a callback has to keep its shapes between
    // top and top + fh itself.
    for (int i = 0; i < frames; ++i) draw(p.canvas, fh * i, fh, frames > 1 ? double(i) / (frames - 1) : 0.0);
}

void drawDial(Picture& p) {
    const double w = p.info.width;
    const Rgba highlight = p.colour(0), body = p.colour(1), indicator = p.colour(2), rim = p.colour(3);
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double pos) {
        // The margin of 2 leaves room for the outer half of the 1.5-pixel rim. At the least frame
        // of 8 x 8 the radius is still 2.
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 2;
        c.setLineColorPacked(packed(rim));
        c.setLineWidth(1.5);
        // The gradient's centre sits up and to the left of the dial's, so the highlight looks lit
        // from there; its longer radius lets the body colour arrive near the far edge.
        c.setFillRadialGradient(cx - r * 0.3, cy - r * 0.3, r * 1.4, packed(highlight), packed(body), 1.0);
        c.drawEllipse(cx, cy, r, r);
        // From lower left to lower right.
        const double angle = (225.0 - 270.0 * pos) * kPi / 180.0;
        c.setLineColorPacked(packed(indicator));
        c.setLineWidth(std::fmax(1.5, r / 8));
        // Position 0 is 225 degrees, 0.5 is 90 (straight up) and 1 is -45. The sine is subtracted
        // because y grows downwards on the canvas.
        c.drawLine(cx + std::cos(angle) * r * 0.25, cy - std::sin(angle) * r * 0.25, cx + std::cos(angle) * r * 0.85,
                   cy - std::sin(angle) * r * 0.85);
    });
}

void drawButton(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double pos) {
        // Position blends the panel's upper colour from colour 0 to colour 1, so a two-frame strip
        // shows these two states and a longer one the steps between.
        panel(c, 2, top + 2, w - 2, top + fh - 2, 6, mix(p.colour(0), p.colour(1), pos), p.colour(2), p.colour(3));
    });
}

void drawCellRow(Picture& p) {
    // The frame count is also the number of cells: frame i shows the whole row with cell i lit. At
    // width 40 with 4 frames a cell is 10 wide, and frame 2 lights the one drawn from 21 to 29.
    const int cells = p.info.frames;
    const double cw = double(p.info.width) / cells;
    // The callback gets a position but no index, so it counts for itself. This relies on
    // drawFrames going through the frames in order, once each.
    int frame = 0;
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double) {
        for (int k = 0; k < cells; ++k)
            panel(c, k * cw + 1, top + 1, (k + 1) * cw - 1, top + fh - 1, 3, k == frame ? p.colour(1) : p.colour(0),
                  p.colour(2), p.colour(3));
        ++frame;
    });
}

void drawRoundButton(Picture& p) {
    const double w = p.info.width;
    const Rgba on = p.colour(1);
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double pos) {
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 3;
        c.setLineColorPacked(packed(p.colour(3)));
        c.setLineWidth(2.0);
        c.setFillRadialGradient(cx, cy, r, packed(mix(p.colour(0), on, pos)), packed(p.colour(2)), 1.0);
        c.drawEllipse(cx, cy, r, r);
        c.noLine();
        // The centre mark is the "on" colour taken four fifths of the way to white, the same in
        // each frame; the state shows in the gradient around it.
        c.setFillColorPacked(packed(mix(on, Rgba{255, 255, 255, 255}, 0.8)));
        c.drawRoundedRect(cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35, 3);
    });
}

void drawGear(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double pos) {
        const double cx = w / 2, cy = top + fh / 2, r = std::fmin(w, fh) / 2 - 4;
        c.noLine();
        c.setFillColorPacked(packed(mix(p.colour(0), p.colour(1), pos)));
        // Eight teeth, 45 degrees apart. Each is a circle centred at 0.8 r that reaches 1.02 r,
        // just past the radius, which the margin of 4 absorbs. The body covers their inner halves
        // and the hub goes on last.
        for (int t = 0; t < 8; ++t) {
            const double a = t * kPi / 4;
            c.drawEllipse(cx + std::cos(a) * r * 0.8, cy + std::sin(a) * r * 0.8, r * 0.22, r * 0.22);
        }
        c.drawEllipse(cx, cy, r * 0.75, r * 0.75);
        c.setFillColorPacked(packed(p.colour(2)));
        c.drawEllipse(cx, cy, r * 0.3, r * 0.3);
    });
}

// The normal state above the pressed one, which lies a pixel lower and brighter.
void drawArrow(Picture& p) {
    const double w = p.info.width;
    drawFrames(p, [&](CAggCanvas& c, double top, double fh, double pos) {
        // With two frames the position is exactly 0 or 1, so it serves directly as the downward
        // shift in pixels. The shapes end at least 2 pixels above the frame's bottom, which keeps
        // the shifted one inside.
        const double y = top + pos;
        c.noLine();
        c.setFillColorPacked(packed(mix(p.colour(0), Rgba{255, 255, 255, 255}, 0.6 * pos)));
        if (p.info.piece == ImagePiece::kArrowLeft)
            c.drawTriangle(w - 3, y + 2, w - 3, y + fh - 2, 3, y + fh / 2);
        else if (p.info.piece == ImagePiece::kArrowRight)
            c.drawTriangle(3, y + 2, 3, y + fh - 2, w - 3, y + fh / 2);
        else
            c.drawTriangle(2, y + 4, w - 2, y + 4, w / 2, y + fh - 4);
    });
}

// A shackle over a body with a keyhole.
void drawLock(Picture& p) {
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    const double bodyTop = h * 0.45, r = w * 0.27;
    c.noFill();
    c.setLineColorPacked(packed(p.colour(1)));
    c.setLineWidth(std::fmax(2.0, w * 0.12));
    // Drawn before the body, which then covers the shackle's lower ends. The vertical radius stays
    // positive at the least height of 12: 12 x 0.45 - 2.5 = 2.9.
    c.drawArc(w / 2, bodyTop, r, bodyTop - 2.5, kPi, kPi);
    c.noLine();
    c.setFillColorPacked(packed(p.colour(0)));
    c.drawRoundedRect(w * 0.12, bodyTop, w * 0.88, h - 1.5, 2);
    c.setFillColorPacked(packed(mix(p.colour(0), Rgba{0, 0, 0, 255}, 0.6)));
    c.drawEllipse(w / 2, (bodyTop + h) / 2, w * 0.08, w * 0.08);
}

// LED rows, one every `pitch` pixels, coloured from the top row's colour to the bottom's.
void drawMeter(Picture& p, int pitch) {
    CAggCanvas& c = p.canvas;
    const double w = p.info.width, h = p.info.height;
    c.noLine();
    // Only whole rows are drawn: a height of 23 at pitch 5 gives rows at 0, 5, 10 and 15, and the
    // last 3 pixels stay transparent. As y stays below h, the last row comes close to the bottom
    // colour without reaching it.
    for (double y = 0; y + pitch <= h; y += pitch) {
        c.setFillColorPacked(packed(mix(p.colour(0), p.colour(1), y / h)));
        c.drawRectangle(1, y, w - 1, y + (pitch > 1 ? pitch - 1 : 1));
    }
}

// The glyph order is that of the loop below: the ten digits, a blank cell, then two dots one above
// the other.
constexpr int kSegmentGlyphs = 12;

void drawSegmentFont(Picture& p) {
    CAggCanvas& c = p.canvas;
    const double gw = p.info.width / double(kSegmentGlyphs), gh = p.info.height;
    static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    c.noLine();
    c.setFillColorPacked(packed(p.colour(0)));
    for (int g = 0; g < kSegmentGlyphs; ++g) {
        // The 3-pixel side margins leave a bar 2 pixels wide in the narrowest glyph of 8, which is
        // where the minimum width of 12 x 8 = 96 comes from.
        const double x = g * gw + 3, xr = (g + 1) * gw - 3, top = 3, mid = gh / 2, bottom = gh - 3;
        if (g == 11) {
            c.drawEllipse(g * gw + gw / 2, gh * 0.35, 1.5, 1.5);
            c.drawEllipse(g * gw + gw / 2, gh * 0.7, 1.5, 1.5);
            continue;
        }
        if (g == 10) continue;
        const uint8_t s = kSegments[g];
        const double t = 1.0;
        // Bits 0 to 5 go clockwise from the top bar to the upper left one and bit 6 is the middle
        // bar. Horizontal bars are centred on their line, vertical ones lie inside the glyph's
        // edges.
        if (s & 0x01) c.drawRectangle(x, top - t, xr, top + t);
        if (s & 0x02) c.drawRectangle(xr - 2 * t, top, xr, mid);
        if (s & 0x04) c.drawRectangle(xr - 2 * t, mid, xr, bottom);
        if (s & 0x08) c.drawRectangle(x, bottom - t, xr, bottom + t);
        if (s & 0x10) c.drawRectangle(x, mid, x + 2 * t, bottom);
        if (s & 0x20) c.drawRectangle(x, top, x + 2 * t, mid);
        if (s & 0x40) c.drawRectangle(x, mid - t, xr, mid + t);
    }
}

// The least frame a piece draws something distinct in, and how many frames it
// draws: 0 for a strip of any number.
struct PieceRule {
    int32_t minWidth;
    int32_t minFrameHeight;
    int32_t frames;
};

// Returns false and leaves `rule` alone for a value outside the list. A new piece needs a case
// both here and in drawImage.
bool pieceRule(ImagePiece piece, PieceRule& rule) {
    switch (piece) {
    case ImagePiece::kBackdrop: rule = {120, 100, 1}; return true;
    case ImagePiece::kPanel: rule = {4, 4, 1}; return true;
    case ImagePiece::kDial: rule = {8, 8, 0}; return true;
    case ImagePiece::kButton: rule = {6, 6, 0}; return true;
    case ImagePiece::kRoundButton: rule = {10, 10, 0}; return true;
    case ImagePiece::kGear: rule = {12, 12, 0}; return true;
    case ImagePiece::kArrowLeft:
    case ImagePiece::kArrowRight:
    case ImagePiece::kArrowDown: rule = {10, 12, 2}; return true;
    // The least heights of the two meters match the pitches drawImage passes, 5 and 1, so at least
    // one row is drawn.
    case ImagePiece::kMeter: rule = {3, 5, 1}; return true;
    case ImagePiece::kReductionMeter: rule = {3, 1, 1}; return true;
    case ImagePiece::kSegmentFont: rule = {kSegmentGlyphs * 8, 8, 1}; return true;
    case ImagePiece::kCellRow: rule = {6, 6, 0}; return true;
    case ImagePiece::kLock: rule = {10, 12, 1}; return true;
    }
    return false;
}

}  // namespace

// The first failed test gives the message, and later tests build on earlier ones: the divisions by
// `frames` below are sound because a count under 1 has already been turned away.
std::string checkImage(const ImageEntry& image) {
    const std::string name = image.name ? image.name : "";
    // The length test comes first because compare needs at least four characters. "a.png" passes
    // while a bare ".png" and a null name, read as empty, do not; the ending is case-sensitive.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0 ||
        name.find_first_of("/\\") != std::string::npos)
        return "the name is no file name ending in .png";
    PieceRule rule{};
    if (!pieceRule(image.piece, rule)) return "no piece draws it";
    if (image.width < 1 || image.height < 1 || image.width > kMaxWidth || image.height > kMaxHeight)
        return "its size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is out of range";
    if (image.frames < 1 || image.height % image.frames != 0)
        return "its height " + std::to_string(image.height) + " is not a whole number of " +
               std::to_string(image.frames) + " frames";
    if (rule.frames && image.frames != rule.frames)
        return "its piece draws " + std::to_string(rule.frames) + (rule.frames == 1 ? " frame" : " frames") + ", not " +
               std::to_string(image.frames);
    if (image.width < rule.minWidth || image.height / image.frames < rule.minFrameHeight)
        return "its frames (" + std::to_string(image.width) + " x " + std::to_string(image.height / image.frames) +
               ") are smaller than its piece draws (" + std::to_string(rule.minWidth) + " x " +
               std::to_string(rule.minFrameHeight) + ")";
    // Each cell loses a pixel on either side to its inset, so 6 pixels leave a panel of 4. The
    // product cannot overflow, as `frames` is at most the height, which is limited above.
    if (image.piece == ImagePiece::kCellRow && image.width < 6 * image.frames)
        return "its width holds no " + std::to_string(image.frames) + " cells of 6 pixels";
    if (image.piece == ImagePiece::kSegmentFont && image.width % kSegmentGlyphs != 0)
        return "its width is not " + std::to_string(kSegmentGlyphs) + " glyphs";
    return {};
}

// Checks nothing itself: an entry that checkImage refuses must not get here, since the sizes go
// straight into the buffer and the divisions.
std::vector<uint8_t> drawImage(const ImageEntry& image) {
    Picture p(image);
    switch (image.piece) {
    case ImagePiece::kBackdrop: drawBackdrop(p); break;
    case ImagePiece::kPanel: drawPanel(p); break;
    case ImagePiece::kDial: drawDial(p); break;
    case ImagePiece::kButton: drawButton(p); break;
    case ImagePiece::kRoundButton: drawRoundButton(p); break;
    case ImagePiece::kGear: drawGear(p); break;
    case ImagePiece::kArrowLeft:
    case ImagePiece::kArrowRight:
    case ImagePiece::kArrowDown: drawArrow(p); break;
    case ImagePiece::kMeter: drawMeter(p, 5); break;
    case ImagePiece::kReductionMeter: drawMeter(p, 1); break;
    case ImagePiece::kSegmentFont: drawSegmentFont(p); break;
    case ImagePiece::kCellRow: drawCellRow(p); break;
    case ImagePiece::kLock: drawLock(p); break;
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // pixel buffer would be copied.
    return std::move(p.pixels);
}

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& bgra, int width, int height, int frames) {
    // An empty result means failure, here and when the encoder returns nothing. The product is
    // formed in size_t so that large sizes do not overflow int.
    if (width <= 0 || height <= 0 || bgra.size() < size_t(width) * size_t(height) * 4) return {};
    // A strip decodes by runs of whole frames, so an editor decodes little more than
    // the frames it shows; a run holds at least 64 KiB of pixels, which keeps the
    // compression of small frames that look like their neighbours.
    const int frameRows = frames > 1 && height % frames == 0 ? height / frames : height;
    const size_t frameBytes = size_t(frameRows) * size_t(width) * 4;
    // Rounds up to whole frames: one of 40 x 40 takes 6400 bytes, so a run holds 11 frames (70400
    // bytes) where 10 would fall short of 65536. Frames of 64 KiB or more get a run each.
    const size_t framesPerRun = std::max<size_t>(1, (size_t(64) * 1024 + frameBytes - 1) / frameBytes);
    const int runRows = int(std::min<size_t>(size_t(height), framesPerRun * size_t(frameRows)));
    std::vector<uint8_t> plain =
        velum_canvas::encodeSegmentedPng(bgra.data(), width, height, size_t(width) * 4, runRows);
    // Ends here for a picture encoded as a single frame, for a failed encoding and when the pack
    // would already store the file as it is; a second encoding would gain nothing.
    if (frameRows == height || plain.empty() || CResourcePackBuilder::storesAsIs(plain.data(), int32_t(plain.size())))
        return plain;
    // Frames over a deflate window apart are alike in the file to a second
    // deflate (the pack's), which then shortens it and the pack holds it
    // compressed, to be inflated whole before any frame decodes. Frames through
    // different filters are not alike: such a file is taken while at most an
    // eighth longer.
    std::vector<uint8_t> filtered =
        velum_canvas::encodeSegmentedPng(bgra.data(), width, height, size_t(width) * 4, runRows, frameRows);
    // With a plain file of 80000 bytes, a filtered one of up to 90000 is taken. If it is longer,
    // or the pack would not store it as is either, the plain file is returned.
    if (!filtered.empty() && filtered.size() <= plain.size() + plain.size() / 8 &&
        CResourcePackBuilder::storesAsIs(filtered.data(), int32_t(filtered.size())))
        return filtered;
    return plain;
}

}  // namespace Artwork
