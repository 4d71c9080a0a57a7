// The analyser that follows a split frequency: the spectrum below the split in one
// pair of colours, above it in another, with a vertical edge between them, and the
// analysed levels mapped through a soft curve.
#pragma once
#include <atomic>
#include <cstdint>

#include "effects/shared/CFFTRenderer.h"
#include "halyard/IPluginParameter.h"

namespace Halyard {
class ParameterProperty;
}

namespace Velum {

class CFXBlurwarpFFTRenderer : public CFFTRenderer, public Halyard::ParameterChangeListener {
public:
    enum : int32_t { kBelowSplit = 0, kAboveSplit = 1 };

    // Follows split when given; without one the split is the highest frequency.
    CFXBlurwarpFFTRenderer(int32_t lowestHz, int32_t highestHz, Halyard::ParameterProperty* split);
    ~CFXBlurwarpFFTRenderer() override;

    void setFillColors(const CColor& below, const CColor& above);
    void setLineColors(const CColor& below, const CColor& above);

    // The colour arguments are ignored: each segment has its own pair.
    void drawSpectrum(CDrawContext* context, const float* values, int32_t count, int32_t size, const CRect& rect,
                      bool fill, const CColor* lineColor, const CColor* fillColor) override;
    bool analyse() override;
    // Any thread: only a notice from the followed parameter moves the split.
    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // The soft curve of a level x in dB plus 40, held within -range .. 100.
    static float softLevel(float x, float range);

    float getSplitFrequency() const { return split_.load(std::memory_order_relaxed); }
    Halyard::ParameterProperty* getFollowedParameter() const { return followed_; }
    const CColor& getFillColor(int32_t segment) const { return fillColors_[segment]; }
    const CColor& getLineColor(int32_t segment) const { return lineColors_[segment]; }

private:
    static float levelOf(float magnitude, float range);

    Halyard::ParameterProperty* followed_;
    std::atomic<float> split_;
    CColor fillColors_[2];
    CColor lineColors_[2];
};

}  // namespace Velum
