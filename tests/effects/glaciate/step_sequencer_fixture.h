// A Glaciate effect with its step-sequencer page in a headless frame that records
// read-outs and cursors, as the main display places it: (0, 18, 420, 155), so the
// page is 420 x 137, its columns 60 px wide and the matrix grid starts at (12, 5).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/glaciate/editor/CStepSequencer.h"
#include "effects/glaciate/editor/CStepSequencerControls.h"
#include "tests/effects/glaciate/effect_fixture.h"
#include "tests/insertfx/recording_context.h"
#include "tests/velum/envelope_display_fixture.h"

namespace glaciate_test {

using Velum::CPoint;
using Velum::CRect;

class StepSequencerPageTest : public EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        fx = makeEffect();
        frame = new envelope_test::RecordingFrame(CRect(0, 0, 420, 155), host.handle, &editor);
        page = new Velum::CStepSequencer(CRect(0, 18, 420, 155), fx.get(), frame);
        frame->addView(page);
        matrix = page->getMatrix();
    }
    void TearDown() override {
        velum_test::releaseFrame(frame);
        fx.reset();
        EffectTest::TearDown();
    }

    Glaciate::StepSequencerState& state() { return fx->sequencer(); }
    Halyard::ParameterProperty* parameter(int index) { return fx->getParameter(index); }

    // Draws the matrix into a recording context: fills the cell rectangles and texts.
    drawing_test::RecordingContext drawMatrix() {
        drawing_test::RecordingContext context;
        matrix->drawCells(&context);
        return context;
    }
    // The cell outlines in step order (stroked rounded rectangles).
    static std::vector<drawing_test::Primitive> outlines(const drawing_test::RecordingContext& context) {
        std::vector<drawing_test::Primitive> out;
        for (const auto& p : context.drawn)
            if (p.op == "roundRect" && p.style == Velum::kDrawStroked) out.push_back(p);
        return out;
    }
    // The text drawn in each cell, by the cell whose last drawn rectangle holds its centre.
    std::vector<drawing_test::Primitive> textsByCell(const drawing_test::RecordingContext& context) const {
        std::vector<drawing_test::Primitive> out(Velum::CStepSequencerMatrix::kSteps);
        for (const auto& p : context.drawn) {
            if (p.op != "string") continue;
            const int g = matrix->cellAt(p.rect.getCenter());
            if (g >= 0) out[size_t(g)] = p;
        }
        return out;
    }
    CPoint cellCentre(int g) const { return matrix->getCellRect(g).getCenter(); }
    Velum::CMouseEventResult press(Velum::CView* view, CPoint p, int buttons) { return view->onMouseDown(p, buttons); }
    Velum::CMouseEventResult drag(Velum::CView* view, CPoint p, int buttons) { return view->onMouseMoved(p, buttons); }
    Velum::CMouseEventResult release(Velum::CView* view, CPoint p) { return view->onMouseUp(p, 0); }

    std::unique_ptr<Glaciate::CFXGlaciate> fx;
    velum_test::HostWindow host;
    velum_test::LoggingEditor editor;
    envelope_test::RecordingFrame* frame = nullptr;
    Velum::CStepSequencer* page = nullptr;
    Velum::CStepSequencerMatrix* matrix = nullptr;
};

}  // namespace glaciate_test
