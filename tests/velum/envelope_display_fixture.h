// A small envelope model, a frame that records read-outs and cursors, a listener
// that logs edits, and a pixel canvas to draw the envelope view into.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/CNPointEnvelope.h"
#include "frame_fixtures.h"
#include "velum/CDrawContext.h"
#include "velum/Velum_NPointEnvelopeDisplay.h"
#include "velum/canvas/AggCanvas.h"

namespace envelope_test {

using Velum::CPoint;
using Velum::CRect;
using Velum::Velum_NPointEnvelopeDisplay;

// timeMs counts from the previous point, not from the start of the envelope. curve bends the
// segment that ends in this point.
struct ModelPoint {
    double timeMs;
    float value;
    float curve;
    int32_t flags;
};

inline void fillModel(DSP::CNPointEnvelope& model, float start, const std::vector<ModelPoint>& points) {
    model.setStartValue(start, false);
    // Index -1 appends, so the model keeps the order of the list.
    for (const ModelPoint& p : points) model.insertPoint(-1, EnvelopePoint(p.timeMs, p.value, p.curve, p.flags));
}

class EditLog : public Velum::INPointChangeListener {
public:
    void editBegan(Velum_NPointEnvelopeDisplay*) override { calls.push_back("began"); }
    void editEnded(Velum_NPointEnvelopeDisplay*) override { calls.push_back("ended"); }
    void envelopeChanged(Velum_NPointEnvelopeDisplay*) override { calls.push_back("changed"); }
    void pointRemoved(Velum_NPointEnvelopeDisplay*) override { calls.push_back("removed"); }
    void pointAdded(Velum_NPointEnvelopeDisplay*, int32_t) override { calls.push_back("added"); }
    std::vector<std::string> calls;
};

class RecordingFrame : public Velum::CFrame {
public:
    using CFrame::CFrame;
    void setReadoutText(const char* text) override { readout = text; }
    void setCursor(int32_t type) override {
        cursor = type;
        CFrame::setCursor(type);
    }
    // Neither start value is one the tests expect from the view, which tells a cleared read-out or
    // a default cursor apart from one that was never set.
    std::string readout = "untouched";
    int32_t cursor = -1;
};

// Points 200, 100 and 650 ms after a start level of 0: with auto-fit off the span
// is 950 + 50 = 1000 ms over a 500 x 100 curve area at (10, 10), 2 ms a pixel.
// Handle centres: start (10, 110), first (110, 60), second (160, 85), third (485, 35).
struct EnvelopeView {
    explicit EnvelopeView(std::vector<ModelPoint> points = {{200, 0.5f, 0, 0}, {100, 0.25f, 0, 0}, {650, 0.75f, 0, 0}},
                          int32_t displayFlags = 0)
        : frame(new RecordingFrame(CRect(0, 0, 520, 130), host.handle, &editor)) {
        model.setDisplayFlags(displayFlags);
        fillModel(model, 0.0f, points);
        view = new Velum_NPointEnvelopeDisplay(CRect(0, 0, 520, 130), &model, nullptr, false);
        // Auto-fit and the display rectangle are set before the rebuild, so the points are laid
        // out once with the span and area the tests calculate with.
        view->setAutoFit(false);
        view->setDisplayRect(CRect(10, 10, 510, 110));
        view->rebuildFromModel();
        // Attached after the rebuild, so a test starts with an empty log.
        view->setEditListener(&log);
        frame->addView(view);
    }
    // Runs before the members are destroyed, so the frame and its view go while the model, window,
    // editor and log they point to still exist.
    ~EnvelopeView() { velum_test::releaseFrame(frame); }

    // The mouse helpers call the view directly and not through the frame, so coordinates are the
    // view's own. The named point is needed because the handlers take it by reference.
    Velum::CMouseEventResult down(double x, double y, int32_t buttons) {
        CPoint p(x, y);
        return view->onMouseDown(p, buttons);
    }
    Velum::CMouseEventResult move(double x, double y, int32_t buttons) {
        CPoint p(x, y);
        return view->onMouseMoved(p, buttons);
    }
    Velum::CMouseEventResult up(double x, double y) {
        CPoint p(x, y);
        return view->onMouseUp(p, 0);
    }
    // Counts model points without the start point: point(0) is getPoints()[1] in the view.
    EnvelopePoint& point(int i) { return *model.getPoint(i); }

    DSP::CNPointEnvelope model;
    // The window and the editor must stay declared above frame, whose initialiser uses both;
    // members are built in the order of declaration.
    velum_test::HostWindow host;
    velum_test::LoggingEditor editor;
    RecordingFrame* frame;
    Velum_NPointEnvelopeDisplay* view;
    EditLog log;
};

// A cleared BGRA canvas with a context clipped to it.
struct PixelCanvas {
    PixelCanvas(int w, int h)
        : width(w), height(h), pixels(size_t(w) * h * 4, 0), context(Velum::CDrawContext::NoTarget{}) {
        // The canvas draws straight into the vector, which must therefore not be resized
        // afterwards.
        canvas.bindPixels(pixels.data(), unsigned(w), unsigned(h), w * 4);
        context.setCanvas(&canvas);
        context.setClipRect(CRect(0, 0, w, h));
    }
    // A byte of any channel counts, alpha included, so black but opaque ink is not blank.
    bool blank() const {
        for (uint8_t b : pixels)
            if (b) return false;
        return true;
    }
    int width, height;
    std::vector<uint8_t> pixels;
    CAggCanvas canvas;
    Velum::CDrawContext context;
};

}  // namespace envelope_test
