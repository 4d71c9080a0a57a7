/*
 * Shows a step table as a row of columns and lets the mouse set the levels. The layout derives a
 * column width and pitch from the area and the step count; drawing advances by that pitch and the
 * mouse handlers divide by it to find the entry under the pointer, so picture and hit test agree.
 * Levels go straight into the shared table by relaxed atomic access, while the lock covers the
 * model pointer in setModel and draw. The editor does not own the table, which must outlive its
 * use here.
 */
#include "effects/glaciate/editor/StepEnvelopeEditor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace libFX::GUI {

// Receivers compare the pointer, so a sender must pass this constant itself; an equal string
// stored elsewhere is not recognised.
const char* const NotifyStepEnvelopePatternChanged = "NotifyStepEnvelopePatternChanged";

namespace {
using Velum::CColor;

constexpr CColor kColumnColour{161, 163, 193, 20};
constexpr CColor kPlayingColumnColour{161, 163, 193, 60};
constexpr CColor kBarFrameColour{161, 163, 193, 200};

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }
}  // namespace

void StepEnvelopeEditor::storeLevel(Entry* entry, float level) {
    if (entry) std::atomic_ref<float>(entry->level).store(level, std::memory_order_relaxed);
}

// Word and level are two separate stores, so a concurrent reader can briefly see the new word with
// the old level.
void StepEnvelopeEditor::storeEntry(Entry* entry, int32_t word, float level) {
    if (!entry) return;
    std::atomic_ref<int32_t>(entry->word).store(word, std::memory_order_relaxed);
    storeLevel(entry, level);
}

float StepEnvelopeEditor::loadLevel(const Entry* entry) {
    return entry ? std::atomic_ref<float>(const_cast<Entry*>(entry)->level).load(std::memory_order_relaxed) : 0.0f;
}

StepEnvelopeEditor::StepEnvelopeEditor(const CRect& rect, CFrame* frame) : CView(rect), area_(rect) {
    frame_ = frame;
    lock_.create();
}

// The copy shares the model but creates its own lock, and current_ starts null, so a drag in
// progress is not carried over.
StepEnvelopeEditor::StepEnvelopeEditor(const StepEnvelopeEditor& other)
    : CView(other),
      model_(other.model_),
      area_(other.area_),
      firstColumn_(other.firstColumn_),
      pitch_(other.pitch_),
      gap_(other.gap_),
      hookRect1_(other.hookRect1_),
      hookRect2_(other.hookRect2_) {
    playingStep_.store(other.playingStep_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hasModel_.store(model_ != nullptr, std::memory_order_relaxed);
    lock_.create();
}

StepEnvelopeEditor::~StepEnvelopeEditor() { lock_.destroy(); }

Velum::CView* StepEnvelopeEditor::newCopy() const { return new StepEnvelopeEditor(*this); }

bool StepEnvelopeEditor::isTypeOf(const char* className) const {
    return className && (!std::strcmp(className, "StepEnvelopeEditor") || !std::strcmp(className, "CView"));
}

int32_t StepEnvelopeEditor::notify(Velum::IMessageResponder*, const char* message) {
    if (message != NotifyStepEnvelopePatternChanged) return 0;
    // Setting the same model again recomputes the layout for a changed step count and requests a
    // redraw.
    setModel(model_);
    return 1;
}

int32_t StepEnvelopeEditor::stepCount() const {
    if (!model_) return 0;
    return int32_t(std::min(model_->stepsPerCycle(), model_->count()));
}

void StepEnvelopeEditor::setModel(BlockTable* model) {
    CScopedLock guard(&lock_);
    model_ = model;
    hasModel_.store(model != nullptr, std::memory_order_relaxed);
    if (!model) return;
    updateLayout();
    setDirty(true);
}

void StepEnvelopeEditor::updateLayout() {
    const int32_t n = stepCount();
    if (n < 1) {
        firstColumn_ = CRect(area_.left, area_.top, area_.left, area_.bottom);
        pitch_ = 0.0f;
        return;
    }
    // The columns share the width left after n - 1 gaps: a width of 318 with 16 steps and a gap of
    // 2 gives (318 - 30) / 16 = 18, so the pitch is 20.
    const float w = (float(area_.getWidth()) - float(n - 1) * gap_) / float(n);
    firstColumn_ = CRect(area_.left, area_.top, area_.left + w, area_.bottom);
    pitch_ = w + gap_;
}

// A gap counts with the column on its left: at width 18 and pitch 20, offset 39 still gives column
// 1. The pitch test also prevents a division by zero when there are no steps.
StepEnvelopeEditor::Entry* StepEnvelopeEditor::entryAt(double offset) {
    if (!model_ || !(pitch_ > 0.0f)) return nullptr;
    const double column = std::trunc(offset / double(pitch_));
    if (!(column >= 0.0) || column >= double(stepCount())) return nullptr;
    return model_->entry(unsigned(column));
}

float StepEnvelopeEditor::levelAt(double offset) {
    const double h = area_.getHeight();
    const float r = h > 0.0 ? float(std::clamp(offset / h, 0.0, 1.0)) : 0.0f;
    switch (polarity()) {
    case 1: return offset <= 0.0 ? 0.0f : r;
    // Maps the top to 1, the middle to 0 and the bottom to -1; a quarter of the way down gives 2 *
    // 0.75 - 1 = 0.5.
    case 2: return 2.0f * (1.0f - r) - 1.0f;
    default: return 1.0f - r;
    }
}

void StepEnvelopeEditor::showLevel(Entry* entry) {
    CFrame* frame = getFrame();
    if (!frame) return;
    if (!entry) {
        frame->setReadoutText("");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "Level: %.2f%%", double(loadLevel(entry)) * 100.0);
    frame->setReadoutText(text);
}

// Drawing.

void StepEnvelopeEditor::drawBackgroundHook1(CDrawContext*, const CRect&) {}
void StepEnvelopeEditor::drawBackgroundHook2(CDrawContext*, const CRect&) {}

void StepEnvelopeEditor::drawStepBackground(CDrawContext* context, const CRect& column, Entry*, bool highlighted) {
    context->setFillColor(highlighted ? kPlayingColumnColour : kColumnColour);
    context->drawRoundRect(column, 2.0f, Velum::kDrawFilled);
}

void StepEnvelopeEditor::drawStepBar(CDrawContext* context, const CRect& column, Entry* entry, bool highlighted) {
    CAggCanvas* canvas = context->getCanvas();
    if (!canvas || !entry) return;
    const CColor c{161, 163, 193, uint8_t(highlighted ? 130 : 120)};
    const CColor faint{c.red, c.green, c.blue, uint8_t(c.alpha / 10)};
    const double h = column.getHeight();
    const double t = double(loadLevel(entry)) * h;
    // The gradient points go to the canvas directly and carry the context's offset; the rectangle
    // goes through the context without it. The gradient spans the whole column, so a given height
    // has the same tint at any level.
    const double ox = context->offset.x, oy = context->offset.y;
    const double x = column.left + ox, top = column.top + oy, bottom = column.bottom + oy;
    CRect bar = column;
    switch (polarity()) {
    case 1:
        bar.bottom = column.top + t;
        canvas->setFillLinearGradient(x, top, x, bottom, packed(faint), packed(c), 1.0);
        break;
    case 2: {
        const double centre = (column.top + column.bottom) * 0.5;
        // Taking min and max keeps the rectangle upright for either sign: in a column from 0 to
        // 100, level 0.5 spans 25 to 50 and level -0.5 spans 50 to 75.
        bar.top = std::min(centre, centre - t * 0.5);
        bar.bottom = std::max(centre, centre - t * 0.5);
        canvas->setFillLinearGradient3(x, top, x, bottom, packed(c), packed(faint), packed(c));
        break;
    }
    default:
        bar.top = column.bottom - t;
        canvas->setFillLinearGradient(x, top, x, bottom, packed(c), packed(faint), 1.0);
        break;
    }
    context->setFrameColor(kBarFrameColour);
    context->drawRoundRect(bar, 4.0f, 3);
}

void StepEnvelopeEditor::draw(CDrawContext* context) {
    CScopedLock guard(&lock_);
    updateLayout();
    drawBackgroundHook1(context, hookRect1_);
    drawBackgroundHook2(context, hookRect2_);
    context->setLineWidth(0.5);
    const int32_t n = stepCount();
    // The initial -1 matches no column, so nothing is highlighted; a fractional step is truncated
    // to its column.
    const int32_t playing = int32_t(getPlayingStep());
    CRect column = firstColumn_;
    for (int32_t k = 0; k < n; ++k) {
        Entry* entry = model_->entry(unsigned(k));
        const bool highlighted = k == playing;
        drawStepBackground(context, column, entry, highlighted);
        drawStepBar(context, column, entry, highlighted);
        column.offset(pitch_, 0.0);
    }
    setDirty(false);
}

// Mouse.

CMouseEventResult StepEnvelopeEditor::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    current_ = entryAt(where.x - area_.left);
    if (buttons == Velum::kMButton && current_) {
        storeLevel(current_, 0.0f);
        setDirty(true);
        showLevel(current_);
        return Velum::kMouseEventHandled;
    }
    // Other presses are treated as a move, so a left click sets the level at once.
    return onMouseMoved(where, buttons);
}

CMouseEventResult StepEnvelopeEditor::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    Entry* entry = entryAt(where.x - area_.left);
    if (buttons == Velum::kLButton) {
        // Looked up anew on every move, so one drag can set several columns; outside them the
        // entry is null and nothing is stored.
        current_ = entry;
        if (current_) {
            storeLevel(current_, levelAt(where.y - area_.top));
            setDirty(true);
        }
    }
    showLevel(entry);
    return Velum::kMouseEventHandled;
}

CMouseEventResult StepEnvelopeEditor::onMouseUp(CPoint&, const CMouseButtons&) {
    current_ = nullptr;
    return Velum::kMouseEventHandled;
}

}  // namespace libFX::GUI
