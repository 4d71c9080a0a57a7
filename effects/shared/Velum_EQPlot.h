// The magnitude response of a small equaliser drawn as one curve: the sum in dB of up
// to 64 second-order bands over a logarithmic frequency axis, each band evaluated from
// its cookbook biquad at 96000 Hz whatever the host's rate. GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velum/VelumTypes.h"

namespace Velum {

class CDrawContext;

class IPlotFunctionCallback {
public:
    virtual ~IPlotFunctionCallback() = default;
    virtual float getFrequencyAt(float x, float width) = 0;
    virtual float reserved() = 0;
};

struct EQPlotBand {
    float frequency = 0.0f;
    float q = 0.0f;  // the peak type reads it as a bandwidth in octaves
    float gain = 0.0f;
    bool dirty = false;
    std::vector<float> response;  // dB per pixel column
    double computedWidth = -1.0;  // the width the response was computed for
};

class Velum_EQPlot : public IPlotFunctionCallback {
public:
    enum BandType : int32_t {
        kPeak = 0,
        kLowShelf = 1,
        kHighShelf = 2,
        kLowPass = 3,
        kHighPass = 4,
    };
    static constexpr int32_t kMaxBands = 64;
    static constexpr double kRate = 96000.0;

    Velum_EQPlot();

    float getFrequencyAt(float x, float width) override;
    float reserved() override { return 0.0f; }

    // Setters do not check the band index: keep it below the band count (and below 64).
    void setBandCount(int32_t n);
    void setBandType(int32_t band, int32_t type);
    void setBandFrequency(int32_t band, float hz);
    void setBandGain(int32_t band, float dB);
    void setBandQ(int32_t band, float q);
    void setBandEnabled(int32_t band, bool on);
    void setDBRange(float dB);
    void setMinFrequency(float hz) { minFrequency_ = hz; }
    void setMaxFrequency(float hz);
    void setClosedCurve(bool closed);
    void setFill(bool fill) { fill_ = fill; }

    // Brings responses and curve up to date for the rectangle's width and draws the curve
    // with the context's fill colour, frame colour and line width. A band last computed
    // for another width is computed again.
    void draw(CDrawContext* context, const CRect& rect);
    // A type outside 0..4 gives a flat 0 dB response.
    void computeBandResponse(int32_t band, float width, int32_t step);

    int32_t getBandCount() const { return bandCount_; }
    const EQPlotBand& getBand(int32_t band) const { return bands_[size_t(band)]; }
    int32_t getBandType(int32_t band) const { return types_[size_t(band)]; }
    bool isBandEnabled(int32_t band) const { return enabled_[band]; }
    const std::vector<CPoint>& getPoints() const { return points_; }
    bool getChangedFlag() const { return changed_; }
    float getAxisLength() const { return axisLength_; }

private:
    void computeCoefficients(int32_t band);

    int32_t bandCount_ = 0;
    bool changed_ = false;
    std::vector<EQPlotBand> bands_;
    double b0_ = 0.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    float axisLength_;
    std::vector<CPoint> points_;
    std::vector<int32_t> types_;
    bool enabled_[kMaxBands];
    bool pointsDirty_ = true;
    float dbRange_ = 20.0f;
    bool closed_ = true;
    float minFrequency_ = 22.0f;
    float maxFrequency_ = 18000.0f;
    bool fill_ = false;
};

}  // namespace Velum
