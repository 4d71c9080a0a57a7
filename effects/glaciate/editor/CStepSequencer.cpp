/*
 * Builds the controls of the page, turns mouse strokes into writes to the two step lanes, and
 * carries the playing step from the audio thread to the screen. Edits of the sliders, the menu and
 * the on button reach CStepSequencer::valueChanged, which sends a message through the frame and
 * refreshes what depends on the changed setting; the matrix answers these messages by marking
 * itself dirty. Hit testing uses the rectangles recorded by the last drawing, so drawing must come
 * before clicks. The audio thread leaves the displayed step and a flag, and applyPendingDirty
 * turns the flag into a redraw on the GUI thread.
 */
#include "effects/glaciate/editor/CStepSequencer.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CStepSequencerControls.h"
#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

const char kNotifyLengthChanged[] = "kNotifyLengthChanged";
const char kNotifyOffsetChanged[] = "kNotifyOffsetChanged";
const char kNotifyOnOffChanged[] = "kNotifyOnOffChanged";
const char kNotifyResolutionChanged[] = "kNotifyResolutionChanged";

using namespace SequencerLook;

// The one instantiation that the extern declaration in the header relies on; without it, draw
// would not link.
template void CStepSequencerMatrix::drawCells<CDrawContext>(CDrawContext*);

namespace {

// Compares pointers, not characters: the same text held in another array is refused.
bool isPageMessage(const char* message) {
    return message == kNotifyLengthChanged || message == kNotifyOffsetChanged || message == kNotifyOnOffChanged ||
           message == kNotifyResolutionChanged;
}

// Entry titles of the resolution menu: the menu keeps the array, so it lives as long as the module.
const char* const* resolutionTitles(int32_t& count) {
    static const char* titles[16] = {};
    // The initialiser runs once, on the first call, and stops at 16 titles or at the end of the
    // list, whichever comes first. Later calls reuse the filled array and its count.
    static const int32_t n = [] {
        const NoteValueList& list = Glaciate::kSequencerResolutionValues;
        int32_t i = 0;
        for (; i < 16 && i < int32_t(list.size()); ++i) titles[i] = list[size_t(i)].text;
        return i;
    }();
    count = n;
    return titles;
}

}  // namespace

// Matrix.

CStepSequencerMatrix::Layout CStepSequencerMatrix::layoutFor(int32_t r) {
    if (r <= 7) {
        // The interval halves with each index: 3 gives 128 / 8 = 16, so cells 0, 16, 32 and 48
        // carry the numbers 1 to 4. Both layouts fill four rows, 64 / 16 here and 48 / 12 for
        // triplets.
        const int32_t l = int32_t(128.0 / std::ldexp(1.0, r));
        return Layout{16, 4, 3, 7, 64, l < 1 ? 1 : l};
    }
    const int32_t l = int32_t(96.0 / std::ldexp(1.0, r - 8));
    // The lower limit matters for index 15: 96 / 128 truncates to 0, and drawCells takes a
    // remainder by this interval.
    return Layout{12, 3, 12, 17, 48, l < 1 ? 1 : l};
}

CStepSequencerMatrix::CStepSequencerMatrix(const CRect& rect, Glaciate::StepSequencerState* state)
    : CView(rect), state_(state), grid_(rect.left + 2, rect.top + 2, rect.right + 2, rect.bottom + 2) {
    // Zero-filled, so a read-out requested before the first drawing is an empty string.
    for (char*& text : cellText_) text = new char[kTextSize]();
}

CStepSequencerMatrix::~CStepSequencerMatrix() {
    for (char* text : cellText_) delete[] text;
}

int32_t CStepSequencerMatrix::notify(IMessageResponder*, const char* message) {
    if (!isPageMessage(message)) return 0;
    setDirty(true);
    return 1;
}

int32_t CStepSequencerMatrix::cellCount() const { return state_ ? layoutFor(state_->resolutionIndex).cells : 0; }

int32_t CStepSequencerMatrix::cellAt(const CPoint& where) const {
    // With no state the count is 0 and the result is -1. A point in the gap between two cells also
    // gives -1.
    const int32_t cells = cellCount();
    for (int32_t g = 0; g < cells; ++g) {
        const CRect& r = cellRect_[g];
        if (r.left <= where.x && where.x <= r.right && r.top <= where.y && where.y <= r.bottom) return g;
    }
    return -1;
}

void CStepSequencerMatrix::draw(CDrawContext* context) {
    if (!context || !state_) return;
    drawCells(context);
    setDirty(false);
}

CMouseEventResult CStepSequencerMatrix::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (!state_) return kMouseEventNotHandled;
    // Left edits lane A and right edits lane B; with both held, left wins.
    Relaxed<int32_t>* lane = (buttons & kLButton) ? state_->laneA : (buttons & kRButton) ? state_->laneB : nullptr;
    if (!lane) return kMouseEventNotHandled;
    const int32_t g = cellAt(where);
    if (g < 0) return kMouseEventNotHandled;
    const int32_t now = lane[g] == 0 ? 1 : 0;
    lane[g] = now;
    // Reached only when a cell was hit, so a press in a gap starts no stroke. The cell's new value
    // is kept as the paint for the rest of the stroke.
    painting_ = 1;
    paintValue_ = uint8_t(now);
    setDirty(true);
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerMatrix::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!state_) return kMouseEventNotHandled;
    const int32_t g = cellAt(where);
    if (frame_) {
        // Cleared first, so the read-out goes blank when the pointer is on no cell.
        frame_->setReadoutText("");
        if (g >= 0) frame_->setReadoutText(cellText_[g]);
    }
    if (!painting_) return kMouseEventNotHandled;
    Relaxed<int32_t>* lane = (buttons & kLButton) ? state_->laneA : (buttons & kRButton) ? state_->laneB : nullptr;
    if (!lane) return kMouseEventNotHandled;
    if (g >= 0) {
        // Writes the stroke's value instead of toggling, so crossing a cell twice leaves it as
        // painted. A stroke begun on an empty cell sets cells, one begun on a set cell clears
        // them.
        lane[g] = paintValue_;
        setDirty(true);
    }
    return kMouseEventHandled;
}

CMouseEventResult CStepSequencerMatrix::onMouseUp(CPoint&, const CMouseButtons&) {
    painting_ = 0;
    return kMouseEventNotHandled;
}

void CStepSequencerMatrix::updatePlayingStep(int frames) {
    const int32_t current = state_ ? int32_t(state_->currentStep) : -1;
    if (frames <= 0) {
        displayedStep_.store(current, std::memory_order_relaxed);
    } else {
        int64_t i = ringCount_.load(std::memory_order_relaxed);
        // ringCount_ is the next slot to replace, not a running total, and must stay below
        // kRingLength.
        if (i < 0 || i >= kRingLength) i = 0;
        int32_t candidate = 0;
        for (int n = 0; n < frames; ++n) {
            // The old entry is read before it is overwritten, which makes it the step pushed
            // kRingLength frames earlier. From slot 7700, 20 frames fill 7700 to 7707 and then 0
            // to 11, show what slot 11 held and leave the position at 12. The ring starts with
            // zeros, so step 0 shows until it has filled once.
            candidate = ring_[i];
            ring_[i] = current;
            if (++i == kRingLength) i = 0;
        }
        ringCount_.store(i, std::memory_order_relaxed);
        displayedStep_.store(candidate, std::memory_order_relaxed);
    }
    // Stored last with release order: a GUI thread that sees the flag also sees the step stored
    // before it.
    pendingDirty_.store(true, std::memory_order_release);
}

bool CStepSequencerMatrix::applyPendingDirty() {
    // Reading and clearing are one operation, so a flag raised just afterwards stays for the next
    // call. Several audio blocks between two calls merge into one redraw.
    if (!pendingDirty_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

// Page.

CStepSequencer::CStepSequencer(const CRect& rect, Glaciate::CFXGlaciate* effect, CFrame* frame)
    : CViewContainer(rect, frame, nullptr), effect_(effect), state_(effect ? &effect->sequencer() : nullptr) {
    setTransparency(true);
    buildViews();
}

CStepSequencer::~CStepSequencer() {
    // The controls report to this page: release them while it is whole.
    removeAll(true);
}

void CStepSequencer::buildViews() {
    const double W = size_.getWidth();
    const double H = size_.getHeight();
    // One of seven equal columns: length, offset and resolution take the first three, reset and on
    // the last two.
    const double d = float(W / 7.0);
    // Gives null when there is no effect; the sliders and buttons accept that and then follow
    // nothing.
    auto parameter = [this](int32_t index) { return effect_ ? effect_->getParameter(index) : nullptr; };

    matrix_ = new CStepSequencerMatrix(CRect(10, 3, 10 + W, H - 27), state_);
    addView(matrix_);

    const CRect track(3, 0, d - 3, 16);
    lengthSlider_ = new CStepSequencerSlider({.rect = CRect(0, 107, d, 134),
                                              .track = track,
                                              .label = "Length",
                                              .parameter = parameter(Glaciate::kSeqLength),
                                              .stepped = true,
                                              .tag = kLengthTag});
    lengthSlider_->setListener(this);
    addView(lengthSlider_);

    offsetSlider_ = new CStepSequencerSlider({.rect = CRect(d, 107, 2 * d, 134),
                                              .track = track,
                                              .label = "Offset",
                                              .bipolar = true,
                                              .parameter = parameter(Glaciate::kSeqOffset),
                                              .tag = kOffsetTag,
                                              .centreDetent = true});
    offsetSlider_->setListener(this);
    addView(offsetSlider_);

    int32_t titleCount = 0;
    const char* const* titles = resolutionTitles(titleCount);
    ParameterProperty* resolution = parameter(Glaciate::kSeqResolution);
    dropdown_ = new CStepSequencerDropdown(CRect(2 * d, 107, 3 * d, 134), "Resolution", resolution, titles, titleCount);
    dropdown_->setListener(this);
    dropdown_->setTag(kResolutionTag);
    dropdown_->setItemsPerColumn(8);
    dropdown_->setStyle(kCheckOnlyCurrentStyle);
    if (resolution) dropdown_->checkOnlyEntry(resolution->getIntValue());
    dropdown_->setTransparency(true);
    addView(dropdown_);

    // Reset has no listener and no parameter. It gets the state block instead, clears the lanes
    // itself and redraws through the frame.
    resetButton_ = new CStepSequencerButton({.rect = CRect(5 * d + 3, 107, 6 * d - 3, 123),
                                             .label = "Reset",
                                             .tag = kResetTag,
                                             .state = state_,
                                             .momentary = true});
    addView(resetButton_);

    onParameter_ = parameter(Glaciate::kSeqOnOff);
    onButton_ = new CStepSequencerButton({.rect = CRect(6 * d + 3, 107, 7 * d - 3, 123),
                                          .label = "On",
                                          .tag = kOnTag,
                                          .parameter = onParameter_,
                                          .momentary = false});
    onButton_->setListener(this);
    addView(onButton_);
}

void CStepSequencer::sendMessage(const char* message) {
    if (frame_) frame_->notify(this, message);
}

void CStepSequencer::valueChanged(CControl* control) {
    if (!control) return;
    switch (control->getTag()) {
    case kLengthTag:
        // parameterChanged is called directly below to rebuild a text whose own parameter has not
        // moved. It does not call the listener, so this cannot loop back here.
        sendMessage(kNotifyLengthChanged);
        // The offset's text counts steps of the new length.
        if (offsetSlider_) offsetSlider_->parameterChanged(offsetSlider_->getParameter());
        break;
    case kOffsetTag: sendMessage(kNotifyOffsetChanged); break;
    case kOnTag:
        sendMessage(kNotifyOnOffChanged);
        // The parameter has the last word on how the button looks, so it must be written before
        // the listener is called.
        if (onButton_ && onParameter_) onButton_->setValue(onParameter_->getValue());
        break;
    case kResolutionTag:
        sendMessage(kNotifyResolutionChanged);
        // The length's text depends on the resolution.
        if (lengthSlider_) lengthSlider_->parameterChanged(lengthSlider_->getParameter());
        break;
    default: break;
    }
}

void CStepSequencer::setVisible(bool visible) {
    CViewContainer::setVisible(visible);
    // Runs on hiding as well as on showing, and sends the on/off message each time.
    if (onButton_) valueChanged(onButton_);
}

void CStepSequencer::updatePlayingStep(int frames) {
    if (matrix_) matrix_->updatePlayingStep(frames);
}

bool CStepSequencer::applyPendingDirty() { return matrix_ && matrix_->applyPendingDirty(); }

}  // namespace Velum
