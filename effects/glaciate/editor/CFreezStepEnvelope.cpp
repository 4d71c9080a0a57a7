/*
 * Shows and edits one envelope's step table as bars and, on the Pitch page, as a strip of semitone
 * labels below them. Clicks on the bars go to the base editor, while the strip keeps its own drag,
 * which remembers the column, height and level it began with. The menu actions work on the table
 * itself. Other threads only write atomics, the playing step and a dirty flag; the GUI thread
 * turns that flag into a redraw when applyPendingDirty runs at idle.
 */
#include "effects/glaciate/editor/CFreezStepEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/glaciate/editor/EnvelopeClipboard.h"
#include "halyard/ParameterProperty.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

namespace {
constexpr CColor kLabelColour{161, 163, 193, 20};
constexpr CColor kHoveredLabelColour{161, 163, 193, 60};
constexpr CColor kLabelTextColour{161, 163, 193, 200};

bool insideInclusive(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
}  // namespace

CFreezStepEnvelope::CFreezStepEnvelope(const CRect& rect, int32_t envelope, Halyard::ParameterProperty* stepCount,
                                       bool pitch)
    : StepEnvelopeEditor(rect, nullptr), stepCountParameter_(stepCount), envelope_(envelope), isPitch_(pitch ? 1 : 0) {
    // The bars give up the bottom 16 pixels here, and updateLayout places the 14 pixel high labels
    // in that space.
    if (isPitch_) area_.bottom -= kLabelStrip;
    if (stepCountParameter_) stepCountParameter_->addListener(this, true);
}

CFreezStepEnvelope::~CFreezStepEnvelope() {
    // The parameter keeps a pointer to this view, so the listener must go before the view does.
    if (stepCountParameter_) stepCountParameter_->removeListener(this);
}

void CFreezStepEnvelope::parameterChanged(Halyard::IPluginParameter*) { markDirtyFromAnyThread(); }

// Redraws only when the whole step changes: 3.2 to 3.9 leaves the view alone, 3.9 to 4.0 marks it.
// Without a model the step is -1.
void CFreezStepEnvelope::setPlayingStep(double position) {
    const float step = hasModel_.load(std::memory_order_relaxed) ? float(position) : -1.0f;
    const float old = playingStep_.exchange(step, std::memory_order_relaxed);
    if (int32_t(old) != int32_t(step)) markDirtyFromAnyThread();
}

bool CFreezStepEnvelope::applyPendingDirty() {
    // Reading and clearing in one exchange means a mark set by another thread in between is not
    // lost.
    if (!pendingDirty_.exchange(false, std::memory_order_acq_rel)) return false;
    setDirty(true);
    return true;
}

void CFreezStepEnvelope::updateLayout() {
    StepEnvelopeEditor::updateLayout();
    // Only the first column's label is kept; draw moves a copy along by one column width per step.
    // The base layout runs first because the width comes from firstColumn_.
    labelRect_ = CRect(area_.left, area_.bottom + 1.0, area_.left + firstColumn_.getWidth(), area_.bottom + 15.0);
}

// Labels.

void CFreezStepEnvelope::formatPitchLabel(float level, char* text, int32_t size) {
    const float s = level * kSemitones;
    // The 0.02 pushes the value away from zero before truncation, so a product such as 6.999999
    // still gives 7. A level off the semitone grid, such as 0.1 (3.6 semitones), prints "-", as
    // does zero.
    const float rounded = s >= 0.0f ? s + 0.02f : s - 0.02f;
    const int32_t whole = int32_t(rounded);
    if (std::fabs(s - std::round(s)) < 0.00001f && whole != 0)
        std::snprintf(text, size_t(size), "%i", whole);
    else
        std::snprintf(text, size_t(size), "-");
}

void CFreezStepEnvelope::formatPitchReadout(float level, char* text, int32_t size) {
    // The sign follows the level, so level 0 reads "Pitch: +0" and level -0.5 reads "Pitch: -18".
    std::snprintf(text, size_t(size), level >= 0.0f ? "Pitch: +%i" : "Pitch: %i", int32_t(level * kSemitones));
}

void CFreezStepEnvelope::draw(CDrawContext* context) {
    CScopedLock guard(&lock_);
    StepEnvelopeEditor::draw(context);
    if (!isPitch_ || !model_) return;
    // Text is half the column width, held between 6 and 11: columns 16 wide give size 8, columns
    // 30 wide give 11.
    context->setFont(getDefaultFontDesc(), std::clamp(double(pitch_) / 2.0, 6.0, 11.0), 1);
    context->setFontColor(kLabelTextColour);
    const int32_t n = stepCount();
    CRect label = labelRect_;
    for (int32_t k = 0; k < n; ++k) {
        // A mouse position of exactly (0, 0) stands for no mouse over the view; onMouseExited sets
        // it.
        const bool hovered = !(lastMouse_.x == 0.0 && lastMouse_.y == 0.0) && label.pointInside(lastMouse_);
        context->setFillColor(hovered ? kHoveredLabelColour : kLabelColour);
        context->drawRoundRect(label, 2.0f, kDrawFilled);
        char text[16];
        formatPitchLabel(loadLevel(model_->entry(unsigned(k))), text, int32_t(sizeof(text)));
        context->drawString(text, label, true, 1);
        label.offset(pitch_, 0.0);
    }
}

// Mouse.

void CFreezStepEnvelope::showColumnReadout(int32_t column) {
    // A column outside the current steps yields a null entry. The Pitch page then leaves the
    // read-out as it is, while the other pages pass the null on to showLevel.
    Entry* entry = model_ && column >= 0 && column < stepCount() ? model_->entry(unsigned(column)) : nullptr;
    if (!isPitch_) {
        showLevel(entry);
        return;
    }
    CFrame* frame = getFrame();
    if (!frame || !entry) return;
    char text[32];
    formatPitchReadout(loadLevel(entry), text, int32_t(sizeof(text)));
    frame->setReadoutText(text);
}

CMouseEventResult CFreezStepEnvelope::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if (buttons == kRButton) {
        if (model_) showEnvelopeMenu();
        return kMouseEventHandled;
    }
    if (insideInclusive(area_, where)) return StepEnvelopeEditor::onMouseDown(where, buttons);
    const double offset = where.x - area_.left;
    // Testing the column width here also keeps the division below from dividing by zero.
    if (!(offset > 0.0 && offset <= area_.getWidth()) || !(pitch_ > 0.0f)) {
        dragged_ = -1;
        return kMouseEventHandled;
    }
    const int32_t column = int32_t(offset / double(pitch_));
    Entry* entry = model_ && column < stepCount() ? model_->entry(unsigned(column)) : nullptr;
    if (!entry || (buttons != kLButton && buttons != kMButton)) {
        dragged_ = -1;
        return kMouseEventHandled;
    }
    // The left button starts a drag from the present level; the middle button sets the step to
    // zero.
    if (buttons == kLButton) {
        dragged_ = column;
        dragStartY_ = float(where.y);
        dragStartLevel_ = loadLevel(entry);
    } else {
        storeLevel(entry, 0.0f);
    }
    // Passing the click on as a move snaps a dragged label to a semitone and shows its read-out
    // before the mouse has moved.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CFreezStepEnvelope::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (dragged_ >= 0) {
        // The step count can shrink during a drag, so the column is checked again on every move.
        Entry* entry = model_ && dragged_ < stepCount() ? model_->entry(unsigned(dragged_)) : nullptr;
        if (entry) {
            // The level is worked out from the start of the drag, so rounding does not add up over
            // many moves. From level 0, 50 pixels up gives 0.2, or 7.2 semitones, which is cut
            // towards zero to 7 and stored as 7/36.
            float v = std::clamp(dragStartLevel_ + (dragStartY_ - float(where.y)) / kLabelDragPixels, -1.0f, 1.0f);
            v = v >= 0.0f ? std::floor(v * kSemitones) / kSemitones : -std::floor(-v * kSemitones) / kSemitones;
            storeLevel(entry, v);
            showColumnReadout(dragged_);
        }
        setDirty(true);
        return kMouseEventHandled;
    }
    lastMouse_ = where;
    setDirty(true);
    if (where.y > area_.bottom && buttons == 0 && where.x >= area_.left && pitch_ > 0.0f) {
        const int32_t column = int32_t((where.x - area_.left) / double(pitch_));
        if (column < stepCount()) {
            showColumnReadout(column);
            return kMouseEventHandled;
        }
    }
    return StepEnvelopeEditor::onMouseMoved(where, buttons);
}

CMouseEventResult CFreezStepEnvelope::onMouseUp(CPoint& where, const CMouseButtons& buttons) {
    lastMouse_ = where;
    if (!(buttons & kLButton)) dragged_ = -1;
    return StepEnvelopeEditor::onMouseUp(where, buttons);
}

CMouseEventResult CFreezStepEnvelope::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    // While the left button is held the last position stays, so the label under it keeps its
    // highlight.
    if (!(buttons & kLButton)) lastMouse_ = CPoint();
    setDirty(true);
    return kMouseEventHandled;
}

// Envelope menu.

void CFreezStepEnvelope::showEnvelopeMenu() {
    switch (Glaciate::runEnvelopeMenu(getFrame(), Glaciate::EnvelopeClipboard::kSteps)) {
    case Glaciate::kEnvelopeCopyTag: copySteps(); break;
    case Glaciate::kEnvelopePasteTag: pasteSteps(); break;
    case Glaciate::kEnvelopeFlipTag: flipSteps(); break;
    case Glaciate::kEnvelopeReverseTag: reverseSteps(); break;
    case Glaciate::kEnvelopeResetTag: resetSteps(); break;
    default: return;
    }
    setDirty(true);
}

void CFreezStepEnvelope::copySteps() {
    if (model_) Glaciate::copyStepsToClipboard(*model_, envelope_);
}

bool CFreezStepEnvelope::pasteSteps() { return model_ && Glaciate::pasteStepsFromClipboard(*model_); }

void CFreezStepEnvelope::flipSteps() {
    if (!model_) return;
    const int32_t p = polarity();
    // Flips the whole table, not just the steps in use. Each polarity mirrors within its own
    // range: 0.25 becomes 0.75 for polarity 0, -0.25 becomes -0.75 for polarity 1, and otherwise
    // 0.25 becomes -0.25.
    for (unsigned i = 0; i < model_->count(); ++i) {
        Entry* e = model_->entry(i);
        const float level = loadLevel(e);
        storeLevel(e, p == 0 ? 1.0f - level : (p == 1 ? -1.0f - level : -level));
    }
}

void CFreezStepEnvelope::reverseSteps() {
    if (!model_) return;
    const int32_t n = stepCount();
    // Only the steps in use are reversed, each word moving with its level. With five steps, 0
    // swaps with 4 and 1 with 3, and the middle one stays.
    for (int32_t k = 0; k < n / 2; ++k) {
        Entry* a = model_->entry(unsigned(k));
        Entry* b = model_->entry(unsigned(n - 1 - k));
        const Entry first{a->word, loadLevel(a)};
        storeEntry(a, b->word, loadLevel(b));
        storeEntry(b, first.word, first.level);
    }
}

void CFreezStepEnvelope::resetSteps() {
    if (!model_) return;
    for (unsigned i = 0; i < model_->count(); ++i) storeLevel(model_->entry(i), 0.0f);
}

}  // namespace Velum
