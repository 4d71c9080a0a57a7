// Value records of the toolkit: points, rectangles, colours, mouse and key records.
#pragma once
#include <cstdint>

namespace Velum {

struct CPoint {
    double x = 0.0;
    double y = 0.0;
    CPoint() = default;
    CPoint(double px, double py) : x(px), y(py) {}
    bool operator==(const CPoint&) const = default;
};

CPoint& copyPoint(const CPoint& source, CPoint& destination);
CPoint& copyPointTo(CPoint& destination, const CPoint& source);

struct CRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    CRect() = default;
    CRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    bool operator==(const CRect&) const = default;

    double getWidth() const { return right - left; }
    double getHeight() const { return bottom - top; }
    CPoint getTopLeft() const { return CPoint(left, top); }
    CPoint getTopRight() const { return CPoint(right, top); }
    CPoint getCenter() const { return CPoint(left + (right - left) * 0.5, top + (bottom - top) * 0.5); }

    CRect& setSize(const CPoint& size);
    CRect& offset(const CPoint& delta);
    CRect& offset(double dx, double dy) { return offset(CPoint(dx, dy)); }
    CRect& moveTo(const CPoint& point);
    bool pointInside(const CPoint& point) const;
    bool isEmpty() const { return left >= right || bottom <= top; }
    CRect& bound(const CRect& other);
    CPoint offsetToFitInside(const CRect& bounds);
};

// Non-premultiplied red, green, blue, alpha; a colour made without values is opaque white.
struct CColor {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;
    constexpr CColor() = default;
    constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const CColor&) const = default;
};

CColor& copyColor(CColor& destination, const CColor& source);
CColor& premultiplyColor(CColor& destination, const CColor& source);
CColor& hsvToRgb(CColor& destination, double hue, double saturation, double value);
CColor& mixColors(CColor& destination, const CColor& first, const CColor& second, float factor);

// Fraction of 60 x span milliseconds elapsed since lastTick, clamped to 0..1; lastTick becomes now.
float elapsedTickFraction(uint32_t& lastTick, float span);
float elapsedTickFraction(uint32_t& lastTick, float span, uint32_t now);
// Time since lastTick in steps of 60 ms, held within 0..1000; lastTick becomes now.
float frameStepsSince(uint32_t& lastTick);
float frameStepsSince(uint32_t& lastTick, uint32_t now);
// Whether a point lies within half the rectangle's width of its (truncated) centre.
bool isPointInCircle(const CPoint& point, const CRect& rect);
// The rectangle with its edges on pixel centres, for crisp 1-pixel lines: left
// and top to floor + 0.5, right and bottom to floor - 0.5.
CRect onPixelCentres(const CRect& rect);

enum CDrawStyle : int32_t {
    kDrawStroked = 0,
    kDrawFilled = 1,
    kDrawFilledAndStroked = 2,
};

typedef int32_t CMouseButtons;
enum : int32_t {
    kLButton = 0x2,
    kMButton = 0x4,
    kRButton = 0x8,
    kShift = 0x10,
    kControl = 0x20,
    kAlt = 0x40,
    kButton4 = 0x100,
    kButton5 = 0x200,
    kDoubleClick = 0x400,
    kAllButtons = -1,
};

typedef int32_t CMouseEventResult;
enum : int32_t {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

// The pointer shapes the views ask CFrame::setCursor for; the platform frame
// knows a few more codes.
enum : int32_t {
    kCursorDefault = 0,
    kCursorWestEast = 2,
    kCursorNorthSouth = 3,
    kCursorSizeAll = 4,
};

typedef int32_t CMouseWheelAxis;
enum : int32_t {
    kMouseWheelAxisX = 0,
    kMouseWheelAxisY = 1,
};

// Key record in the layout and numbering of the VST 2.4 key code.
struct CKeyCode {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

enum : uint8_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_CONTROL = 8,
};

enum VirtualKey : uint8_t {
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS,
};

// Basic colours.
extern const CColor kColorTransparent;
extern const CColor kColorBlack;
extern const CColor kColorWhite;
extern const CColor kColorGrey;
extern const CColor kColorRed;
extern const CColor kColorGreen;
extern const CColor kColorBlue;
extern const CColor kColorYellow;
extern const CColor kColorMagenta;
extern const CColor kColorCyan;
extern const CColor kColorMintVeil;

// The editors' palette.
extern const CColor kColorAmber;
extern const CColor kColorAmberDark;
extern const CColor kColorLavender20;
extern const CColor kColorLavender60;
extern const CColor kColorLavender120;
extern const CColor kColorLavender130;
extern const CColor kColorLavender200;
extern const CColor kColorOlive;
extern const CColor kColorLemon;
extern const CColor kColorRose;
extern const CColor kColorOliveHalf;
extern const CColor kColorNavy;
extern const CColor kColorCharcoal;
extern const CColor kColorCanary;
extern const CColor kColorMauve;
extern const CColor kColorSteel;
extern const CColor kColorSage;
extern const CColor kColorPaletteWhite;

}  // namespace Velum
