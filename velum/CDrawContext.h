// The drawing state of one drawing pass; every primitive goes to the 2D canvas.
#pragma once
#include <cstdint>

#include <windows.h>

#include "velum/CBaseObject.h"
#include "velum/VelumTypes.h"

#include "velum/canvas/AggCanvas.h"

namespace Velum {

class CFontDesc;
class CFrame;
class IOSBitmap;

class CDrawContext : public CBaseObject {
public:
    CDrawContext(CFrame* frame, HDC deviceTarget, void* windowHandle);
    // A context with the default state and no canvas yet, for an owner that lends it one
    // with setCanvas (no off-screen block is made and thrown away).
    struct NoTarget {};
    explicit CDrawContext(NoTarget);
    ~CDrawContext() override;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setCanvas(CAggCanvas* canvas);
    CAggCanvas* getCanvas() const { return canvas_; }
    IOSBitmap* getBitmap() const { return bitmap_; }
    void setBitmap(IOSBitmap* bitmap) { bitmap_ = bitmap; }
    void copyToDevice(HDC deviceTarget = nullptr);

    void drawLine(double x1, double y1, double x2, double y2);
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void strokePolyline(const CPoint* points, const int32_t& count);
    int32_t drawPolygon(const CPoint* points, int32_t count, int32_t style, bool close, bool snap);
    void drawRect(const CRect& rect, int32_t style = kDrawStroked);
    void drawRoundRect(const CRect& rect, float radius, int32_t style = kDrawStroked);
    void drawRoundRectCorners(const CRect& rect, float r1, float r2, float r3, float r4, int32_t style = kDrawStroked);
    void drawArc(const CRect& rect, float startDegrees, float sweepDegrees, int32_t style = kDrawStroked);
    void drawEllipse(const CRect& rect, int32_t style = kDrawStroked);
    void drawNormalizedPolygon(const CPoint* points, int32_t count, const CRect& rect, int32_t style);
    CColor getPixel(double x, double y) const;
    // Sets the pixel at (x + offset x, y - 1 + offset y) when it lies in the canvas's clip
    // box, blended by the colour's alpha and the canvas's master alpha.
    void drawPoint(double x, double y, const CColor& color);
    // Fill the whole canvas, ignoring the clip: with (0, 0, 0, 0), or with a colour
    // (the stored colours stay).
    void clear();
    void clearToColor(const CColor& color);

    void setLineWidth(double width);
    double getLineWidth() const { return lineWidth_; }
    void setDrawMode(int32_t mode);
    int32_t getDrawMode() const { return drawMode_; }
    // Clip in view coordinates: the offset is added when stored.
    void setClipRect(const CRect& rect);
    // The stored clip taken relative to the current offset.
    CRect& getClipRect(CRect& rect) const;
    const CRect& getAbsoluteClipRect() const { return clip_; }
    void resetClipRect();
    void setFillColor(const CColor& color);
    const CColor& getFillColor() const { return fillColor_; }
    void setFrameColor(const CColor& color);
    const CColor& getFrameColor() const { return frameColor_; }
    void setFontColor(const CColor& color) { fontColor_ = color; }
    const CColor& getFontColor() const { return fontColor_; }
    void setFont(CFontDesc* font, const double& size, const int32_t& style);
    CFontDesc* getFont() const { return font_; }
    double getFontSize() const { return fontSize_; }
    void setGlobalAlpha(float alpha);

    double getStringWidth(const char* text);
    void drawString(const char* text, const CRect& rect, bool useFontColor = false, int32_t align = 1);
    void drawStringMultiLine(const char* text, const CRect& rect, bool useFontColor = false, int32_t align = 1);

    CFrame* getFrame() const { return frame_; }

    // Containers move these while drawing their children.
    CPoint globalOffset;
    CPoint offset;

private:
    void styleSetup(int32_t style);
    void applyFont();
    void drawStringLine(const char* text, size_t length, const CRect& rect, bool useFontColor, int32_t align);

    HDC deviceTarget_;
    void* windowHandle_;
    CFrame* frame_;
    CFontDesc* font_ = nullptr;
    CColor fontColor_{0, 0, 0, 0};
    CPoint penPosition_;
    double lineWidth_ = 0.0;
    CColor frameColor_{0, 0, 0, 0};
    CColor fillColor_{0, 0, 0, 0};
    int32_t drawMode_ = 0;
    CRect clip_;
    bool ownsCanvas_ = false;
    CAggCanvas* canvas_ = nullptr;
    IOSBitmap* bitmap_ = nullptr;
    double fontSize_ = 0.0;
};

class CanvasPathBuilder {
public:
    explicit CanvasPathBuilder(CDrawContext* context);
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void close();
    void render(int32_t style);
    // Straight to the canvas; the gradient's points are shifted by the context offset.
    void setLineWidth(float width);
    void setLineColor(const CColor& color);
    void setFillLinearGradient(const CPoint& start, const CPoint& end, const CColor& first, const CColor& second,
                               float profile);

private:
    double offsetX_;
    double offsetY_;
    CAggCanvas* canvas_;
};

// Pixel operations on a bound buffer (a canvas's binding); the rect is in pixels and clipped to it.
void desaturateBitmapRect(const CanvasImage* const& binding, const CRect& rect, float amount);
void desaturateWeightedBitmapRect(const CanvasImage* const& binding, const CRect& rect, float amount, float weightRed,
                                  float weightGreen, float weightBlue);
void scaleBitmapRect(const CanvasImage* const& binding, const CRect& rect, float factor);

}  // namespace Velum
