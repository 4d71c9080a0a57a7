/*
 * Lays out the two curve editors with their dials, buttons and scope, and keeps them in step with
 * the effect. Button clicks arrive in valueChanged, which calls the effect's curve operations and
 * then refreshes both editors, while parameter changes arrive in parameterChanged and update
 * smoothing, noise floor or scope zoom. Each placed view is recorded under an id, from which
 * addAnimations builds its move between the separate and the linked arrangement. For smoothing and
 * noise floor, an atomic pointer names the parameter that the negative editor follows, and the
 * link buttons redirect it.
 */
#include "effects/curvebend/CFXCurvebendDisplay.h"

#include <cmath>

#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CFXCurvebendEnvelope.h"
#include "effects/curvebend/CFXCurvebendScopeDisplay.h"
#include "effects/curvebend/CurvebendWidgets.h"

namespace Velum {

namespace {
// Entry i fills parameters_[i], so this order has to match the Listened values used to look the
// parameters up.
constexpr int32_t kEffectRows[CFXCurvebendDisplay::kListenedCount] = {
    Curvebend::kSmoothPositive, Curvebend::kSmoothNegative, Curvebend::kLinkCurves,
    Curvebend::kNoisePositive,  Curvebend::kNoiseNegative,  Curvebend::kScalePositive,
    Curvebend::kScaleNegative,  Curvebend::kSmoothLink,     Curvebend::kNoiseLink};

// These ids serve twice: as the button's control tag, on which valueChanged switches, and as the
// key of its animation.
constexpr int32_t kResetPositive = animationId("RESP");
constexpr int32_t kResetNegative = animationId("RESN");
constexpr int32_t kInvertPositive = animationId("INVP");
constexpr int32_t kInvertNegative = animationId("INVN");
constexpr int32_t kCopyToNegative = animationId("CPYP");
constexpr int32_t kCopyToPositive = animationId("CPYN");
constexpr int32_t kLink = animationId("LINK");
constexpr int32_t kSmoothLinkButton = animationId("SMLK");
constexpr int32_t kNoiseLinkButton = animationId("NFLK");

constexpr CColor kZoomCaptionColor(161, 163, 193, 200);

// An amplitude of 1 gives 0 dB and 0.001 gives -60 dB; 0 gives minus infinity.
float decibelsOf(Halyard::ParameterProperty* p) { return 20.0f * std::log10(p->getValue()); }

// How one view moves into the linked arrangement.
struct Move {
    int32_t id;
    // Also decides which values of layout B are changed: a width, for example, is used only where
    // kAnimWidth is set.
    int32_t kinds;
    double dx, dy;   // in units of S, W and pixels, see offsetOf
    int32_t dxBase;  // 0: pixels only, 1: S +, 2: W +
    float widthB;    // < 0: computed (the positive editor)
    // Null keeps the caption the view has in layout A.
    const char* textB;
};
// For views that leave in the linked arrangement: they slide, fade to alpha 0 and end up disabled.
constexpr int32_t kFade = kAnimPosition | kAnimAlpha | kAnimEnabled;
// Ids are matched against the views buildLayout has placed, and a row without such a view is
// skipped. Both the position and the size in layout B are worked out from the unlinked layout, so
// moving a view there moves its linked place too.
constexpr Move kMoves[] = {
    {animationId("DSPP"), kAnimWidth, 0, 0, 0, -1.0f, nullptr},
    {animationId("DSPN"), kFade, 0, 0, 1, 0, nullptr},
    {kResetPositive, kAnimPosition | kAnimWidth, 84, 0, 0, 69.0f, nullptr},
    {kResetNegative, kFade, 0, 0, 1, 0, nullptr},
    {animationId("PGDI"), kAnimPosition, 8, 0, 2, 0, nullptr},
    {animationId("PGDL"), kAnimPosition, 8, 0, 2, 0, nullptr},
    {kLink, kAnimPosition | kAnimWidth | kAnimText, 0, 0, 1, 59.0f, "Pos + Neg"},
    {animationId("SMOP"), kAnimPosition, 1, 0, 1, 0, nullptr},
    {animationId("SMON"), kFade, 1, 0, 1, 0, nullptr},
    {animationId("SMOL"), kAnimPosition, -3, 5, 1, 0, nullptr},
    {kSmoothLinkButton, kFade, 0, 0, 2, 0, nullptr},
    {kInvertPositive, kAnimPosition | kAnimWidth, 0, 0, 1, 59.0f, nullptr},
    {kInvertNegative, kFade, 0, 0, 1, 0, nullptr},
    {animationId("CPYL"), kAnimPosition | kAnimAlpha, 0, 0, 1, 0, nullptr},
    {kCopyToNegative, kFade, 0, 0, 1, 0, nullptr},
    {kCopyToPositive, kFade, 0, 0, 1, 0, nullptr},
    {animationId("NFRP"), kAnimPosition, 22, -14, 1, 0, nullptr},
    {animationId("NFRN"), kFade, 0, 0, 1, 0, nullptr},
    {animationId("NFRL"), kAnimPosition, -12, 5, 1, 0, nullptr},
    {kNoiseLinkButton, kFade, 0, 0, 1, 0, nullptr},
    {animationId("ZOOM"), kAnimPosition, -8, 0, 1, 0, nullptr},
};
}  // namespace

// The steps build on each other: the widgets bind to the parameters fetched first, the animations
// read the views' laid-out rectangles, and the link calls at the end need the dials and both
// editors.
CFXCurvebendDisplay::CFXCurvebendDisplay(const CRect& size, Curvebend::CFXCurvebend* effect, CFrame* frame)
    : CViewContainer(size, frame), effect_(effect), animator_(2.0f, this) {
    setTransparency(true);
    zoom_.setId("ZOOM");
    zoom_.setName("Zoom Scope");
    zoom_.setSkew(-10.0f);
    zoom_.setValue(0.65f);
    if (effect_) {
        for (int32_t i = 0; i < kListenedCount; ++i) {
            // The result may be null, so every later use of a listened parameter checks for it.
            parameters_[i] = effect_->getParameter(kEffectRows[i]);
            if (parameters_[i]) parameters_[i]->addListener(this, true);
        }
    }
    buildLayout();
    addAnimations();
    zoom_.addListener(this, true);
    // The dials follow the links as the effect has them now.
    applyNoiseLink();
    applySmoothLink();
}

CFXCurvebendDisplay::~CFXCurvebendDisplay() {
    // The parameters belong to the effect and not to this view, so they must not keep it as a
    // listener.
    for (Halyard::ParameterProperty* p : parameters_)
        if (p) p->removeListener(this);
    zoom_.removeListener(this);
    // The zoom dial listens to a member: the children go first.
    removeAll(true);
}

void CFXCurvebendDisplay::buildLayout() {
    // View and target are the same widget seen through two base classes: one for the layout, one
    // for the animator.
    auto place = [this](int32_t id, CView* view, CAnimationObject* target) {
        addView(view);
        // placed_ needs room for every view placed below, 21 at present; a further one needs a
        // free slot as well as a row in kMoves if it is to move.
        placed_[placedCount_++] = Placed{id, view, target};
    };
    auto button = [&](int32_t id, const char* caption, Listened row, bool momentary, double x, double y, double w,
                      double h, const char* readout, bool mini) {
        CFXCurvebendButtonInfo info;
        info.rect = CRect(x, y, x + w, y + h);
        info.caption = caption;
        info.tag = id;
        // kListenedCount stands for no parameter. Such buttons only trigger an action, through
        // their tag in valueChanged.
        info.parameter = row == kListenedCount ? nullptr : listened(row);
        info.momentary = momentary;
        info.listener = this;
        info.readout = readout ? readout : "";
        CFXCurvebendButton* b = mini ? new CFXCurvebendMiniButton(info) : new CFXCurvebendButton(info);
        place(id, b, b);
    };
    auto label = [&](int32_t id, const char* caption, double x, double y) {
        auto* l = new CFXCurvebendLabel(CRect(x, y, x + 68.0, y + 15.0), caption);
        place(id, l, l);
    };
    auto dial = [&](int32_t id, Halyard::ParameterProperty* p, double x, double y) {
        auto* d = new CFXCurvebendDial(CRect(x, y, x + 20.0, y + 20.0), p);
        place(id, d, d);
        return d;
    };
    // Index 0 is the positive curve and 1 the negative, the same numbers the effect's curve
    // operations take.
    libFX::CFixedTimeNPoint* curves[2] = {effect_ ? effect_->getCurve(0) : nullptr,
                                          effect_ ? effect_->getCurve(1) : nullptr};
    positive_ = new CFXCurvebendEnvelopeDisplay(CRect(4, 18, 169, 179), effect_, curves[0], 0);
    place(animationId("DSPP"), positive_, positive_);
    negative_ = new CFXCurvebendEnvelopeDisplay(CRect(250, 18, 415, 179), effect_, curves[1], 1);
    place(animationId("DSPN"), negative_, negative_);
    button(kResetPositive, "Reset", kListenedCount, true, 67, 4, 49, 15, "Reset Positive Shape", false);
    button(kResetNegative, "Reset", kListenedCount, true, 304, 4, 49, 15, "Reset Negative Shape", false);
    label(animationId("PGDL"), "Post Gain", 176, 20);
    dial(animationId("PGDI"), effect_ ? effect_->getParameter(Curvebend::kPostGain) : nullptr, 201, 4);
    button(kLink, "<- Pos   Neg ->", kLinkCurves, false, 168, 46, 84, 15, nullptr, false);
    label(animationId("SMOL"), "Smooth", 175, 63);
    dial(animationId("SMOP"), listened(kSmoothPositive), 166, 66);
    smoothNegative_ = dial(animationId("SMON"), listened(kSmoothNegative), 232, 66);
    button(kSmoothLinkButton, "Link", kSmoothLink, false, 193, 75, 34, 11, nullptr, true);
    button(kInvertPositive, "Invert", kListenedCount, true, 168, 90, 40, 15, "Invert Positive Shape", false);
    button(kInvertNegative, "Invert", kListenedCount, true, 212, 90, 40, 15, "Invert Negative Shape", false);
    label(animationId("CPYL"), "Copy", 176, 111);
    button(kCopyToNegative, ">>", kListenedCount, true, 168, 111, 25, 15, "Copy Shape To Negative", false);
    button(kCopyToPositive, "<<", kListenedCount, true, 227, 111, 25, 15, "Copy Shape To Positive", false);
    label(animationId("NFRL"), "Noisefloor", 175, 128);
    dial(animationId("NFRP"), listened(kNoisePositive), 166, 131);
    noiseNegative_ = dial(animationId("NFRN"), listened(kNoiseNegative), 232, 131);
    button(kNoiseLinkButton, "Link", kNoiseLink, false, 193, 140, 34, 11, nullptr, true);

    Velum_MiniDial::CInfo info;
    info.rect = info.size = CRect(188, 164, 238, 184);
    // The zoom is a member of this display and not an effect parameter, so it lasts only as long
    // as the display.
    info.parameter = &zoom_;
    info.flags = kMiniDialLabel | kMiniDialLabelLeft;
    info.textSize = 10.0;
    info.box = CRect(0, 0, 12, 12);
    info.boxOffsetX = 30.0;
    info.boxOffsetY = 4.0;
    info.quantise = false;
    info.steps = 5;
    info.detent = false;
    info.detentValue = 0.5f;
    info.detentWidth = 0.1f;
    info.textColor = kZoomCaptionColor;
    info.label = "Zoom";
    auto* zoomDial = new CFXCurvebendMiniDial(info);
    place(animationId("ZOOM"), zoomDial, zoomDial);

    scope_ = new CFXCurvebendScopeDisplay(CRect(18, 182, 402, 267), effect_ ? &effect_->scope() : nullptr);
    // Added without place, so the scope has no id and stays where it is in both arrangements.
    addView(scope_);
    // Until the links are applied, the negative editor follows its own parameters.
    negativeSmoothSource_.store(listened(kSmoothNegative), std::memory_order_release);
    negativeNoiseSource_.store(listened(kNoiseNegative), std::memory_order_release);
}

void CFXCurvebendDisplay::addAnimations() {
    const double w = positive_->getViewSize().getWidth();
    // The distance from the positive editor's left edge to the negative one's place, less the
    // gap's excess, is replaced by the growth in width: with w 165, the linked editor is 20 + 330
    // = 350 wide, so s is 350 - 165 = 185.
    const double s = (20.0 + 2.0 * w) - w;
    for (const Move& m : kMoves) {
        const Placed* p = nullptr;
        for (int32_t i = 0; i < placedCount_; ++i)
            if (placed_[i].id == m.id) p = &placed_[i];
        if (!p) continue;
        // All moves share one duration and no delay, so they start and end together.
        AnimationRecord* r = animator_.addAnimation(p->target, m.id, kRunMs, kRunCurve, 0.0f, true);
        if (!r) continue;
        const CRect& v = p->view->getViewSize();
        r->kinds = m.kinds;
        // Taken from the views as they stand, so this has to run before anything has been
        // animated.
        r->stateA = AnimationState{v.left, v.top, float(v.getWidth()), float(v.getHeight()), 1.0f, true, {}};
        // Only buttons have a caption to restore when the text animation runs back to layout A.
        if (auto* b = dynamic_cast<CFXCurvebendButton*>(p->view)) r->stateA.setText(b->getCaption());
        // Starting from a copy means that whatever a row does not change stays equal in both
        // layouts.
        r->stateB = r->stateA;
        const double base = m.dxBase == 1 ? s : (m.dxBase == 2 ? w : 0.0);
        // The link button, for example, goes from x 168 to 168 + 185 + 0 = 353, and the post gain
        // dial, which uses W, from 201 to 201 + 165 + 8 = 374.
        r->stateB.x = v.left + base + m.dx;
        r->stateB.y = v.top + m.dy;
        if (m.kinds & kAnimWidth) r->stateB.width = m.widthB < 0.0f ? float(20.0 + 2.0 * w) : m.widthB;
        if (m.kinds & kAnimAlpha) r->stateB.alpha = 0.0f;
        if (m.kinds & kAnimEnabled) r->stateB.enabled = false;
        if (m.textB) r->stateB.setText(m.textB);
    }
}

CView* CFXCurvebendDisplay::findById(int32_t id) const {
    for (int32_t i = 0; i < placedCount_; ++i)
        if (placed_[i].id == id) return placed_[i].view;
    return nullptr;
}

void CFXCurvebendDisplay::invalidateScope() {
    if (scope_) scope_->setDirty(true);
}

// The destination comes first. Nothing is copied unless both parameters exist.
void CFXCurvebendDisplay::setParameterValue(Listened to, Listened from) {
    if (listened(to) && listened(from)) listened(to)->setValue(listened(from)->getValue());
}

void CFXCurvebendDisplay::valueChanged(CControl* control) {
    if (!control) return;
    const int32_t tag = control->getTag();
    switch (tag) {
    case kResetPositive:
    case kResetNegative:
        if (effect_) effect_->resetCurve(tag == kResetPositive ? 0 : 1);
        followUp();
        break;
    case kInvertPositive:
    case kInvertNegative:
        if (effect_) effect_->invertCurve(tag == kInvertPositive ? 0 : 1);
        followUp();
        break;
    case kCopyToNegative:
        // Smoothing and noise floor go along with the shape. followUp comes last, so the editors
        // read the finished state.
        setParameterValue(kSmoothNegative, kSmoothPositive);
        setParameterValue(kNoiseNegative, kNoisePositive);
        if (effect_) effect_->copyCurve(0);
        followUp();
        break;
    case kCopyToPositive:
        setParameterValue(kSmoothPositive, kSmoothNegative);
        setParameterValue(kNoisePositive, kNoiseNegative);
        if (effect_) effect_->copyCurve(1);
        followUp();
        break;
    // Each start runs toward the arrangement not shown last, so the click itself carries no
    // direction.
    case kLink: animator_.start(); break;
    case kNoiseLinkButton: applyNoiseLink(); break;
    case kSmoothLinkButton: applySmoothLink(); break;
    default: break;
    }
}

void CFXCurvebendDisplay::applyLink(Listened link, Listened positive, Listened negative, CFXCurvebendDial* dial,
                                    std::atomic<Halyard::ParameterProperty*>& source) {
    // While linked, the negative dial is bound to the positive parameter, so turning it changes
    // the positive value. The negative parameter keeps its own value and returns when the link is
    // released.
    Halyard::ParameterProperty* bound =
        listened(link) && listened(link)->getValue() > 0.5f ? listened(positive) : listened(negative);
    if (dial && bound) dial->setParameter(bound);
    // Stored before the call below, because parameterChanged reads the source to update the
    // negative editor. Passing the positive parameter is enough, as its branch refreshes both
    // editors.
    source.store(bound, std::memory_order_release);
    parameterChanged(listened(positive));
}

void CFXCurvebendDisplay::applyNoiseLink() {
    applyLink(kNoiseLink, kNoisePositive, kNoiseNegative, noiseNegative_, negativeNoiseSource_);
}

void CFXCurvebendDisplay::applySmoothLink() {
    applyLink(kSmoothLink, kSmoothPositive, kSmoothNegative, smoothNegative_, negativeSmoothSource_);
}

// The points are read again from the curves, then the link calls send smoothing and noise floor to
// both editors.
void CFXCurvebendDisplay::followUp() {
    positive_->rebuildPoints();
    negative_->rebuildPoints();
    applyNoiseLink();
    applySmoothLink();
}

void CFXCurvebendDisplay::refreshCurves() {
    if (!positive_ || !negative_) return;
    followUp();
}

void CFXCurvebendDisplay::setLinked(bool linked) {
    // Jumping also sets the direction of the next run, so a later click on the link button leads
    // away from the arrangement set here.
    animator_.jumpTo(linked);
    setDirty(true);
}

void CFXCurvebendDisplay::parameterChanged(Halyard::IPluginParameter* changed) {
    // Parameters are listened to before the editors are built, so a change may have nothing to
    // update yet.
    if (!positive_ || !negative_ || !changed) return;
    if (changed == static_cast<Halyard::IPluginParameter*>(&zoom_)) {
        if (scope_) scope_->setTimeWindow(scopeWindowOf(zoom_.getValue()));
        return;
    }
    // A missing parameter compares as null and cannot match, since changed is known not to be null
    // here.
    auto is = [&](Listened which) { return changed == static_cast<Halyard::IPluginParameter*>(listened(which)); };
    if (is(kSmoothPositive) || is(kSmoothNegative)) {
        // While linked, the source is the positive parameter, so a change to the negative one
        // leaves the negative editor showing the positive smoothing.
        Halyard::ParameterProperty* source = negativeSmoothSource_.load(std::memory_order_acquire);
        if (listened(kSmoothPositive)) positive_->setSmoothing(listened(kSmoothPositive)->getValue());
        if (source) negative_->setSmoothing(source->getValue());
    } else if (is(kNoisePositive) || is(kNoiseNegative)) {
        Halyard::ParameterProperty* source = negativeNoiseSource_.load(std::memory_order_acquire);
        // The editors take the noise floor in decibels, whereas the parameter holds an amplitude:
        // 0.01 arrives as -40.
        if (listened(kNoisePositive)) positive_->setNoiseFloor(decibelsOf(listened(kNoisePositive)));
        if (source) negative_->setNoiseFloor(decibelsOf(source));
    }
}

}  // namespace Velum
