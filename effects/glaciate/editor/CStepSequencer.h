// The step-sequencer page of the Glaciate main display: a grid of up to 64 steps in
// two lanes (freeze and retrigger) over the effect's sequencer block, with the
// length and offset sliders, the resolution menu and the reset and on buttons
// below it. The playing step is highlighted after the effect's latency.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CStepSequencerControls.h"
#include "velum/CControl.h"
#include "velum/CFontDesc.h"
#include "velum/CViewContainer.h"

namespace Velum {

class CStepSequencerSlider;
class CStepSequencerButton;
class CStepSequencerDropdown;

// Change messages of the page, compared by address.
extern const char kNotifyLengthChanged[];
extern const char kNotifyOffsetChanged[];
extern const char kNotifyOnOffChanged[];
extern const char kNotifyResolutionChanged[];

class CStepSequencerMatrix : public CView {
public:
    static constexpr int32_t kSteps = 64;
    // Entries of the playing-step delay: the latency the effect reports.
    static constexpr int32_t kRingLength = 7708;
    static constexpr int32_t kCellSize = 21;
    static constexpr int32_t kRowPitch = 24;
    static constexpr int32_t kTextSize = 40;

    struct Layout {
        int32_t columns;
        int32_t stepsPerGroup;
        int32_t innerGap;
        int32_t groupGap;
        int32_t cells;
        int32_t labelInterval;
    };
    // The grid of a resolution index: 0..7 straight, 8..15 triplets.
    static Layout layoutFor(int32_t resolutionIndex);

    CStepSequencerMatrix(const CRect& rect, Glaciate::StepSequencerState* state);
    ~CStepSequencerMatrix() override;
    CStepSequencerMatrix(const CStepSequencerMatrix&) = delete;
    CStepSequencerMatrix& operator=(const CStepSequencerMatrix&) = delete;

    // 1 and a dirty mark for the page's four change messages, else 0.
    int32_t notify(IMessageResponder* sender, const char* message) override;
    void draw(CDrawContext* context) override;
    // The cells on any drawing context with the canvas operations used here; also
    // records each cell's rectangle and read-out text. draw uses CDrawContext.
    template <class Context>
    void drawCells(Context* context);
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;

    // Audio thread: pushes the effect's current step `frames` times through the delay
    // ring and shows the entry the last push replaced (with 0 frames the current step
    // at once); the redraw is flagged for applyPendingDirty, the frame is not touched.
    void updatePlayingStep(int frames);
    // GUI thread, at idle: turns a flag left by updatePlayingStep into a dirty
    // rectangle. True when there was one.
    bool applyPendingDirty();

    int32_t getDisplayedStep() const { return displayedStep_.load(std::memory_order_relaxed); }
    int64_t getRingCount() const { return ringCount_.load(std::memory_order_relaxed); }
    const CRect& getCellRect(int32_t step) const { return cellRect_[step]; }
    const char* getCellText(int32_t step) const { return cellText_[step]; }
    const CRect& getGrid() const { return grid_; }
    bool isPainting() const { return painting_ != 0; }
    // The first cell of the current layout whose last drawn rectangle holds the
    // point (edges included); -1 when none does.
    int32_t cellAt(const CPoint& where) const;

private:
    int32_t cellCount() const;

    Glaciate::StepSequencerState* state_;
    CRect cellRect_[kSteps];
    uint8_t painting_ = 0;
    uint8_t paintValue_ = 0;
    CRect grid_;
    char* cellText_[kSteps];
    std::atomic<int64_t> ringCount_{0};
    int32_t ring_[kRingLength] = {};
    std::atomic<int32_t> displayedStep_{-1};
    std::atomic<bool> pendingDirty_{false};
};

namespace SequencerLook {
inline CColor withAlpha(const CColor& c, int32_t alpha) {
    return CColor(c.red, c.green, c.blue, uint8_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
}
constexpr CColor kLessMarker{237, 28, 36, 255};
constexpr CColor kMoreMarker{181, 230, 29, 255};
constexpr CColor kRetriggerOnFreeze{118, 14, 18, 255};
}  // namespace SequencerLook

template <class Context>
void CStepSequencerMatrix::drawCells(Context* context) {
    using namespace SequencerLook;
    Glaciate::StepSequencerState& s = *state_;
    const Layout layout = layoutFor(s.resolutionIndex);
    const int32_t length = s.lengthInSteps;
    const int32_t playing = s.enabled ? displayedStep_.load(std::memory_order_relaxed) : -1;

    // The offset marker: SeqOffset (the negated offset field) in steps of the pattern.
    const int32_t f = int32_t(-s.offset * float(length));
    int32_t markerStep = 0;
    CColor marker = kTint200;
    if (f < 0) {
        markerStep = length + f;
        marker = kLessMarker;
    } else if (f > 0) {
        markerStep = f;
        marker = kMoreMarker;
    }

    int32_t bar = 1, step = 1;
    const double x0 = int32_t(grid_.left);
    double x = x0, y = int32_t(grid_.top);
    for (int32_t g = 0; g < layout.cells; ++g) {
        float w = g < length ? 0.5f : 0.15f;
        if (g == playing) w = 1.0f;
        const bool strong = w >= 0.9f;

        char label[12] = {};
        if (g % layout.labelInterval == 0) {
            std::snprintf(label, sizeof(label), "%i", g / layout.labelInterval + 1);
            std::snprintf(cellText_[g], kTextSize, "Bar %i, Step %i/4", bar, step);
            if (++step == 5) {
                step = 1;
                ++bar;
            }
        }
        const bool marked = g >= 1 && g == markerStep;
        const CColor base = marked ? marker : kTint200;
        const CColor ink = withAlpha(base, int32_t(float(base.alpha) * w));
        context->setFrameColor(ink);
        context->setFillColor(ink);
        context->setFontColor(withAlpha(kTint200, int32_t(200.0f * w)));
        context->setFont(getDefaultFontDesc(), 10.0, kRegularFace);

        CRect cell = onPixelCentres(CRect(x, y, x + kCellSize, y + kCellSize));
        context->setLineWidth(strong ? 2.0 : 1.0);
        context->drawRoundRect(cell, 2.0f, kDrawStroked);

        const bool laneA = s.laneA[g] != 0;
        const bool laneB = s.laneB[g] != 0;
        const char* text = label;
        if (laneA) {
            context->setFontColor(kInk);
            cell = shrunkBy(cell, strong ? 2.5 : 1.5);
            context->drawRoundRect(cell, 2.0f, kDrawFilled);
            if (laneB) {
                context->setFont(getDefaultFontDesc(), 14.0, kBoldFace);
                context->setFontColor(marked ? kInk : withAlpha(kRetriggerOnFreeze, int32_t(255.0f * w)));
                text = "R";
            }
        } else if (laneB) {
            context->setFont(getDefaultFontDesc(), 14.0, kBoldFace);
            context->setFontColor(withAlpha(kLessMarker, int32_t(255.0f * w)));
            text = "R";
        }
        if (text[0]) context->drawString(text, cell, true, kCentred);

        cellRect_[g] = CRect(x, y, x + kCellSize, y + kCellSize);
        if (g % layout.columns == layout.columns - 1) {
            x = x0;
            y += kRowPitch;
        } else {
            const bool groupEnd = g % layout.stepsPerGroup == layout.stepsPerGroup - 1;
            x += kCellSize + (groupEnd ? layout.groupGap : layout.innerGap);
        }
    }
}

extern template void CStepSequencerMatrix::drawCells<CDrawContext>(CDrawContext*);

class CStepSequencer : public CViewContainer, public CControlListener {
public:
    // Control tags of the page.
    enum : int32_t { kOnTag = 0, kResetTag = 1, kLengthTag = 2, kOffsetTag = 3, kResolutionTag = 4 };

    CStepSequencer(const CRect& rect, Glaciate::CFXGlaciate* effect, CFrame* frame);
    ~CStepSequencer() override;
    CStepSequencer(const CStepSequencer&) = delete;
    CStepSequencer& operator=(const CStepSequencer&) = delete;

    // Children included; then the on button re-reads "SeqOnOff".
    void setVisible(bool visible) override;

    void valueChanged(CControl* control) override;
    int32_t controlModifierClicked(CControl*, CMouseButtons) override { return 0; }
    void controlBeginEdit(CControl*) override {}
    void controlEndEdit(CControl*) override {}

    // Audio thread, after every processed block (frames at 44.1 kHz).
    void updatePlayingStep(int frames);
    // GUI thread, at idle: the matrix's pending redraw; true when there was one.
    bool applyPendingDirty();

    CStepSequencerMatrix* getMatrix() const { return matrix_; }
    CStepSequencerSlider* getLengthSlider() const { return lengthSlider_; }
    CStepSequencerSlider* getOffsetSlider() const { return offsetSlider_; }
    CStepSequencerDropdown* getDropdown() const { return dropdown_; }
    CStepSequencerButton* getResetButton() const { return resetButton_; }
    CStepSequencerButton* getOnButton() const { return onButton_; }

private:
    void buildViews();
    void sendMessage(const char* message);

    Glaciate::CFXGlaciate* effect_;
    Glaciate::StepSequencerState* state_;
    CStepSequencerSlider* offsetSlider_ = nullptr;
    CStepSequencerSlider* lengthSlider_ = nullptr;
    CStepSequencerMatrix* matrix_ = nullptr;
    CStepSequencerDropdown* dropdown_ = nullptr;
    CStepSequencerButton* onButton_ = nullptr;
    CStepSequencerButton* resetButton_ = nullptr;
    ParameterProperty* onParameter_ = nullptr;
};

}  // namespace Velum
