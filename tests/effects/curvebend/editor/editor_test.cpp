// The editor view: its own controls, the oversampling row of the system
// page, the shared button image, copies, and what other threads may call.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "editor_fixture.h"
#include "effects/curvebend/CFXCurvebendScopeDisplay.h"
#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"
#include "velum/Velum_AnimKnob.h"

namespace curvebend_view_test {
namespace {

using namespace Velum;
using namespace Curvebend;

// Tests the editor view around the display: its child controls, the oversampling row, the shared
// image, copies, and calls from other threads. The fixture's open() builds the effect if there is
// none yet and puts its editor on a test frame, after which controls are looked up by rectangle
// and type. The thread tests join the worker before looking, then trigger the pending update from
// the test's own thread. A saved state travels as a byte vector made here, so it does not depend
// on the buffer of the effect it came from.
std::vector<uint8_t> chunkWith(CFXCurvebend& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// Searches direct children only and needs both the type and the exact rectangle to match. The
// first hit is returned, null if there is none.
template <class T>
T* findChild(CViewContainer* c, const CRect& rect) {
    for (int64_t i = 0; i < c->getNbViews(); ++i)
        if (auto* v = dynamic_cast<T*>(c->getView(i)); v && v->getViewSize() == rect) return v;
    return nullptr;
}

TEST_F(EditorTest, TheEditorsOwnControls) {
    CFXCurvebendEditor* editor = open();
    EXPECT_STREQ(editor->getClassName(), "CFXCurvebendEditor");
    for (const char* name : {"CFXCurvebendEditor", "CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(name)) << name;
    EXPECT_EQ(editor->getView(0), editor->getDisplay());
    auto* filter = findChild<Velum_AnimKnob>(editor, CRect(422, 368, 462, 408));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getTag(), 1);
    EXPECT_EQ(filter->getParameter(), effect_->getParameter(kFilter));
    EXPECT_NE(findChild<Velum_AnimKnob>(editor, CRect(212, 368, 252, 408)), nullptr) << "the Mix knob";
    auto* text = findChild<Velum_TextEdit>(editor, CRect(348, 378, 408, 392));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->getMouseEnabled()) << "the Filter text takes no mouse";
    auto* position = findChild<Velum_ActionButton>(editor, CRect(466, 372, 498, 401));
    ASSERT_NE(position, nullptr);
    // The area that takes the mouse is the view's rectangle drawn in by 8 on each side: 466 + 8 =
    // 474 and 498 - 8 = 490.
    EXPECT_EQ(position->getMouseableArea(), CRect(474, 380, 490, 393));
    EXPECT_EQ(editor->getAdditionalSysPageViewCount(), 1);
    // One extra row exists, so index 0 is the only valid one and index 1 yields null.
    EXPECT_EQ(editor->createAdditionalSysPageView(1), nullptr);
}

TEST_F(EditorTest, TheOversamplingRowSetsTheFactorWithoutAnEditGesture) {
    CFXCurvebendEditor* editor = open();
    CView* row = editor->createAdditionalSysPageView(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getViewSize(), CRect(175, 150, 425, 172));
    // The row must sit on the frame for its hover text to reach the frame's read-out, checked
    // further down.
    frame()->addView(row);
    auto* page = static_cast<CAdditionalSystemPageView*>(row);
    EXPECT_EQ(page->getBox(3), CRect(345, 150, 370, 168));
    // Drops what was logged while opening, so the empty check below speaks for the click alone.
    window_->log.clear();

    CPoint eight = page->getBox(3).getCenter();
    EXPECT_EQ(row->onMouseDown(eight, kLButton), kMouseEventHandled);
    // The parameter stores the box index, not the factor: index 3 stands for 8x and index 4 for
    // 16x, each step doubling.
    EXPECT_EQ(effect_->getParameter(kOversampling)->getIntValue(), 3);
    EXPECT_TRUE(window_->log.empty()) << "no begin or end edit reaches the host";
    {
        Canvas canvas;
        row->draw(canvas.context);
        // The probe lies 4 right of and 3 below the corner of box 3, clear of its frame line, so
        // ink there means a fill.
        EXPECT_GT(canvas.at(349, 153).alpha, 0) << "the chosen box is filled";
        EXPECT_EQ(canvas.at(319, 153).alpha, 0) << "the others are framed only";
    }
    // Box 3 ends at x 370, so 371 falls in the gap beside it. The row still takes the press but
    // leaves the choice at 3.
    CPoint between(371, 159);
    EXPECT_EQ(row->onMouseDown(between, kLButton), kMouseEventHandled);
    EXPECT_EQ(effect_->getParameter(kOversampling)->getIntValue(), 3);

    CPoint sixteen = page->getBox(4).getCenter();
    row->onMouseMoved(sixteen, 0);
    EXPECT_EQ(frame()->readout, "Oversampling: 16x");
    // Moving into the gap has to clear the text, as no box is under the mouse; leaving the row
    // clears it by the other path.
    row->onMouseMoved(between, 0);
    EXPECT_EQ(frame()->readout, "");
    row->onMouseMoved(sixteen, 0);
    row->onMouseExited(sixteen, 0);
    EXPECT_EQ(frame()->readout, "");
}

TEST_F(EditorTest, TwoInstancesShareTheButtonImage) {
    shell_test::expectImagesSharedUntilTheLastEditorGoes([this] { return makeEffect(); },
                                                         {{&gOnOffButtonImage, "OnOff_Button.png"}});
}

TEST_F(EditorTest, ACopyHasADisplayOfItsOwnAndOutlivesTheOriginalsWindow) {
    CFXCurvebendEditor* editor = open();
    auto* copy = static_cast<CFXCurvebendEditor*>(editor->newCopy());
    ASSERT_NE(copy->getDisplay(), nullptr);
    EXPECT_NE(copy->getDisplay(), editor->getDisplay());
    EXPECT_TRUE(copy->isChild(copy->getDisplay()));
    EXPECT_EQ(copy->getViewSize(), editor->getViewSize());
    // Destroys the original's frame first. The refreshes and the drawing that follow then work
    // only if the copy relies on nothing of that window.
    window_.reset();
    copy->refreshScope();
    copy->refreshDisplay();
    Canvas canvas;
    copy->draw(canvas.context);
    // The copy was not put on a frame, so the test gives up its own reference; it must not be used
    // after this.
    copy->forget();
}

TEST_F(EditorTest, OtherThreadsOnlyRaiseFlagsAndTheGuiThreadAppliesValues) {
    CFXCurvebendEditor* editor = open();
    CFXCurvebendDisplay* d = editor->getDisplay();
    CFXCurvebendScopeDisplay* scope = d->getScope();
    // Clears a mark left over from opening, so a true result below can only come from the worker
    // thread.
    scope->takeForeignMark();
    std::thread([&] { editor->refreshScope(); }).join();
    EXPECT_TRUE(scope->takeForeignMark()) << "the scope's flag, for the next idle";

    std::thread([&] { set(*effect_, kSmoothPositive, 0.7f); }).join();
    EXPECT_NE(d->getCurveEditor(0)->getPointEditor()->getSmoothing(), 0.7f) << "nothing is applied on that thread";
    // Does on this thread what the worker only asked for: the marked parameter's value is now
    // passed to the views.
    editor->getFrame()->applyForeignMarks();
    EXPECT_EQ(d->getCurveEditor(0)->getPointEditor()->getSmoothing(), 0.7f);

    // A state loaded on another thread reaches the layout at the next idle.
    auto source = makeEffect();
    set(*source, kLinkCurves, 1.0f);
    const std::vector<uint8_t> chunk = chunkWith(*source);
    std::thread([&] { effect_->setChunk(chunk.data(), int32_t(chunk.size())); }).join();
    // The load has finished, yet the layout keeps its separate width until idle() runs on the
    // editor's thread.
    EXPECT_EQ(d->getCurveEditor(0)->getViewSize().getWidth(), 165.0);
    editor->idle();
    EXPECT_EQ(d->getCurveEditor(0)->getViewSize().getWidth(), 350.0);
}

TEST_F(EditorTest, AnEditorMadeAfterALinkedStateShowsIt) {
    // Made before display() because open() creates an effect only when none is set. Both links are
    // already on when the editor is built, so it has to read them itself and cannot wait for a
    // change.
    effect_ = makeEffect();
    set(*effect_, kLinkCurves, 1.0f);
    set(*effect_, kSmoothLink, 1.0f);
    CFXCurvebendDisplay* d = display();
    EXPECT_EQ(d->getCurveEditor(0)->getViewSize().getWidth(), 350.0);
    EXPECT_EQ(d->getNegativeSmoothDial()->getParameter(), effect_->getParameter(kSmoothPositive));
}

}  // namespace
}  // namespace curvebend_view_test
