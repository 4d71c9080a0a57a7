// Horizontal range control: two handles over a segmented lit strip, each bound to a parameter.
#pragma once
#include <cstdint>

#include "velum/CControl.h"

namespace Velum {

class CDualSlider : public CControl {
public:
    static constexpr int32_t kPairTextSize = 256;

    // One part of the lit strip: columns left..right inclusive of the fill area, at alpha.
    struct StripPart {
        int32_t left;
        int32_t right;
        int32_t alpha;
    };
    struct Strip {
        int32_t lowerSegment;  // u
        int32_t upperSegment;  // o
        StripPart parts[3];    // lower end, full segments, upper end
    };

    CDualSlider(const CRect& rect, const CRect& fillArea, const CRect& handleTrack, int32_t segmentWidth,
                int32_t leftMargin, int32_t rightMargin, ParameterProperty* a, ParameterProperty* b, CBitmap* fillImage,
                CBitmap* handleImage);
    CDualSlider(const CDualSlider& other);
    ~CDualSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CDualSlider"; }
    void updateReadout() override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The strip for the shown values a and b.
    Strip stripFor(float a, float b) const;

    float getShownA() const { return shownA_; }
    float getShownB() const { return shownB_; }
    int32_t getSegmentCount() const { return segmentCount_; }
    const CRect& getHandleRectA() const { return handleA_; }
    const CRect& getHandleRectB() const { return handleB_; }

private:
    CRect handleRectAt(float value) const;

    ParameterProperty* a_;
    ParameterProperty* b_;
    float shownA_ = 0.0f;
    float shownB_ = 1.0f;
    float targetA_ = 1.0f;
    float targetB_ = 1.0f;
    ParameterProperty* dragged_ = nullptr;
    CBitmap* handleImage_;
    CRect track_;
    CRect handleBox_;
    CRect handleA_;
    CRect handleB_;
    CBitmap* fillImage_;
    CRect fillArea_;
    int32_t segmentWidth_;
    int32_t leftMargin_;
    int32_t rightMargin_;
    int32_t segmentCount_ = 0;
    int32_t usableWidth_ = 0;
    CPoint downPoint_;
};

}  // namespace Velum
