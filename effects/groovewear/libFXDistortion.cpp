/*
 * Distorts stereo audio with one of three curves, each fed by a one-pole low cut and followed by a
 * one-pole top cut. setParameter turns raw values into coefficients held in atomics; process takes
 * one snapshot of them per block and calls the chosen shaper through a function pointer. All three
 * shapers share the states in m_filters, which carry over from block to block and through a change
 * of algorithm. A change of drive or bias has to go through updateBias, because the bounded clip's
 * gains and limits derive from those two.
 */
#include "effects/groovewear/libFXDistortion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/CopyStereoChannels.h"

namespace libFX {

namespace {

// Each parameter is read and written whole, but nothing orders one parameter against another.
constexpr std::memory_order relaxed = std::memory_order_relaxed;

// The state follows the input slowly and is subtracted from it, leaving the fast part. From state
// 0, input 1 with coefficient 0.1 moves the state to 0.1 and returns 0.9.
inline float lowCut(float x, float& state, float coefficient) {
    state += (x - state) * coefficient;
    return x - state;
}

inline float topCut(float v, float& state, float coefficient) {
    state += (v - state) * coefficient;
    return state;
}

// Runs shape(x, h, channel) -> value before the top cut over both channels;
// every frame's input is read before its output is written.
template <typename Shape>
void runChannels(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& s, DistortionFilters& f,
                 int frames, Shape shape) {
    const float* inputs[2] = {in.left, in.right};
    float* outputs[2] = {out.left, out.right};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            // The shape gets both signals: h drives the curve, and x is the dry side of the mix.
            const float x = inputs[c][i];
            const float h = lowCut(x, f.lowCut[c], s.lowCutCoefficient);
            outputs[c][i] = shape(x, h, f.topCut[c]);
        }
}

}  // namespace

const float* softShapeTable() {
    static const std::array<float, kSoftShapeLast + 1> table = [] {
        std::array<float, kSoftShapeLast + 1> t{};
        for (int i = 0; i <= kSoftShapeLast; ++i) {
            const double v = double(i) / 32001.0;
            // Rises steeply, then flattens: v = 0.01 gives about 0.173, while v near 1 gives about
            // 0.28.
            t[size_t(i)] = float(0.28 * (160.0 + v) * v / (v * v + 1.0 + 159.0 * v));
        }
        return t;
    }();
    return table.data();
}

void shapeSoftTable(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& s, DistortionFilters& f,
                    int frames) {
    const float* table = softShapeTable();
    // Share of the plain input blended back at low drive: 1 at drive 0, 0.5 at 0.05, and 0 from
    // 0.1 upwards.
    const float back = float(1.0 - std::clamp(double(s.drive) / 0.1, 0.0, 1.0));
    const float b = std::fabs(s.bias);
    runChannels(in, out, s, f, frames, [&](float x, float h, float& top) {
        // Held within the table before the conversion; NaN reads entry 0.
        const float held = std::isnan(h) ? 0.0f : std::clamp(h, -1.0f, 1.0f);
        // The table holds the positive half only; a negative index reads its mirror with the sign
        // turned. h = -0.5 gives -16000 and so -table[16000].
        const int i = int(32000.0f * held);
        const float t = i >= 0 ? table[std::min(i, kSoftShapeLast)] : -table[std::min(-i, kSoftShapeLast)];
        float shaped = h + (t - h) * s.drive;
        float u;
        // Builds the lopsided variant. With bias 0.4, a shaped value of -0.05 in the negative half
        // rises by 0.1 and is clamped to 0, so quiet parts of that half vanish. At bias 0 the
        // weight b below is 0 and u has no effect.
        if (s.bias > 0.0f)
            u = x >= 0.0f ? b * x + shaped : std::clamp(shaped + 0.25f * b, -1.0f, 0.0f);
        else
            u = x <= 0.0f ? b * x + shaped : std::clamp(shaped - 0.25f * b, 0.0f, 1.0f);
        // Has to follow the lines above, since u is built from the shaped value before any input
        // is blended back.
        shaped = shaped + (x - shaped) * back;
        const float v = (shaped + (u - shaped) * b) * s.outputGain;
        return x + (topCut(v, top, s.topCutCoefficient) - x) * s.mix;
    });
}

void shapeHardClip(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& s, DistortionFilters& f,
                   int frames) {
    // More drive lowers the ceiling while the gain into it grows. Drive 0 gives level 1 and amount
    // 1; drive 1 gives level 0.125 and amount 20 * 0.125 = 2.5.
    const float level = float(1.0 - 0.875 * double(s.drive));
    const float b = std::fabs(s.bias);
    const float amount = (19.0f * s.drive + 1.0f) * level;
    runChannels(in, out, s, f, frames, [&](float x, float h, float& top) {
        float upper = level, lower = -level;
        // Bias raises the limit of one half and lowers the other. With level 1 and bias 0.5 the
        // limits are 2.5 and -0.5; bias 0 gives plus and minus level.
        if (s.bias > 0.0f) {
            if (h >= 0.0f)
                upper = level * (1.0f + 3.0f * b);
            else
                lower = -level * (1.0f - b);
        } else {
            if (h <= 0.0f)
                lower = -level * (1.0f + 3.0f * b);
            else
                upper = level * (1.0f - b);
        }
        float y = h * amount;
        y = y > upper ? upper : std::max(lower, y);
        return x + (topCut(y * s.outputGain, top, s.topCutCoefficient) - x) * s.mix;
    });
}

void shapeBoundedClip(const StereoBuffers& in, StereoBuffers& out, const DistortionSettings& s, DistortionFilters& f,
                      int frames) {
    // Drive also fades the effect in: at 0 the output is the input, at 0.05 half the mix applies,
    // and from 0.1 the full mix.
    const float w = std::clamp(s.drive / 0.1f, -1.0f, 1.0f) * s.mix;
    runChannels(in, out, s, f, frames, [&](float x, float h, float& top) {
        float y = h * s.preGain;
        y = y > s.clipHigh ? s.clipHigh : std::max(s.clipLow, y);
        return x + (topCut(y * s.makeupGain, top, s.topCutCoefficient) * s.outputGain - x) * w;
    });
}

// Building the table here means that the first processed block does not have to.
libFXDistortion::libFXDistortion() {
    silenceHold = 10;
    softShapeTable();
}

// The values fill DistortionSettings by position, so this order has to match its member order.
DistortionSettings libFXDistortion::settings() const {
    return {m_drive.load(relaxed),     m_outputGain.load(relaxed),        m_mix.load(relaxed),
            m_bias.load(relaxed),      m_lowCutCoefficient.load(relaxed), m_topCutCoefficient.load(relaxed),
            m_preGain.load(relaxed),   m_clipLow.load(relaxed),           m_clipHigh.load(relaxed),
            m_makeupGain.load(relaxed)};
}

// At bias 0 the limits are about plus and minus 0.063 with a make-up gain near 3.98. At bias 1
// they are 1 and 0 with a gain of 1, and a negative bias mirrors the two limits.
void libFXDistortion::updateBias() {
    const float drive = m_drive.load(relaxed);
    m_preGain.store(1.0f + 125.892586f * drive * drive, relaxed);
    const float bias = m_bias.load(relaxed);
    const float b = std::fabs(bias);
    m_makeupGain.store(1.0f + 2.981072f * (1.0f - b), relaxed);
    const float upper = 0.93690425f * b + 0.063095726f;
    const float lower = -0.063095726f * (1.0f - b);
    m_clipHigh.store(bias >= 0.0f ? upper : -lower, relaxed);
    m_clipLow.store(bias >= 0.0f ? lower : -upper, relaxed);
}

void libFXDistortion::reset() {
    silentFrames = 0;
    // Only states that are too large or NaN are cleared; the negated test catches NaN, and
    // ordinary states keep their value.
    for (float* states : {m_filters.lowCut, m_filters.topCut})
        for (int c = 0; c < 2; ++c)
            if (!(std::fabs(states[c]) <= kLargestState)) states[c] = 0.0f;
}

void libFXDistortion::setParameter(int index, float value) {
    // Stops a NaN or infinity from reaching the coefficients and, through them, the filter states.
    if (!std::isfinite(value)) return;
    switch (index) {
    case kDrive:
        m_drive.store(value, relaxed);
        updateBias();
        break;
    // Decibels to a factor: 20 gives 10, and -6 gives about 0.5.
    case kGain: m_outputGain.store(std::pow(10.0f, 0.05f * value), relaxed); break;
    case kMix: m_mix.store(value, relaxed); break;
    case kLowCut: m_lowCutCoefficient.store(std::clamp(value, 20.0f, 20000.0f) / 22050.0f + 1e-12f, relaxed); break;
    case kAlgorithm: {
        // The small offset absorbs rounding in the host value: 0.99 still selects the hard clip.
        // Values outside both ranges select the soft table.
        const double choice = double(value) + 0.02;
        m_shaper.store(choice >= 1.0 && choice < 2.0   ? &shapeHardClip
                       : choice >= 2.0 && choice < 3.0 ? &shapeBoundedClip
                                                       : &shapeSoftTable,
                       relaxed);
        break;
    }
    case kBias:
        m_bias.store(value, relaxed);
        updateBias();
        break;
    // At 22050 the coefficient is 1 and the top cut passes its input unchanged.
    case kTopCut: m_topCutCoefficient.store(std::clamp(value, 20.0f, 22050.0f) / 22050.0f + 1e-12f, relaxed); break;
    default: break;
    }
}

void libFXDistortion::process(const StereoBuffers& in, StereoBuffers& out, int frames) {
    // Bypass copies the input and leaves the filter states and silence detection alone.
    if (getBypass()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (frames < 1) return;
    const DistortionSettings s = settings();
    m_shaper.load(relaxed)(in, out, s, m_filters, frames);
    detectSilence(out, frames);
}

}  // namespace libFX
