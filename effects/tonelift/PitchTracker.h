// The pitch tracker and its parts: an adaptive linear predictor that whitens
// the input, first-order filters, a level follower and a store of the current
// cycle for the correlation of the last two cycles.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "effects/tonelift/DualBiquad.h"

namespace Tonelift {

// Normalised-gradient predictor with momentum and leak, and a pre-emphasis
// coefficient that adapts beside it.
class AdaptivePredictor {
public:
    // A capacity of 0 or below means 128; the order starts at the capacity.
    explicit AdaptivePredictor(int32_t capacity);
    virtual ~AdaptivePredictor() = default;
    AdaptivePredictor(const AdaptivePredictor&) = delete;
    AdaptivePredictor& operator=(const AdaptivePredictor&) = delete;

    // n outside 1 .. capacity means the capacity; the vectors are cleared.
    void setOrder(int32_t n);
    // The pre-emphasis terms to 0 and the vectors cleared.
    void reset();
    void clearVectors();

    int32_t order;
    int32_t capacity;
    double step = 0.01;
    double leak = 0.999;
    double momentum = 0.5;
    std::unique_ptr<double[]> weights;
    std::unique_ptr<double[]> history;  // newest first
    std::unique_ptr<double[]> velocity;
    double preEmphasis = 0.0;
    double previousInput = 0.0;
    double deEmphasisedError = 0.0;
};

// y = b0 x + 1.1754943508222875e-38 + b1 x1 + a1 y1.
class OnePoleFilter {
public:
    enum FilterType : int32_t {
        kPassThrough = 0,
        kLowPass = 1,
        kHighPass = 2,
        kAllPass = 3,
        kLowShelfDecibels = 4,
        kHighShelfDecibels = 5,
        kLowShelf = 6,
        kHighShelf = 7,
    };

    // A rate not above 0 keeps the stored one.
    void setSampleRate(double rate);
    void setType(int32_t type);
    // Outside (0, 20000] means 20000.
    void setFrequency(double hz);
    // From type, frequency, gain and rate.
    void design();

    double processSample(double x) {
        const double y = b0 * x + 1.1754943508222875e-38 + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    double x1 = 0.0, y1 = 0.0;
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    double frequency = 20000.0;
    double gain = 1.0;  // factor for the shelves, decibels for types 4 and 5
    int32_t type = kPassThrough;
    double rate = 44100.0;
    double period = 1.0 / 44100.0;
};

class EnvelopeFollower {
public:
    enum Mode : uint32_t { kPeak = 0, kPower = 1, kRootPower = 2 };

    EnvelopeFollower() { setMode(kPower); }

    // Taken when at most 2.
    void setMode(uint32_t mode);
    // Ignored when negative or unchanged; 0 ms jumps at once.
    void setAttack(double ms);
    void setRelease(double ms);
    // Ignored unless above 0.
    void setSampleRate(double hz);

    double processSample(double x) {
        const double v = mode == kPeak ? (x < 0.0 ? -x : x) : x * x;
        const double c = v > level ? attackCoefficient : releaseCoefficient;
        level = v + (level - v) * c;
        return mode == kRootPower ? sqrtLevel() : level;
    }

    double attackCoefficient = 0.9977349953069204;
    double releaseCoefficient = 0.9997732683378947;
    double level = 0.0;
    double rate = 44100.0;
    double attackMs = 10.0;
    double releaseMs = 100.0;
    uint32_t mode = kPeak;

private:
    double sqrtLevel() const;
    double coefficient(double ms) const;
};

// The samples of the current cycle, with the cross sum against the previous
// cycle at the same places and the current cycle's energy.
class CycleBuffer {
public:
    // At least 256.
    explicit CycleBuffer(int32_t capacity);

    double crossSum = 0.0;
    double energySum = 0.0;
    double previousMeanEnergy = 0.0;
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    // Slots from `filled` on read as the zeros a clear store holds: they are
    // never read, so the store is neither zeroed nor touched before use.
    std::unique_ptr<double[], Free> samples;
    int32_t filled = 0;
    int32_t writeCount = 0;
    int32_t previousCycleLength;
    int32_t capacity;
};

// Period of the fundamental, sample by sample: rising zero crossings of the
// whitened, band-limited input with cubic sub-sample refinement; a period is
// taken only when the input is loud enough and the last two cycles correlate.
class PitchTracker : public AdaptivePredictor {
public:
    PitchTracker();

    // Ignored unless above 0.
    void setSampleRate(double hz);
    // x: left plus right.
    void processSample(double x);

    double rate = 44100.0;
    double period = 1.0 / 44100.0;
    double lowestFrequency = 20.0;
    double highestFrequency = 10000.0;
    double shortestPeriod = 0.0001;
    double longestPeriod = 0.05;
    double filtered[4] = {};  // z[n-1] .. z[n-4]
    double previousCrossing = 0.0;
    double acceptedPeriod = 0.001;
    double frequency = 1000.0;
    double confidence = 0.0;
    OnePoleFilter highPass;
    DualBiquad lowPass;
    EnvelopeFollower level;
    CycleBuffer cycle;
    int32_t samplesSinceCrossing = 0;

    // Level (-60 dB) and correlation a period must pass to be taken.
    static constexpr double kLevelFloor = 0.0010000000000000002;
    static constexpr double kConfidenceFloor = 0.9;

private:
    void predict(double x);
    void storeCycle(double x);
    void crossing(double z0, double z1, double z2, double z3);
};

}  // namespace Tonelift
