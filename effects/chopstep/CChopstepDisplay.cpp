/*
 * Turns a gate pattern into cell geometry and paints it. A reload copies settings and steps from
 * the source engine into the cells and a private preview engine, while single parameter changes go
 * through applyParameter; both end in layoutCells and mark the view for redrawing. The layout
 * joins linked steps into runs and stores the rectangles that the drawing methods read, so cells
 * must be laid out again after any change to steps or settings. The play position arrives
 * separately through atomics. The gate curve comes from running the preview engine over a constant
 * input, which leaves the source engine undisturbed.
 */
#include "effects/chopstep/CChopstepDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/chopstep/CFXChopstep.h"
#include "effects/chopstep/ChopstepParameters.h"
#include "halyard/ParameterNumbers.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Chopstep {

using Velum::CColor;
using Velum::CDrawContext;
using Velum::CPoint;
using Velum::CRect;

namespace {

// The bar colours below carry alpha 0 because withAlpha gives them their real alpha when a bar is
// drawn.
constexpr CColor kColumnColour(227, 231, 255, 10);
constexpr uint8_t kGroupStartAlpha = 30;
constexpr CColor kPlayColour(255, 255, 255, 40);
constexpr CColor kBarTopColour(227, 231, 255, 0);
constexpr CColor kBarBottomColour(42, 45, 71, 0);
constexpr CColor kBarOutlineColour(1, 1, 1, 0);
constexpr CColor kAmber(250, 200, 60, 225);
constexpr CColor kArrowColour(161, 163, 193, 120);
constexpr CColor kLinkedHoverColour(255, 0, 0, 255);
constexpr CColor kUnlinkedHoverColour(0, 255, 0, 255);
constexpr float kInactiveAlpha = 0.3f;

CanvasColor packed(const CColor& c) { return packCanvasColor(c.red, c.green, c.blue, c.alpha); }
CColor withAlpha(CColor c, uint8_t alpha) {
    c.alpha = alpha;
    return c;
}
CColor opaqueAmber() {
    CColor c;
    return Velum::premultiplyColor(c, kAmber);
}

// Rows the view follows, in the order it registers with them.
constexpr int32_t kListenedRows[] = {kLength, kMode, kSpeed, kShuffle, kGate, kContour, kDecay};

bool isListenedRow(int32_t code) {
    return std::find(std::begin(kListenedRows), std::end(kListenedRows), code) != std::end(kListenedRows);
}

}  // namespace

// Takes over the pattern fields only. Rectangles, run heads and next pointers keep their old
// values until layoutCells runs.
void StepCell::setStep(const GateStep& s) {
    on = s.on;
    level = s.level;
    spare = s.spare;
    link = s.link;
    chainLevel = s.chainLevel;
}

// Without an effect the view shows the shared static engine and listens to no parameters.
CChopstepDisplay::CChopstepDisplay(const CRect& rect, CFXChopstep* effect)
    : CView(rect),
      sourceEngine_(effect ? effect->findGateEngine() : &staticGateEngine()),
      curveLeft_(new CPoint[kCurveCapacity]),
      curveRight_(new CPoint[kCurveCapacity]),
      effect_(effect) {
    // The 10 pixels left above and below hold the link arrows, which arrowRectFor places outside
    // the inner rectangle.
    innerRect_ = CRect(rect.left + 5, rect.top + 10, rect.right - 5, rect.bottom - 10);
    deliverChangesOnOwnThread(this);
    if (effect_)
        for (int32_t row : kListenedRows) {
            Halyard::ParameterProperty* p = effect_->getParameter(row);
            if (!p || listenedCount_ >= kListenedMax) continue;
            // The pointer is kept so that the destructor can unregister; these parameters must
            // therefore outlive the view.
            listenedParameters_[listenedCount_++] = p;
            p->addListener(this, true);
        }
    layoutCells();
}

CChopstepDisplay::CChopstepDisplay(const CChopstepDisplay& other)
    : CView(other),
      CControlListener(other),
      ParameterChangeListener(other),
      sourceEngine_(other.sourceEngine_),
      stepCount_(other.stepCount_),
      mode_(other.mode_),
      previousMode_(other.previousMode_),
      speedIndex_(other.speedIndex_),
      innerRect_(other.innerRect_),
      shuffleAmount_(other.shuffleAmount_),
      gateFraction_(other.gateFraction_),
      contour_(other.contour_),
      decay_(other.decay_),
      active_(bool(other.active_)),
      curveLeft_(new CPoint[kCurveCapacity]),
      curveRight_(new CPoint[kCurveCapacity]),
      listenedCount_(other.listenedCount_),
      effect_(other.effect_) {
    deliverChangesOnOwnThread(this);
    // The copied cells still point into the other view's array through next and runHead. The
    // layoutCells call at the end points them at this view's own cells.
    std::copy(std::begin(other.cells_), std::end(other.cells_), std::begin(cells_));
    std::copy(std::begin(other.listenedParameters_), std::end(other.listenedParameters_),
              std::begin(listenedParameters_));
    // The preview engine is rebuilt from the copied settings and steps instead of being copied as
    // a whole.
    applyPreviewSettings();
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i) previewEngine_.setStep(lane, i, other.previewEngine_.getStep(lane, i));
    layoutCells();
}

CChopstepDisplay::~CChopstepDisplay() {
    for (int32_t i = 0; i < listenedCount_; ++i) listenedParameters_[i]->removeListener(this);
}

bool CChopstepDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CChopstepDisplay") == 0 || std::strcmp(className, "CView") == 0;
}

Velum::CView* CChopstepDisplay::newCopy() const { return new CChopstepDisplay(*this); }

// Settings and pattern.

void CChopstepDisplay::copySettings() {
    // The clamps keep the step count at 1 or more, which the column width divides by, and the
    // speed index within its table. Gate 0 .. 1 becomes 0.5 .. 1 and shuffle is halved;
    // applyParameter must use the same scaling, or a reload and a parameter change would show
    // different patterns.
    const CGateEngine& src = *sourceEngine_;
    active_ = bool(src.running);
    stepCount_ = std::clamp<int32_t>(src.stepCount, 1, kMaxSteps);
    mode_ = src.mode;
    speedIndex_ = std::clamp<int32_t>(src.speedIndex, 0, kSpeedCount - 1);
    shuffleAmount_ = 0.5f * src.shuffle;
    gateFraction_ = 0.5f + 0.5f * src.gate;
    decay_ = src.decay;
    contour_ = src.contour;
    applyPreviewSettings();
}

void CChopstepDisplay::applyPreviewSettings() {
    previewEngine_.updateGate(gateFraction_);
    previewEngine_.stepCount = stepCount_;
    previewEngine_.mode = mode_;
    previewEngine_.setSpeed(speedIndex_);
    previewEngine_.setShuffle(shuffleAmount_);
    previewEngine_.setContour(contour_);
    previewEngine_.decay = decay_;
}

void CChopstepDisplay::reloadPattern() {
    // On a foreign thread only the flag is raised, since the cells belong to the view's own
    // thread. applyPending does the work later.
    if (!onOwnThread()) {
        pendingReload_.store(true, std::memory_order_release);
        setDirty(true);
        return;
    }
    // Cleared before copying, so a request that comes in during the copy raises the flag again and
    // leads to another reload.
    pendingReload_.store(false, std::memory_order_relaxed);
    if (sourceEngine_) {
        copySettings();
        // All steps of both lanes are copied, not just those in use, so a longer length or a
        // switch to stereo has its steps ready.
        for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
            for (int32_t i = 0; i < kMaxSteps; ++i) {
                const GateStep s = sourceEngine_->getStep(lane, i);
                cells_[lane * kMaxSteps + i].setStep(s);
                previewEngine_.setStep(lane, i, s);
            }
    }
    layoutCells();
    setDirty(true);
}

// Other threads' changes arrive here through the view's gate, on its own thread.
void CChopstepDisplay::parameterChanged(Halyard::IPluginParameter* parameter) {
    // The cast relies on the constructor registering the view with ParameterProperty objects only.
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (p && isListenedRow(p->parameterCode)) applyParameter(p->parameterCode, p->getValue());
}

void CChopstepDisplay::valueChanged(Velum::CControl* control) {
    Halyard::ParameterProperty* p = control ? control->getParameter() : nullptr;
    if (!p) return;
    // Lane 1 is copied when stereo is chosen and the last mode applied differed from the one
    // before. If stereo was already applied, applyParameter below makes both modes equal, so a
    // repeated stereo message does not overwrite lane 2 again.
    if (p->parameterCode == kMode && p->getIntValue() == kModeStereo && mode_ != previousMode_) {
        copyLane1OverLane2();
        // Laying out first clears ties into silent steps before the cells are committed.
        layoutCells();
        commitCells();
    }
    if (isListenedRow(p->parameterCode)) applyParameter(p->parameterCode, p->getValue());
}

void CChopstepDisplay::copyLane1OverLane2() {
    for (int32_t i = 0; i < kMaxSteps; ++i) cells_[kMaxSteps + i].setStep(cells_[i].step());
}

void CChopstepDisplay::applyParameter(int32_t code, float value) {
    const int32_t whole = Halyard::roundedIntOf(value);
    switch (code) {
    case kSpeed:
        speedIndex_ = std::clamp<int32_t>(whole, 0, kSpeedCount - 1);
        previewEngine_.setSpeed(speedIndex_);
        break;
    case kLength:
        stepCount_ = std::clamp<int32_t>(whole, 1, kMaxSteps);
        previewEngine_.stepCount = stepCount_;
        break;
    case kShuffle:
        shuffleAmount_ = 0.5f * value;
        previewEngine_.setShuffle(shuffleAmount_);
        break;
    case kMode:
        // Recorded even when the mode stays the same, which is what makes mode_ and previousMode_
        // equal after a repeat.
        previousMode_ = mode_;
        mode_ = whole == kModeStereo ? kModeStereo : kModeMono;
        previewEngine_.mode = mode_;
        break;
    case kGate:
        gateFraction_ = 0.5f + 0.5f * value;
        previewEngine_.updateGate(gateFraction_);
        break;
    case kDecay:
        decay_ = value;
        previewEngine_.decay = value;
        break;
    case kContour:
        contour_ = value;
        previewEngine_.setContour(value);
        break;
    default: return;
    }
    layoutCells();
    setDirty(true);
}

void CChopstepDisplay::applyPending() {
    if (pendingReload_.exchange(false, std::memory_order_acq_rel)) reloadPattern();
}

void CChopstepDisplay::updatePlayPosition() {
    // While the engine was last seen as not running, the stored position keeps its old values and
    // no redraw is asked for.
    if (!active_ || !sourceEngine_) return;
    bool playing = false;
    int32_t step = 0;
    float phase = 0.0f;
    sourceEngine_->getPlayPosition(playing, step, phase);
    playing_.store(playing, std::memory_order_relaxed);
    playStep_.store(step, std::memory_order_relaxed);
    playPhase_.store(phase, std::memory_order_relaxed);
    setDirty(true);
}

void CChopstepDisplay::idle() { applyPending(); }

// Layout.

double CChopstepDisplay::laneTop(int32_t lane) const {
    const double h = innerRect_.getHeight();
    // Stereo lanes are one pixel apart: with top 10 and height 201, lane 1 covers 10 .. 110 and
    // lane 2 starts at 111. In mono both lanes report the full height.
    return lane == kLane2 && mode_ != kModeMono ? innerRect_.top + 1.0 + (h - 1.0) / 2.0 : innerRect_.top;
}

double CChopstepDisplay::laneBottom(int32_t lane) const {
    if (mode_ == kModeMono) return innerRect_.bottom;
    return laneTop(lane) + (innerRect_.getHeight() - 1.0) / 2.0;
}

CRect CChopstepDisplay::arrowRectFor(const StepCell& c, const CRect& column) const {
    // Lane 1's arrows sit above the lanes in stereo; lane 2's, and those in mono, sit below.
    const bool above = laneOf(c) == kLane1 && mode_ != kModeMono;
    const double top = above ? innerRect_.top - 10 : innerRect_.bottom + 2;
    return CRect(column.right - 11, top, column.right - 1, top + 8);
}

void CChopstepDisplay::layoutCells() {
    const float innerWidth = float(innerRect_.getWidth());
    const float innerHeight = float(innerRect_.getHeight());
    // Columns have one-pixel gaps: 32 steps in a width of 351 give (351 - 31) / 32 = 10, hence a
    // pitch of 11.
    columnWidth_ = (innerWidth - float(stepCount_ - 1)) / float(stepCount_);
    pitch_ = columnWidth_ + 1.0f;
    rowHeight_ = std::max(1.0f, mode_ == kModeMono ? innerHeight : 0.5f * innerHeight - 2.0f);
    // Every cell is reset, including those past the step count and an unused lane 2, so no old
    // arrow, handle or run mark survives. layoutLane depends on this, as it skips silent cells.
    // The tie clearing changes the stored link itself, not just its display.
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t k = 0; k < kMaxSteps; ++k) {
            StepCell& c = cells_[lane * kMaxSteps + k];
            c.index = lane * kMaxSteps + k;
            c.runHead = &c;
            c.arrowRect = CRect();
            c.handleRect = CRect();
            c.startsRun = 0;
            c.hasLinkArrow = 0;
            // The last step in use has no next cell, so a run ends with the pattern even if that
            // step is linked.
            c.next = k + 1 < stepCount_ ? &cells_[c.index + 1] : nullptr;
            // A tie into a silent step is no tie.
            if (k + 1 < kMaxSteps && c.link && !cells_[c.index + 1].on) c.link = 0;
        }
    layoutLane(kLane1, laneTop(kLane1), laneBottom(kLane1));
    if (mode_ != kModeMono) layoutLane(kLane2, laneTop(kLane2), laneBottom(kLane2));
}

void CChopstepDisplay::layoutLane(int32_t lane, double top, double bottom) {
    CRect column(innerRect_.left, top, innerRect_.left + columnWidth_, bottom);
    StepCell* lanes = &cells_[lane * kMaxSteps];
    // The inner loop also advances k and column, so the outer loop resumes after the whole run.
    for (int32_t k = 0; k < stepCount_; ++k, column.offset(pitch_, 0)) {
        StepCell& r = lanes[k];
        if (!r.on) continue;
        double left = column.left;
        // Shuffle delays a run's start only, never a step that is tied to the one before. With
        // amount 0.5 and a column of 10, the bar starts 3.75 pixels late at kSpeed1_32 and 1.875
        // at other speeds.
        if (isShuffledStep(k, speedIndex_) && k > 0 && (!lanes[k - 1].on || !lanes[k - 1].link))
            left += shuffleAmount_ * columnWidth_ * (speedIndex_ == kSpeed1_32 ? 0.75f : 0.375f);
        double right = column.right;
        StepCell* c = &r;
        // Each linked cell passed here takes the head's level and gets an arrow for undoing its
        // link.
        while (c->link && c->next && c->next->on) {
            c->runHead = &r;
            c->chainLevel = r.level;
            c->hasLinkArrow = 1;
            c->arrowRect = arrowRectFor(*c, column);
            c = c->next;
            ++k;
            column.offset(pitch_, 0);
            right += pitch_;
        }
        StepCell& p = *c;
        p.runHead = &r;
        p.chainLevel = r.level;
        // Must come before the next line: in a run of one step p and r are the same cell, and the
        // reverse order would erase its start mark.
        p.startsRun = 0;
        r.startsRun = 1;
        // The gate shortens just the end of the run. A fraction of 0.5 takes a quarter of a column
        // off, 1 takes nothing.
        right -= (1.0f - gateFraction_) * columnWidth_ * 0.5f;
        // Level 1 reaches the lane top, and level 0 still leaves a bar 2 pixels high. With top 10
        // and bottom 110, level 0.5 gives 59.
        const double barTop = top + (bottom - 2.0 - top) * (1.0 - double(r.level));
        r.barRect = CRect(left, barTop, right, bottom);
        r.handleRect = CRect(std::min(left, right), barTop - 1, std::max(left, right), barTop + 3);
        r.runRect = CRect(left, top, right, bottom);
        // The run's last cell shows an arrow only when the following step is on, so that the two
        // can be joined.
        p.hasLinkArrow = p.next && p.next->on ? 1 : 0;
        p.arrowRect = p.hasLinkArrow ? arrowRectFor(p, column) : CRect();
    }
}

// Drawing.

void CChopstepDisplay::draw(CDrawContext* context) {
    // A waiting reload has to finish first, because it replaces the rectangles used below.
    applyPending();
    // Read once per drawing, so both lanes mark the same column even if the audio thread moves on
    // meanwhile.
    drawnStep_ = playStep_.load(std::memory_order_relaxed);
    drawnPhase_ = playPhase_.load(std::memory_order_relaxed);
    curveAlpha_ = 0;
    curvePoints_ = 0;
    if (!context) return;
    const bool dimmed = !active_;
    if (dimmed) context->setGlobalAlpha(kInactiveAlpha);
    drawLane(context, kLane1);
    if (mode_ != kModeMono) drawLane(context, kLane2);
    // At decay 0 and contour 1 the curve's fade would be zero, so the engine run is skipped.
    if (decay_ != 0.0f || contour_ != 1.0f) drawGateCurve(context);
    if (dragMode_ == kHitLine) {
        context->setLineWidth(2.0);
        context->setFrameColor(kAmber);
        context->drawLine(anchorPoint_.x, anchorPoint_.y, lineEnd_.x, lineEnd_.y);
    }
    // Put back so that the dimming does not carry over to whatever the context draws next.
    if (dimmed) context->setGlobalAlpha(1.0f);
    setDirty(false);
}

void CChopstepDisplay::drawLane(CDrawContext* context, int32_t lane) {
    // Painted before the cells, so the column shading lies under the bars.
    drawLaneBackground(context, lane);
    for (int32_t k = 0; k < stepCount_; ++k) {
        StepCell& c = cells_[lane * kMaxSteps + k];
        if (c.startsRun || c.hasLinkArrow) drawCell(context, c);
    }
}

void CChopstepDisplay::drawLaneBackground(CDrawContext* context, int32_t lane) {
    const double top = laneTop(lane), bottom = laneBottom(lane);
    // Brighter columns mark every third step for the speeds from kSpeed1_1 to kSpeed1_4T and every
    // fourth for the rest.
    const int32_t group = speedIndex_ >= kSpeed1_1 && speedIndex_ <= kSpeed1_4T ? 3 : 4;
    const bool playing = playing_.load(std::memory_order_relaxed);
    uint8_t alpha = kGroupStartAlpha;
    for (int32_t k = 0; k < stepCount_; ++k) {
        const StepCell& c = cells_[lane * kMaxSteps + k];
        const double left = innerRect_.left + k * double(pitch_);
        const CRect column(left, top, left + columnWidth_, bottom);
        // A column inside a run repeats the alpha of the run's first column.
        if (!c.on || c.runHead == &c) alpha = k % group == 0 ? kGroupStartAlpha : kColumnColour.alpha;
        context->setFillColor(withAlpha(kColumnColour, alpha));
        context->drawRoundRect(column, 2.0f, Velum::kDrawFilled);
        // A second wash over the full lane height shows the run's true extent, with the shuffled
        // start and the gated end.
        if (c.startsRun) {
            context->setFillColor(kColumnColour);
            context->drawRoundRect(CRect(c.barRect.left, top, c.barRect.right, bottom), 2.0f, Velum::kDrawFilled);
        }
        if (playing && k == drawnStep_) {
            context->setFillColor(kPlayColour);
            context->drawRoundRect(column, 2.0f, Velum::kDrawFilled);
        }
    }
}

void CChopstepDisplay::drawCell(CDrawContext* context, StepCell& c) {
    if (c.startsRun) {
        // Lane 2 starts at index 128, a multiple of 4, so both lanes emphasise the same steps.
        const uint8_t a = c.index % 4 == 0 ? 200 : 120;
        // The gradient goes straight to the canvas, so the context's offset is added by hand. It
        // spans the height of the whole view, so a bar's colours depend on where it lies and not
        // on its own height.
        const double top = laneTop(laneOf(c)) + context->offset.y;
        const double x = c.barRect.left + context->offset.x;
        if (CAggCanvas* canvas = context->getCanvas())
            canvas->setFillLinearGradient(x, top, x, top + size_.getHeight(), packed(withAlpha(kBarTopColour, a)),
                                          packed(withAlpha(kBarBottomColour, a)), 1.0);
        context->setFrameColor(withAlpha(kBarOutlineColour, a));
        context->setLineWidth(1.4);
        context->drawRoundRect(c.barRect, 2.0f, 3);
        if (&c == hoverCell_ && hoverPart_ == kHitHandle) {
            const CColor amber = opaqueAmber();
            context->setFillColor(amber);
            context->drawRoundRect(c.handleRect, 2.0f, Velum::kDrawFilled);
            context->setDrawMode(4);
            context->setLineWidth(0.2);
            context->setFrameColor(amber);
            // Centres the guide line on a pixel row, for example 60.4 becomes 60.5.
            const double y = std::floor(c.handleRect.getCenter().y) + 0.5;
            context->drawLine(innerRect_.left + 1, y, innerRect_.right - 1, y);
            context->setDrawMode(0);
        }
    }
    // Set again because the hover guide above may have left the width at 0.2.
    context->setLineWidth(1.4);
    if (!c.hasLinkArrow) return;
    // The arrow shows the current state: a linked step's points left and is filled, an unlinked
    // one's points right and is outlined. Hovering fills either and turns it red where a link
    // exists, green where none does.
    const bool linked = c.link != 0;
    const bool hovered = &c == hoverCell_ && hoverPart_ == kHitLink;
    const CColor colour = hovered ? (linked ? kLinkedHoverColour : kUnlinkedHoverColour) : kArrowColour;
    context->setFillColor(colour);
    context->setFrameColor(colour);
    const int32_t style = hovered || linked ? Velum::kDrawFilledAndStroked : Velum::kDrawStroked;
    drawLinkArrow(context, c.arrowRect, style, !linked);
}

void CChopstepDisplay::drawLinkArrow(CDrawContext* context, const CRect& rect, int32_t style, bool pointsRight) {
    // Corner points as fractions of the rectangle. In a 10 by 8 rectangle at (20, 0) the tip (1,
    // 0.5) lands on (30, 4).
    static const float kRight[7][2] = {{0, 0.3f}, {0.5f, 0.3f}, {0.5f, 0}, {1, 0.5f},
                                       {0.5f, 1}, {0.5f, 0.7f}, {0, 0.7f}};
    static const float kLeft[7][2] = {{1, 0.3f}, {0.5f, 0.3f}, {0.5f, 0}, {0, 0.5f},
                                      {0.5f, 1}, {0.5f, 0.7f}, {1, 0.7f}};
    const float(*unit)[2] = pointsRight ? kRight : kLeft;
    const float l = float(rect.left), t = float(rect.top), w = float(rect.getWidth()), h = float(rect.getHeight());
    CPoint points[7];
    for (int i = 0; i < 7; ++i) points[i] = CPoint(l + unit[i][0] * w, t + unit[i][1] * h);
    context->drawPolygon(points, 7, style, true, false);
}

void CChopstepDisplay::drawGateCurve(CDrawContext* context) {
    CAggCanvas* canvas = context->getCanvas();
    CGateEngine& e = previewEngine_;
    const double innerWidth = innerRect_.getWidth();
    // The engine is started and primed afresh for each drawing, so the curve does not continue
    // from where the last one stopped.
    e.setRunning(true);
    e.primeLevels();
    e.setRestartDelay(0);
    // A provisional rate, used to measure the step length in samples. With width 400, 32 steps and
    // a length of 25, a cycle takes 800 samples, so the final rate becomes 400 * 500 / 800 = 250.
    e.setSampleRate(float(innerWidth));
    const double s = e.getStepLength();
    // One cycle of the pattern now lasts 500 samples.
    e.setSampleRate(float(innerWidth * 500.0 / (double(stepCount_) * s)));

    // The curve fades in as decay rises or contour falls: decay 0.05 with contour 1 gives 0.5 and
    // an alpha of 50, while decay 0.1 or contour 0.8 alone gives the full 100.
    const float fade = std::clamp(
        std::clamp(10.0f * decay_, 0.0f, 1.0f) + std::clamp(5.0f * (1.0f - contour_), 0.0f, 1.0f), 0.0f, 1.0f);
    curveAlpha_ = int32_t(100.0f * fade);
    context->setLineWidth(2.0);
    context->setFrameColor(withAlpha(opaqueAmber(), uint8_t(curveAlpha_)));

    bool pastFirst = false;
    int32_t count = 0;
    // Stops when the step returns to 0 after having left it, which is one full cycle. If the step
    // never leaves 0, the loop runs to kCurveSamples, which stays below the arrays' capacity.
    for (int32_t i = 0; i < kCurveSamples; ++i) {
        float left = 1.0f, right = 1.0f;
        // With an input of 1 the output is the gate's gain itself.
        e.process(&left, &right, 1);
        bool active = false;
        int32_t step = 0;
        float phase = 0.0f;
        e.getPlayPosition(active, step, phase);
        if (step > 0)
            pastFirst = true;
        else if (pastFirst)
            break;
        // Step 3 at phase 0.5, with 32 steps over 320 pixels, lies 35 pixels from the left edge.
        const double x = innerRect_.left + (phase + step) * innerWidth / stepCount_;
        // Gain 1 lies at the top of the row and gain 0 one row height lower; the right channel's
        // curve is moved down into lane 2.
        curveLeft_[i] = CPoint(x, innerRect_.top + rowHeight_ - left * rowHeight_);
        curveRight_[i] = CPoint(x, 1 + innerRect_.top + 2 * rowHeight_ - right * rowHeight_);
        count = i + 1;
    }
    curvePoints_ = count;
    if (!canvas || count == 0) return;
    context->setDrawMode(4);
    // The polylines bypass the context, so the canvas is shifted by its offset and shifted back
    // afterwards, or later drawing would be displaced.
    canvas->translate(context->offset.x, context->offset.y);
    canvas->drawPolyline(curveLeft_.get(), unsigned(count));
    if (mode_ != kModeMono) canvas->drawPolyline(curveRight_.get(), unsigned(count));
    canvas->translate(-context->offset.x, -context->offset.y);
    context->setDrawMode(0);
}

}  // namespace Chopstep
