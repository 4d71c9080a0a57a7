// A drawing context that records each primitive with the state it is drawn in,
// for drawing code written against the context's operations (a template).
#pragma once
#include <string>
#include <vector>

#include "velum/CFontDesc.h"
#include "velum/VelumTypes.h"

namespace drawing_test {

using Velum::CColor;
using Velum::CFontDesc;
using Velum::CRect;

// One drawing call together with the colours, line width and font in force at that moment. Fields
// the operation doesn't use keep their defaults; -1 marks a style or alignment that was not given.
struct Primitive {
    std::string op;
    CRect rect;
    float a = 0, b = 0;  // arc start and sweep, or the corner radius
    int32_t style = -1;
    CColor frame, fill, font;
    double lineWidth = 0, fontSize = 0;
    int32_t fontStyle = -1;
    CFontDesc* fontDesc = nullptr;
    std::string text;
    bool useFontColor = false;
    int32_t align = -1;
    std::vector<Velum::CPoint> points;  // a polyline's points
};

class RecordingContext {
public:
    // In call order, so a test can check what is painted over what.
    std::vector<Primitive> drawn;

    void setFrameColor(const CColor& c) { state_.frame = c; }
    void setFillColor(const CColor& c) { state_.fill = c; }
    void setFontColor(const CColor& c) { state_.font = c; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    // Keeps the font pointer without owning it, so a record refers to the live font, not to a
    // copy.
    void setFont(CFontDesc* font, const double& size, const int32_t& style) {
        state_.fontDesc = font;
        state_.fontSize = size;
        state_.fontStyle = style;
    }
    void drawArc(const CRect& rect, float start, float sweep, int32_t style) { add("arc", rect, start, sweep, style); }
    // The rect holds the two end points in the order given.
    void drawLine(double x1, double y1, double x2, double y2) { add("line", CRect(x1, y1, x2, y2), 0, 0, -1); }
    void drawRect(const CRect& rect, int32_t style) { add("rect", rect, 0, 0, style); }
    void drawEllipse(const CRect& rect, int32_t style) { add("ellipse", rect, 0, 0, style); }
    void drawRoundRect(const CRect& rect, float radius, int32_t style) { add("roundRect", rect, radius, 0, style); }
    // The points are copied, so the caller's array may go afterwards.
    void strokePolyline(const Velum::CPoint* points, const int32_t& count) {
        add("polyline", CRect(), 0, 0, -1);
        drawn.back().points.assign(points, points + count);
    }
    // Text must not be null, as it is copied into a string.
    void drawString(const char* text, const CRect& rect, bool useFontColor, int32_t align) {
        add("string", rect, 0, 0, -1);
        drawn.back().text = text;
        drawn.back().useFontColor = useFontColor;
        drawn.back().align = align;
    }

private:
    // Starts from a copy of the current state, so later setter calls don't alter earlier records.
    void add(const char* op, const CRect& rect, float a, float b, int32_t style) {
        Primitive p = state_;
        p.op = op;
        p.rect = rect;
        p.a = a;
        p.b = b;
        p.style = style;
        drawn.push_back(p);
    }
    // Persists from one drawing call to the next; only the setters change it.
    Primitive state_;
};

}  // namespace drawing_test
