// Text of the canvas: font selection, measuring and the four kinds of glyph.
#include <cmath>

#include "velum/canvas/AggCanvas.h"
#include "velum/canvas/AggCanvasState.h"
#include "velum/canvas/CanvasUtf8.h"

using namespace velum_canvas;

namespace {

// 1/sqrt(2). The probe vector (h, h) has length h * sqrt(2), so this factor brings an
// untransformed size back to h.
constexpr double kHalfSqrt2 = 0.7071068;
// The code point of 'H', whose bounding box drawText uses as the capital height.
constexpr unsigned kCapitalH = 72;

}  // namespace

// Converts a local size to device units by sending (h, h) through world without its translation.
// At scale 2, h = 10 gives (20, 20), length 28.28, result 20. The sign of h is kept.
double CAggCanvas::State::scaled(double h) const {
    const double a = world.sx * h + world.shx * h, b = world.shy * h + world.sy * h;
    return (h < 0 ? -1.0 : 1.0) * std::sqrt(a * a + b * b) * kHalfSqrt2;
}

// The opposite of scaled, using the inverted linear part of world, which must therefore be
// invertible. At scale 2, 20 becomes 10.
double CAggCanvas::State::unscaled(double w) const {
    const double det = 1.0 / (world.sx * world.sy - world.shy * world.shx);
    const double isx = world.sy * det, ishy = -world.shy * det, ishx = -world.shx * det, isy = world.sx * det;
    const double a = isx * w + ishx * w, b = ishy * w + isy * w;
    return (w < 0 ? -1.0 : 1.0) * std::sqrt(a * a + b * b) * kHalfSqrt2;
}

double CAggCanvas::State::textWidth(const char* text) {
    if (!text || !engine.hasFace()) return 0.0;
    double sum = 0.0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t code;
    while (nextCodePoint(p, code)) {
        const agg::glyph_cache* glyph = fontCache.glyph(code);
        // A code without a glyph adds no width; drawText skips it likewise, so measuring and
        // drawing agree.
        if (!glyph) continue;
        double advance = glyph->advance_x;
        // setFont makes these glyphs 3 * kOversampling times as wide, so dividing by both gives
        // whole pixels.
        if (fontCacheType == 2) advance /= 3.0 * CanvasFontEngine::kOversampling;
        sum += advance;
    }
    // Type 3 fonts are loaded at their local height, so their sum needs no conversion.
    return fontCacheType == 3 ? sum : unscaled(sum);
}

// Grey coverage at three samples per pixel: samples 0, 1, 2 of a pixel move its
// red, green and blue byte toward the fill colour; alpha is left alone.
template <class Source, class Scanline>
void CAggCanvas::State::paintThreeSamples(Source& src, Scanline& scanline) {
    const int a = fillColor.a;
    if (a == 0 || !src.rewind_scanlines()) return;
    const int colour[3] = {fillColor.r, fillColor.g, fillColor.b};
    scanline.reset(src.min_x(), src.max_x());
    while (src.sweep_scanline(scanline)) {
        const int y = scanline.y();
        // Rows include both ends of the box, while samples below exclude lcdX2.
        if (y < lcdY1 || y > lcdY2) continue;
        uint8_t* row = rbuf.row_ptr(y);
        unsigned spans = scanline.num_spans();
        typename Scanline::const_iterator span = scanline.begin();
        for (;;) {
            const bool solid = span->len < 0;
            const int len = solid ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int sx = span->x + i;
                if (sx < lcdX1 || sx >= lcdX2) continue;
                const int k = solid ? span->covers[0] : span->covers[i];
                // Adding 1 lets full coverage keep the colour's alpha: (256 * 255) >> 8 is 255.
                const int w = ((k + 1) * a) >> 8;
                const int channel = sx % 3;
                // Sample 7 belongs to pixel 2, channel 1 (green), and so to byte 2 * 4 + 1 = 9 of
                // the row.
                uint8_t* byte = row + (sx / 3) * 4 + (2 - channel);  // pixels are B, G, R, A
                *byte = uint8_t((w * (colour[channel] - *byte) + *byte * 256) >> 8);
            }
            // The span iterator reads the next span's header: never step past the last.
            if (--spans == 0) break;
            ++span;
        }
    }
}

// Returns the advance of the last glyph drawn, not the width of the text; for type 2 it is in
// thirds of a pixel.
double CAggCanvas::State::drawText(double x, double y, const char* text, bool roundStart, double extraX,
                                   double extraY) {
    if (!text || !engine.hasFace()) return 0.0;
    const double dx = hAlign == 2 ? -textWidth(text) / 2.0 : hAlign == 1 ? -textWidth(text) : 0.0;

    // Falls back to the ascender when the font has no 'H'.
    double capital;
    if (const agg::glyph_cache* h = fontCache.glyph(kCapitalH))
        capital = h->bounds.y2 > h->bounds.y1 ? double(h->bounds.y2 - h->bounds.y1) : 0.0;
    else
        capital = engine.ascender();
    if (fontCacheType != 3) capital = unscaled(capital);
    double dy = vAlign == 2 ? -capital / 2.0 : vAlign == 1 ? -capital : 0.0;
    // With flipped glyphs the capital height extends the other way along y, so the offset changes
    // sign.
    if (engine.flipY()) dy = -dy;

    double px = x + dx, py = y + dy;
    // Truncating before the extra offset is added keeps its fraction: 2.7 with an extra 0.5 starts
    // at 2.5.
    if (roundStart) {
        px = std::trunc(px);
        py = std::trunc(py);
    }
    px += extraX;
    py += extraY;

    agg::trans_affine rotation;
    // Turns about (x, y), not the aligned start, so centred text rotates around its anchor. Only
    // the outline branch below uses it; angles up to 0.01, negative ones included, leave it as the
    // identity.
    if (textAngle > 0.01) {
        rotation *= agg::trans_affine_translation(-x, -y);
        rotation *= agg::trans_affine_rotation(textAngle);
        rotation *= agg::trans_affine_translation(x, y);
    }
    // Type 3 stays in local units because fillPipe and strokePipe apply world themselves; doing it
    // here would apply it twice.
    if (fontCacheType != 3) world.transform(&px, &py);
    if (fontCacheType == 2) px *= 3.0;

    double last = 0.0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t code;
    while (nextCodePoint(p, code)) {
        const agg::glyph_cache* glyph = fontCache.glyph(code);
        if (!glyph) continue;
        fontCache.init_embedded_adaptors(glyph, px, py);
        switch (glyph->data_type) {
        case agg::glyph_data_mono: {
            agg::renderer_scanline_bin_solid<BasePlain> solid(basePlain);
            solid.color(fillColor);
            agg::render_scanlines(fontCache.mono_adaptor(), fontCache.mono_scanline(), solid);
            break;
        }
        case agg::glyph_data_gray8:
            if (fontCacheType == 2)
                paintThreeSamples(fontCache.gray8_adaptor(), fontCache.gray8_scanline());
            else
                paint(fontCache.gray8_adaptor(), fontCache.gray8_scanline(), false);
            break;
        case agg::glyph_data_outline: {
            // Each outline glyph replaces the shared path, so the last one remains in it after the
            // call.
            path.remove_all();
            agg::conv_transform<CanvasFontEngine::path_adaptor_type> placed(fontCache.path_adaptor(), rotation);
            path.concat_path(placed);
            renderPath(kCanvasFillAndStroke);
            break;
        }
        default: break;
        }
        last = glyph->advance_x;
        // Only the oversampling is divided out, since px counts thirds here: a ten-pixel advance
        // moves it by 30.
        if (fontCacheType == 2) last /= CanvasFontEngine::kOversampling;
        px += last;
        py += glyph->advance_y;
    }
    return last;
}

void CAggCanvas::setFont(const char* faceName, const uint8_t* bytes, int byteCount, double height, int cacheType,
                         double angle) {
    State& s = *m_;
    s.textAngle = angle;
    s.fontHeight = height;
    s.fontCacheType = cacheType;
    // Other types load as mono, while fontCacheType above keeps the raw value.
    const int mode = (cacheType >= 1 && cacheType <= 3) ? cacheType : CanvasFontEngine::kMono;
    s.engine.loadFont(faceName, 0, mode, bytes, byteCount);
    s.engine.flipY(s.textFlip != 0);
    s.engine.hinting(s.textHinting);
    // The world of this moment sets the size for types other than 3; after changing the scale,
    // call setFont again to resize them.
    s.engine.height(cacheType == 3 ? height : s.scaled(height));
    s.engine.width(cacheType == 2 ? s.scaled(height) * 3.0 * CanvasFontEngine::kOversampling : 0.0);
}

double CAggCanvas::getFontHeight() const { return m_->fontHeight; }

void CAggCanvas::setTextAlignment(int horizontal, int vertical) {
    m_->hAlign = horizontal;
    m_->vAlign = vertical;
}

// Stored only; the engine receives it at the next setFont. setTextFlip works the same way.
void CAggCanvas::setTextHinting(int mode) { m_->textHinting = mode; }

void CAggCanvas::setTextFlip(int mode) { m_->textFlip = mode; }

int CAggCanvas::getTextFlip() const { return m_->textFlip; }

double CAggCanvas::getTextWidth(const char* text) { return m_->textWidth(text); }

double CAggCanvas::drawText(double x, double y, const char* text, bool roundStart, double extraX, double extraY) {
    return m_->drawText(x, y, text, roundStart, extraX, extraY);
}
