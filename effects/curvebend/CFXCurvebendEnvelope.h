// The two curve editors: a breakpoint view over one transfer curve with
// decibel axes, the smoothed curve drawn over the points and a minimum point
// spacing, and its container that places it, feeds it smoothing and noise
// floor and reports every change of the points to the effect.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/curvebend/CAnimator.h"
#include "effects/curvebend/CFixedTimeNPoint.h"
#include "effects/curvebend/TransferCurve.h"
#include "velum/CViewContainer.h"
#include "velum/Velum_NPointEnvelopeDisplay.h"

namespace Curvebend {
class CFXCurvebend;
}

namespace Velum {

class CFXCurvebendEnvelope : public Velum_NPointEnvelopeDisplay {
public:
    static constexpr double kCurveLengthMs = 1000.0;
    static constexpr float kMinSpacingMs = 15.0f;
    static constexpr double kSegmentReach = 10.0;
    static constexpr int32_t kCurveSamples = 200;
    static constexpr int32_t kMaxLabels = 16;

    struct AxisLabel {
        float decibels;
        CRect box;
    };

    CFXCurvebendEnvelope(const CRect& size, libFX::CFixedTimeNPoint* model, int32_t labelSide);
    CFXCurvebendEnvelope(const CFXCurvebendEnvelope& other);

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void updateReadout() override;
    void updatePointPositions(int32_t flags) override;
    void drawBackground(CDrawContext* context, const CRect& rect) override;
    void drawCurve(CDrawContext* context, const CRect& rect) override;
    void updatePlayPosition() override {}
    void clampPointTime(CEnvelopePoint* point, float& time) override;
    float getFitMargin() const override { return 0.0f; }
    void addPointAt(const CPoint& where) override;
    bool allowsDragOffDelete(CEnvelopePoint* point) override;
    CEnvelopePoint* hitTestPoint(const CPoint& where, int32_t& part) override;
    const char* getClassName() const override { return "CFXCurvebendEnvelope"; }
    CView* newCopy() const override { return new CFXCurvebendEnvelope(*this); }

    // Any thread: stored and drawn at the next idle.
    void setSmoothing(float smoothing) { smoothing_.store(smoothing, std::memory_order_relaxed); }
    void setNoiseFloor(float decibels) { noiseFloor_.store(decibels, std::memory_order_relaxed); }
    float getSmoothing() const { return smoothing_.load(std::memory_order_relaxed); }
    float getNoiseFloor() const { return noiseFloor_.load(std::memory_order_relaxed); }

    // The decibel labels of the input axis (below the area) or of the level
    // axis (beside it); none at a 0 dB floor. Answers the count.
    int32_t axisLabels(bool levelAxis, AxisLabel* out, int32_t capacity) const;
    // The model point's entry is the curve's fixed end point.
    static bool isEndPoint(const CEnvelopePoint* point);

private:
    libFX::CFixedTimeNPoint* curve_;
    int32_t labelSide_;
    std::atomic<float> noiseFloor_{0.0f};
    std::atomic<float> smoothing_{0.0f};
    Core::Math::CBezierCurveLinFade evaluator_;
};

class CFXCurvebendEnvelopeDisplay : public CViewContainer, public CAnimationObject, public INPointChangeListener {
public:
    CFXCurvebendEnvelopeDisplay(const CRect& size, Curvebend::CFXCurvebend* effect, libFX::CFixedTimeNPoint* model,
                                int32_t polarity);

    void setViewSize(const CRect& rect, bool invalidate = true) override;
    const char* getClassName() const override { return "CFXCurvebendEnvelopeDisplay"; }

    void setSmoothing(float smoothing);
    // Rounded to whole decibels.
    void setNoiseFloor(float decibels);
    void rebuildPoints();

    void animSetPosition(const CPoint& p) override;
    void animSetWidth(float width) override;
    void animUpdate() override { setDirty(true); }

    void editBegan(Velum_NPointEnvelopeDisplay*) override {}
    void editEnded(Velum_NPointEnvelopeDisplay*) override {}
    void envelopeChanged(Velum_NPointEnvelopeDisplay*) override { pointsChanged(); }
    void pointRemoved(Velum_NPointEnvelopeDisplay*) override { pointsChanged(); }
    void pointAdded(Velum_NPointEnvelopeDisplay*, int32_t) override { pointsChanged(); }

    CFXCurvebendEnvelope* getPointEditor() const { return editor_; }
    const CRect& getCurveArea() const { return curveArea_; }
    int32_t getPolarity() const { return polarity_; }

private:
    void pointsChanged();
    void computeCurveArea();

    Curvebend::CFXCurvebend* effect_;
    int32_t polarity_;
    CFXCurvebendEnvelope* editor_ = nullptr;
    CRect curveArea_;
};

}  // namespace Velum
