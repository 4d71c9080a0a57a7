/*
 * Does the arithmetic on points, rectangles and colours, measures animation time in ticks and
 * defines the shared colours. The colour functions and the copy helpers write into a reference
 * argument and return it, so calls can be chained. The tick functions keep no state of their own:
 * the caller's lastTick is moved to now on each call, so two animations sharing one variable would
 * take time from each other.
 */
#include "velum/VelumTypes.h"

#include <algorithm>
#include <cmath>

#include "CORE/CoreFile.h"

namespace Velum {

CPoint& copyPoint(const CPoint& source, CPoint& destination) {
    destination.x = source.x;
    destination.y = source.y;
    return destination;
}

// Destination first, the reverse of copyPoint; swapped arguments still compile when both points
// are non-const.
CPoint& copyPointTo(CPoint& destination, const CPoint& source) { return copyPoint(source, destination); }

CRect& CRect::setSize(const CPoint& size) {
    right = left + size.x;
    bottom = top + size.y;
    return *this;
}

CRect& CRect::offset(const CPoint& delta) {
    left += delta.x;
    right += delta.x;
    top += delta.y;
    bottom += delta.y;
    return *this;
}

// Moves by the difference to the current top left, so width and height stay as they were.
CRect& CRect::moveTo(const CPoint& point) { return offset(CPoint(point.x - left, point.y - top)); }

// Left and top edges count as inside, right and bottom do not, so a point on the border between
// two adjoining rectangles belongs to one of them only.
bool CRect::pointInside(const CPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

// Intersects with the other rectangle. Left and top must be settled first, because the far edges
// are then held at or beyond them: 0..10 bound to 20..30 becomes 20..20, empty rather than
// inverted.
CRect& CRect::bound(const CRect& other) {
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    bottom = std::max(top, std::min(bottom, other.bottom));
    right = std::max(left, std::min(right, other.right));
    return *this;
}

static double shiftToFit(double low, double high, double boundLow, double boundHigh) {
    if (boundLow > low) return boundLow - low;
    if (high > boundHigh) return boundHigh - high;
    return 0.0;
}

// Moves this rectangle and also returns the shift, so a caller can apply the same move elsewhere.
CPoint CRect::offsetToFitInside(const CRect& bounds) {
    CPoint shift(shiftToFit(left, right, bounds.left, bounds.right),
                 shiftToFit(top, bottom, bounds.top, bounds.bottom));
    offset(shift);
    return shift;
}

CColor& copyColor(CColor& destination, const CColor& source) {
    destination = source;
    return destination;
}

// The result is opaque: alpha becomes 255 and the channels are scaled as if laid over black,
// fractions cut off. Red 200 at alpha 128 gives 100. Alpha is read before anything is written, so
// source and destination may be the same object.
CColor& premultiplyColor(CColor& destination, const CColor& source) {
    const float a = source.alpha / 255.0f;
    destination.red = static_cast<uint8_t>(static_cast<int>(source.red * a));
    destination.green = static_cast<uint8_t>(static_cast<int>(source.green * a));
    destination.blue = static_cast<uint8_t>(static_cast<int>(source.blue * a));
    destination.alpha = 255;
    return destination;
}

// Rounds to the nearest byte, 0.5 giving 128; x must lie within 0..1, as the cast does not clamp.
static uint8_t unitToByte(double x) { return static_cast<uint8_t>(std::floor(x * 255.0 + 0.5)); }

// Hue is in degrees, saturation and value run from 0 to 1. Only red, green and blue are written;
// the destination keeps its alpha.
CColor& hsvToRgb(CColor& destination, double hue, double saturation, double value) {
    if (value <= 0.0) {
        destination.red = destination.green = destination.blue = 0;
        return destination;
    }
    const double v = std::min(value, 1.0);
    if (saturation <= 0.0) {
        const uint8_t grey = static_cast<uint8_t>(static_cast<int>(255.0 * v));
        destination.red = destination.green = destination.blue = grey;
        return destination;
    }
    while (hue > 360.0) hue -= 360.0;
    while (hue < 0.0) hue += 360.0;
    // Splits the circle into 60 degree sectors, i being the sector and f the position within it.
    // Hue 90 at full saturation and value gives i = 1, f = 0.5 and q = 0.5, so red 128, green 255,
    // blue 0.
    const double h = hue / 60.0;
    const double i = std::floor(h);
    const double f = h - i;
    const double s = std::min(saturation, 1.0);
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    double r, g, b;
    switch (static_cast<int>(i)) {
    case 1:
        r = q;
        g = v;
        b = p;
        break;
    case 2:
        r = p;
        g = v;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = v;
        break;
    case 4:
        r = t;
        g = p;
        b = v;
        break;
    case 5:
        r = v;
        g = p;
        b = q;
        break;
    // A hue of exactly 360 is not wrapped; it arrives as sector 6 with f = 0, where t equals p,
    // and so matches hue 0.
    default:
        r = v;
        g = t;
        b = p;
        break;  // sectors 0 and 6
    }
    destination.red = unitToByte(r);
    destination.green = unitToByte(g);
    destination.blue = unitToByte(b);
    return destination;
}

// The difference is taken as int and may be negative: 200 towards 100 at 0.25 gives 175.
static uint8_t mixChannel(uint8_t a, uint8_t b, float factor) {
    return static_cast<uint8_t>(static_cast<int>(a + (b - a) * factor));
}

// The ends return an input unchanged. In between, a whole new colour is built before it is
// assigned, so destination may also be first or second.
CColor& mixColors(CColor& destination, const CColor& first, const CColor& second, float factor) {
    factor = std::clamp(factor, 0.0f, 1.0f);
    if (factor == 0.0f) return destination = first;
    if (factor == 1.0f) return destination = second;
    destination = CColor(mixChannel(first.red, second.red, factor), mixChannel(first.green, second.green, factor),
                         mixChannel(first.blue, second.blue, factor), mixChannel(first.alpha, second.alpha, factor));
    return destination;
}

float elapsedTickFraction(uint32_t& lastTick, float span, uint32_t now) {
    // A signed difference keeps a tick from the future at 0 and survives the counter's wrap.
    const int32_t elapsed = static_cast<int32_t>(now - lastTick);
    lastTick = now;
    const float fraction = static_cast<float>(elapsed) / (60.0f * span);
    // Written negated so that NaN, from no elapsed time over a span of 0, also gives 0. With a
    // span of 6 the full time is 360 ms, so 90 ms gives 0.25.
    if (!(fraction > 0.0f)) return 0.0f;
    return std::min(fraction, 1.0f);
}

float elapsedTickFraction(uint32_t& lastTick, float span) {
    return elapsedTickFraction(lastTick, span, getTickCount());
}

float frameStepsSince(uint32_t& lastTick, uint32_t now) {
    const int32_t elapsed = static_cast<int32_t>(now - lastTick);
    lastTick = now;
    // 150 ms gives 2.5 steps; a tick from the future gives 0, and the upper limit is reached after
    // one minute.
    return std::clamp(static_cast<float>(elapsed) / 60.0f, 0.0f, 1000.0f);
}

float frameStepsSince(uint32_t& lastTick) { return frameStepsSince(lastTick, getTickCount()); }

// The width alone sets the radius, the height only moves the centre, and a point exactly on the
// circle counts as inside.
bool isPointInCircle(const CPoint& point, const CRect& rect) {
    const CPoint centre = rect.getCenter();
    const float dx = static_cast<float>(point.x - static_cast<int32_t>(centre.x));
    const float dy = static_cast<float>(point.y - static_cast<int32_t>(centre.y));
    return std::sqrt(dx * dx + dy * dy) <= static_cast<float>((rect.right - rect.left) * 0.5);
}

// Edges 10 and 20 become 10.5 and 19.5, so a 1-pixel stroke covers pixels 10 to 19 and stays
// inside. A rectangle lying within a single pixel comes out inverted.
CRect onPixelCentres(const CRect& rect) {
    return CRect(std::floor(rect.left) + 0.5, std::floor(rect.top) + 0.5, std::floor(rect.right) - 0.5,
                 std::floor(rect.bottom) - 0.5);
}

// The constructor is constexpr, so these colours are set before any dynamic initialisation and
// other static objects may read them. This one has white channels, so mixColors from it starts at
// white.
const CColor kColorTransparent(255, 255, 255, 0);
const CColor kColorBlack(0, 0, 0, 255);
const CColor kColorWhite(255, 255, 255, 255);
const CColor kColorGrey(127, 127, 127, 255);
const CColor kColorRed(255, 0, 0, 255);
const CColor kColorGreen(0, 255, 0, 255);
const CColor kColorBlue(0, 0, 255, 255);
const CColor kColorYellow(255, 255, 0, 255);
const CColor kColorMagenta(255, 0, 255, 255);
const CColor kColorCyan(0, 255, 255, 255);
const CColor kColorMintVeil(200, 250, 240, 15);

const CColor kColorAmber(250, 200, 60, 225);
const CColor kColorAmberDark(125, 100, 30, 225);
// The number in the lavender names is the alpha; red, green and blue are the same in all five.
const CColor kColorLavender20(161, 163, 193, 20);
const CColor kColorLavender60(161, 163, 193, 60);
const CColor kColorLavender120(161, 163, 193, 120);
const CColor kColorLavender130(161, 163, 193, 130);
const CColor kColorLavender200(161, 163, 193, 200);
const CColor kColorOlive(162, 152, 43, 225);
const CColor kColorLemon(243, 228, 64, 225);
const CColor kColorRose(193, 163, 161, 225);
const CColor kColorOliveHalf(162, 152, 43, 130);
const CColor kColorNavy(42, 43, 69, 255);
const CColor kColorCharcoal(36, 36, 36, 255);
const CColor kColorCanary(253, 253, 48, 255);
const CColor kColorMauve(190, 134, 172, 255);
const CColor kColorSteel(122, 138, 176, 255);
const CColor kColorSage(120, 168, 144, 255);
const CColor kColorPaletteWhite(255, 255, 255, 255);

}  // namespace Velum
