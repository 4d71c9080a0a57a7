// The main view of the Curvebend editor: both curve editors, the scope and
// the controls around them. Button clicks become curve commands on the
// effect; linking the curves animates the layout between two editors and one.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/curvebend/CAnimator.h"
#include "halyard/ParameterProperty.h"
#include "velum/CControl.h"
#include "velum/CViewContainer.h"

namespace Curvebend {
class CFXCurvebend;
}

namespace Velum {

class CFXCurvebendButton;
class CFXCurvebendDial;
class CFXCurvebendEnvelopeDisplay;
class CFXCurvebendLabel;
class CFXCurvebendMiniDial;
class CFXCurvebendScopeDisplay;

class CFXCurvebendDisplay : public CViewContainer,
                            public CControlListener,
                            public Halyard::ParameterChangeListener,
                            public CAnimationClient {
public:
    static constexpr double kWidth = 420.0;
    static constexpr double kHeight = 268.0;
    static constexpr float kRunMs = 250.0f;
    static constexpr float kRunCurve = -1.5f;

    // The nine effect parameters the display follows, in listening order.
    enum Listened : int32_t {
        kSmoothPositive,
        kSmoothNegative,
        kLinkCurves,
        kNoisePositive,
        kNoiseNegative,
        kScalePositive,
        kScaleNegative,
        kSmoothLink,
        kNoiseLink,
        kListenedCount
    };

    // The scope window in ms of a zoom value.
    static float scopeWindowOf(float zoom) { return (1.0f - zoom) * 7450.0f + 50.0f; }

    CFXCurvebendDisplay(const CRect& size, Curvebend::CFXCurvebend* effect, CFrame* frame);
    ~CFXCurvebendDisplay() override;
    CFXCurvebendDisplay(const CFXCurvebendDisplay&) = delete;
    CFXCurvebendDisplay& operator=(const CFXCurvebendDisplay&) = delete;

    const char* getClassName() const override { return "CFXCurvebendDisplay"; }
    void valueChanged(CControl* control) override;
    // Any thread: stores values in the curve editors and marks them dirty.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    void animationTick(CAnimator*) override { setDirty(true); }
    void animationFinished(CAnimator*) override { setDirty(true); }

    // Any thread: the scope is drawn again at the next idle.
    void invalidateScope();
    // The curve editors read their models anew; the links are applied again.
    void refreshCurves();
    // The layout at once in the linked (true) or separate arrangement.
    void setLinked(bool linked);

    CAnimator& getAnimator() { return animator_; }
    Halyard::ParameterProperty& getZoom() { return zoom_; }
    CFXCurvebendEnvelopeDisplay* getCurveEditor(int32_t polarity) const { return polarity ? negative_ : positive_; }
    CFXCurvebendScopeDisplay* getScope() const { return scope_; }
    CFXCurvebendDial* getNegativeSmoothDial() const { return smoothNegative_; }
    CFXCurvebendDial* getNegativeNoiseDial() const { return noiseNegative_; }
    // The child whose animation or button carries this id; null for none.
    CView* findById(int32_t id) const;

private:
    Halyard::ParameterProperty* listened(Listened which) const { return parameters_[which]; }
    void buildLayout();
    void addAnimations();
    void followUp();
    void applyNoiseLink();
    void applySmoothLink();
    // The negative dial bound to the positive row while the link is on; the
    // curve editors take the values again.
    void applyLink(Listened link, Listened positive, Listened negative, CFXCurvebendDial* dial,
                   std::atomic<Halyard::ParameterProperty*>& source);
    void setParameterValue(Listened to, Listened from);

    Curvebend::CFXCurvebend* effect_;
    CAnimator animator_;
    Halyard::ParameterProperty* parameters_[kListenedCount] = {};
    Halyard::ParameterProperty zoom_;

    CFXCurvebendEnvelopeDisplay* positive_ = nullptr;
    CFXCurvebendEnvelopeDisplay* negative_ = nullptr;
    CFXCurvebendDial* smoothNegative_ = nullptr;
    CFXCurvebendDial* noiseNegative_ = nullptr;
    CFXCurvebendScopeDisplay* scope_ = nullptr;
    // What the negative dials are bound to, read by parameterChanged on any thread.
    std::atomic<Halyard::ParameterProperty*> negativeSmoothSource_{nullptr};
    std::atomic<Halyard::ParameterProperty*> negativeNoiseSource_{nullptr};

    struct Placed {
        int32_t id;
        CView* view;
        CAnimationObject* target;
    };
    Placed placed_[24] = {};
    int32_t placedCount_ = 0;
};

}  // namespace Velum
