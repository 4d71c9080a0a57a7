/*
 * Estimates the period of the input one sample at a time. processSample sends the raw input to the
 * predictor, the cycle store and the level follower; the predictor's de-emphasised error goes
 * through the low-pass and then the high-pass, and a rising zero crossing of that signal ends a
 * cycle. crossing() then measures the period, correlates the finished cycle with the one before,
 * and accepts the period or keeps the old one. The resulting frequency sets the low-pass for the
 * next cycle, so the filter follows the pitch it helps to find.
 */
#include "effects/tonelift/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

#include "dsp/quill/ScalarRootFinding.h"

namespace Tonelift {

namespace {
constexpr double kPi = 3.14159265358979323846;

void zero(double* p, int32_t n) { std::fill(p, p + n, 0.0); }
}  // namespace

// Relies on order being declared before capacity, and capacity before the arrays, since each is
// initialised from the one before. The trailing parentheses zero the arrays.
AdaptivePredictor::AdaptivePredictor(int32_t size)
    : order(size > 0 ? size : 128),
      capacity(order),
      weights(new double[size_t(capacity)]()),
      history(new double[size_t(capacity)]()),
      velocity(new double[size_t(capacity)]()) {}

void AdaptivePredictor::setOrder(int32_t n) {
    order = n <= 0 || n > capacity ? capacity : n;
    clearVectors();
}

void AdaptivePredictor::reset() {
    preEmphasis = 0.0;
    previousInput = 0.0;
    deEmphasisedError = 0.0;
    clearVectors();
}

// Clears the full capacity rather than the order in use, so no old values remain above a smaller
// order.
void AdaptivePredictor::clearVectors() {
    zero(weights.get(), capacity);
    zero(history.get(), capacity);
    zero(velocity.get(), capacity);
}

void OnePoleFilter::setSampleRate(double hz) {
    if (hz > 0.0) rate = hz;
    period = 1.0 / rate;
    design();
}

void OnePoleFilter::setType(int32_t t) {
    type = t;
    design();
}

void OnePoleFilter::setFrequency(double hz) {
    frequency = hz > 0.0 && hz <= 20000.0 ? hz : 20000.0;
    design();
}

void OnePoleFilter::design() {
    const double p = std::exp(-2.0 * kPi * frequency * period);
    const double t = std::tan(kPi * frequency * period);
    const double g = gain;
    // Pass-through values, which stand for any type the switch does not handle.
    b0 = 1.0;
    b1 = 0.0;
    a1 = 0.0;
    switch (type) {
    case kLowPass:
        b0 = 1.0 - p;
        a1 = p;
        break;
    case kHighPass:
        b0 = 0.5 * (1.0 + p);
        b1 = -b0;
        a1 = p;
        break;
    case kAllPass: {
        const double k = (t - 1.0) / (t + 1.0);
        b0 = k;
        b1 = 1.0;
        a1 = -k;
        break;
    }
    case kLowShelfDecibels:
    case kHighShelfDecibels: {
        // Two analog roots from the gain, prewarped, each mapped to -(1 + r) / (1 - r).
        const double G = std::pow(10.0, gain / 20.0);
        const double gg = std::sqrt((G - 1.0) / (G * G - G));
        const double w = 2.0 * rate * t;
        auto mapped = [](double r) { return -(1.0 + r) / (1.0 - r); };
        const double first = mapped(-gg * w * period * 0.5);
        const double second = mapped(-G * gg * w * period * 0.5);
        if (type == kLowShelfDecibels) {
            const double l = std::fabs(first - 1.0) / std::fabs(second - 1.0);
            a1 = first;
            b1 = l * second;
            b0 = l;
        } else {
            const double l = std::fabs(second + 1.0) / std::fabs(first + 1.0);
            a1 = second;
            b1 = l * first;
            b0 = l;
        }
        break;
    }
    case kLowShelf: {
        // Here gain is the shelf factor itself, with no squaring: 1 + 2h equals g, so g 0.5 gives
        // h -0.25 and a gain of 0.5 at 0 Hz. The second form makes a cut the inverse of the
        // matching boost.
        const double k = g >= 1.0 ? (t - 1.0) / (t + 1.0) : (t - g) / (t + g);
        const double h = 0.5 * (g - 1.0);
        b0 = 1.0 + h + h * k;
        b1 = h + h * k + k;
        a1 = -k;
        break;
    }
    case kHighShelf: {
        const double k = g >= 1.0 ? (t - 1.0) / (t + 1.0) : (t * g - 1.0) / (t * g + 1.0);
        const double h = 0.5 * (g - 1.0);
        b0 = 1.0 + h - h * k;
        b1 = k - h + h * k;
        a1 = -k;
        break;
    }
    default: break;
    }
}

void EnvelopeFollower::setMode(uint32_t m) {
    if (m <= kRootPower) mode = m;
}

// The share of the old level kept per sample, with ms as the time constant: 10 ms at 44100 Hz is
// 441 samples, and exp(-1/441) is 0.99773. A result of 0 keeps nothing.
double EnvelopeFollower::coefficient(double ms) const { return ms > 0.0 ? std::exp(-1.0 / (rate * 0.001 * ms)) : 0.0; }

void EnvelopeFollower::setAttack(double ms) {
    if (ms < 0.0 || ms == attackMs) return;
    attackMs = ms;
    attackCoefficient = coefficient(ms);
}

void EnvelopeFollower::setRelease(double ms) {
    if (ms < 0.0 || ms == releaseMs) return;
    releaseMs = ms;
    releaseCoefficient = coefficient(ms);
}

void EnvelopeFollower::setSampleRate(double hz) {
    if (!(hz > 0.0)) return;
    rate = hz;
    // Both are redone here, so the setters may skip an unchanged time without leaving a
    // coefficient of the old rate.
    attackCoefficient = coefficient(attackMs);
    releaseCoefficient = coefficient(releaseMs);
}

double EnvelopeFollower::sqrtLevel() const { return std::sqrt(level); }

// The memory is left uninitialised, and storeCycle relies on filled to avoid reading it.
// previousCycleLength must stay declared before capacity, which copies it.
CycleBuffer::CycleBuffer(int32_t size)
    : samples(static_cast<double*>(std::malloc(size_t(std::max(size, 256)) * sizeof(double)))),
      previousCycleLength(std::max(size, 256)),
      capacity(previousCycleLength) {
    if (!samples) throw std::bad_alloc();
}

PitchTracker::PitchTracker() : AdaptivePredictor(30), cycle(16384) {
    setOrder(30);
    highPass.setType(OnePoleFilter::kHighPass);
    highPass.setFrequency(20.0);
    highPass.setSampleRate(44100.0);
    lowPass.setType(DualBiquad::kOnePoleLowPass);
    lowPass.setCascade(1);
    lowPass.setFrequency(50.0);
    lowPass.setSampleRate(44100.0);
    level.setMode(EnvelopeFollower::kPeak);
    level.setAttack(0.0);
    level.setRelease(20.0);
    level.setSampleRate(44100.0);
}

void PitchTracker::setSampleRate(double hz) {
    if (!(hz > 0.0)) return;
    rate = hz;
    period = 1.0 / hz;
    highPass.setSampleRate(hz);
    lowPass.setSampleRate(hz);
    level.setSampleRate(hz);
}

void PitchTracker::predict(double x) {
    double* w = weights.get();
    double* h = history.get();
    double* v = velocity.get();
    // Uses the coefficient from before this sample; it is adapted only at the end, once the error
    // has been de-emphasised with the same value.
    const double r = x - preEmphasis * previousInput;
    double prediction = 0.0;
    double power = 0.0;
    for (int32_t k = 0; k < order; ++k) {
        prediction += w[k] * h[k];
        power += h[k] * h[k];
    }
    const double e = r - prediction;
    if (!std::isnan(e)) {
        // Dividing by the root of the history's power keeps the step from growing with loudness
        // squared, and the 0.01 prevents a division by zero in silence.
        const double g = e / (std::sqrt(power) + 0.01);
        for (int32_t k = 0; k < order; ++k) {
            v[k] = step * g * h[k] + momentum * v[k];
            w[k] = leak * w[k] + v[k];
        }
    }
    // Shifted only after the update, because the weights must learn from the same history that
    // made the prediction.
    for (int32_t k = order - 1; k > 0; --k) h[k] = h[k - 1];
    h[0] = r;
    deEmphasisedError = e + preEmphasis * deEmphasisedError;
    preEmphasis = step * r * previousInput + leak * preEmphasis;
    previousInput = x;
}

void PitchTracker::storeCycle(double x) {
    CycleBuffer& c = cycle;
    if (c.writeCount >= c.capacity) return;
    double& stored = c.samples[size_t(c.writeCount)];
    // The slot still holds the previous cycle's sample, so it must be read before the overwrite.
    // Slots past the previous length may date from older cycles and are left out.
    if (c.writeCount < c.previousCycleLength) c.crossSum += (c.writeCount < c.filled ? stored : 0.0) * x;
    stored = x;
    ++c.writeCount;
    if (c.writeCount > c.filled) c.filled = c.writeCount;
    c.energySum += x * x;
}

void PitchTracker::processSample(double x) {
    predict(x);
    ++samplesSinceCrossing;
    storeCycle(x);
    const double y = lowPass.processSample(deEmphasisedError);
    const double z = highPass.processSample(y);
    level.processSample(x);
    // The crossing is sought between the two middle values, so it is noticed one sample late; the
    // cubic needs z3 beyond it. The delay is the same each time and cancels in the period.
    const double z0 = filtered[2], z1 = filtered[1], z2 = filtered[0], z3 = z;
    filtered[3] = filtered[2];
    filtered[2] = filtered[1];
    filtered[1] = filtered[0];
    filtered[0] = z;
    if (z1 < 0.0 && z2 >= 0.0) crossing(z0, z1, z2, z3);
}

void PitchTracker::crossing(double z0, double z1, double z2, double z3) {
    // The cubic through (-1, z0), (0, z1), (1, z2), (2, z3).
    const double k3 = 0.5 * (z1 - z2) + (z3 - z0) / 6.0;
    const double k2 = 0.5 * (z2 + z0) - z1;
    const double k1 = z2 - 0.5 * z1 - z0 / 3.0 - z3 / 6.0;
    // The caller ensures z1 < 0 <= z2, so the divisor is never 0. For z1 -1 and z2 3 the estimate
    // is 0.25.
    const double start = z1 / (z1 - z2);
    double u = quill::solveCubicNewton(start, k3, k2, k1, z1, 0.0, 1.0, 10);
    // A step through a flat point gives no number; the linear estimate stands in.
    if (std::isnan(u)) u = start;
    // Swaps the fraction of the last crossing for the new one: 100 samples with u 0.25 after 0.75
    // make 99.5 samples, or 2.256 ms at 44100 Hz, about 443 Hz.
    const double measured =
        std::clamp((samplesSinceCrossing + u - previousCrossing) * period, shortestPeriod, longestPeriod);
    previousCrossing = u;

    CycleBuffer& c = cycle;
    int32_t n = std::min(c.writeCount, c.previousCycleLength);
    if (n <= 0) n = 1;
    // Needs the previous cycle's mean energy, so it comes before that is replaced. Two identical
    // cycles of 100 samples with energy 50 give 0.5 / 0.5 = 1; the first cycle has no predecessor
    // and gets 0.
    const double root = std::sqrt(c.previousMeanEnergy * c.energySum / n);
    confidence = root == 0.0 ? 0.0 : (c.crossSum / n) / root;
    c.previousMeanEnergy = c.energySum / n;
    c.previousCycleLength = c.writeCount;
    c.crossSum = 0.0;
    c.energySum = 0.0;
    c.writeCount = 0;

    // A rejected period changes nothing: frequency is derived again from the last accepted one.
    if (level.level > kLevelFloor && confidence > kConfidenceFloor) acceptedPeriod = measured;
    frequency = 1.0 / acceptedPeriod;
    samplesSinceCrossing = 0;
    // Half the fundamental puts the harmonics further down the slope than the fundamental: 440 Hz
    // sets 220 Hz. The filter's state is kept, so the signal runs on.
    lowPass.setFrequency(std::clamp(frequency * 0.5, 20.0, 20000.0));
}

}  // namespace Tonelift
