// What the Hallspace test files share: a look inside the engine, and stereo
// signals with their runners.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/hallspace/CHallspaceEngine.h"
#include "tests/support/stereo_blocks.h"

namespace Hallspace {

// Gives the tests a way into the engine's state and supplies their signals, runners and
// measurements. Current values that tests overwrite to skip a glide are handed out as references,
// everything else as copies, so targets change through the engine's setters alone. makeEffect, set
// and runEffect do for the whole effect what Access and runEngine do for the bare engine. Both
// runners cut a signal into blocks, and runEffect first makes a call without frames so that a
// pending reset is applied before any sample.
struct HallspaceEngineTestAccess {
    using E = CHallspaceEngine;
    static float& wetCurrent(E& e) { return e.m_wetCurrent; }
    static float& dryCurrent(E& e) { return e.m_dryCurrent; }
    static float& tailCurrent(E& e) { return e.m_tailCurrent; }
    static float& highCutCurrent(E& e) { return e.m_highCutCurrent; }
    static float& lowCutCurrent(E& e) { return e.m_lowCutCurrent; }
    static float& preDelayCurrent(E& e) { return e.m_preDelayCurrent; }
    // A copy, unlike the current values above: the flag of setEarlyLevel can already put this one
    // on its target.
    static float earlyCurrent(E& e) { return e.m_earlyCurrent; }
    static float wetTarget(E& e) { return e.m_wetTarget; }
    static float dryTarget(E& e) { return e.m_dryTarget; }
    static float preDelayTarget(E& e) { return e.m_preDelayTarget; }
    static float lowCutTarget(E& e) { return e.m_lowCutTarget; }
    static float highCutTarget(E& e) { return e.m_highCutTarget; }
    static float tailTarget(E& e) { return e.m_tailTarget; }
    static float earlyTarget(E& e) { return e.m_earlyTarget; }
    static float wetGain(E& e) { return e.m_wetGain; }
    static int32_t modulationType(E& e) { return e.m_modulationType; }
    static float sizeFactor(E& e) { return e.m_sizeFactor; }
    static float lengthEntry(E& e, int i) { return e.m_lengths[i]; }
    static float matrixGain(E& e, int c) { return e.m_tail[c].matrixGain; }
    static int32_t tapDelay(E& e, int c, int k) { return e.m_early[c].delays[k]; }
    static float tapGain(E& e, int c, int k) { return e.m_early[c].gains[k]; }
    static float allpassDelay(E& e, int stage) { return e.m_allpass[stage].line.targetDelay; }
    // Follows the nested pointer without a check, so it may be called just for stages that have a
    // nested line; the tests ask from stage 2 on.
    static float nestedDelay(E& e, int stage) { return e.m_allpass[stage].nested->line.targetDelay; }
    static float allpassGain(E& e, int stage) { return e.m_allpass[stage].gain; }
    static float tailDelay(E& e, int c, int k) { return e.m_tail[c].lines[k].targetDelay; }
    static float lineDepth(E& e, int c, int k) { return e.m_tail[c].lines[k].modDepth; }
    static float damping(E& e, int c) { return e.m_tail[c].dampingAmount; }
    static float lfoPhase(E& e, int c) { return e.m_lfo[c].phase; }
    static float lfoIncrement(E& e, int c) { return e.m_lfo[c].increment; }
    static float lfoAmplitude(E& e, int c) { return e.m_lfo[c].amplitude; }
    static float modDelayTarget(E& e, int c) { return e.m_modDelay[c].targetDelay; }
    static int32_t preDelayWrite(E& e) { return e.m_preDelayWrite; }
    static int32_t tailWrite(E& e, int c, int k) { return e.m_tail[c].lines[k].writePosition; }
    // Feeds one sample by hand into the channel's own line, outside process.
    static float modulatedDelay(E& e, int c, float v) { return E::modulatedDelay(e.m_modDelay[c], v); }
};

}  // namespace Hallspace

namespace hallspace_test {

using Stereo = qor_test::StereoSignal;
using Access = Hallspace::HallspaceEngineTestAccess;

inline Stereo noise(size_t n, float amp = 0.5f, uint32_t seed = 4242) { return qor_test::stereoNoise(n, amp, seed); }

inline Stereo impulse(size_t n, bool left = true, bool right = true) {
    // n must be at least 1, since the first sample is written without a check.
    Stereo s(n);
    if (left) s.l[0] = 1.0f;
    if (right) s.r[0] = 1.0f;
    return s;
}

// The engine over a signal in place, in blocks.
inline Stereo runEngine(Hallspace::CHallspaceEngine& engine, Stereo s, int block = 512) {
    // The last block takes what is left: 3000 frames in blocks of 512 make five full ones and one
    // of 440. An empty signal makes no call at all, unlike in runEffect.
    for (size_t at = 0; at < s.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), s.size() - at));
        engine.process(s.l.data() + at, s.r.data() + at, n);
    }
    return s;
}

inline float peak(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0.0f;
    // The upper bound is excluded and held to the size, and an empty window gives 0. A value that
    // is not a number is passed over, because std::max(p, NaN) keeps p; allFinite is there to find
    // those.
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

inline bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

}  // namespace hallspace_test

#include "effects/hallspace/CFXHallspace.h"
#include "tests/support/test_support.h"

namespace hallspace_test {

using Hallspace::CFXHallspace;

// An effect at a rate and block size, reset, with its state as the host sees it.
inline std::unique_ptr<CFXHallspace> makeEffect(float rate = 44100.0f, int32_t block = 512) {
    auto fx = std::make_unique<CFXHallspace>();
    fx->setSampleRate(rate);
    fx->setBlockSize(block);
    // Rate and block size are set first, and the reset is then still pending until the next
    // process call.
    fx->reset();
    return fx;
}

// Takes the value in the parameter's own unit, not normalised: 250 for a pre-delay in ms, 50 for a
// level in percent.
inline void set(CFXHallspace& fx, int32_t row, float v) { fx.getParameter(row)->setValue(v); }
inline float value(CFXHallspace& fx, int32_t row) { return fx.getParameter(row)->getValue(); }

// The effect over a signal in blocks; a call without frames applies what was posted.
inline Stereo runEffect(CFXHallspace& fx, const Stereo& x, int block = 512) {
    Stereo y(x.size());
    float none = 0.0f;
    StereoBuffers idle{&none, &none};
    // With 0 frames the one dummy cell can stand in for both channels of input and output. The
    // call is made even for an empty signal, which is how a test applies a reset without running
    // audio.
    fx.process(idle, idle, nullptr, 0);
    for (size_t at = 0; at < x.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), x.size() - at));
        // StereoBuffers holds writable pointers for input as well, hence the cast; the output goes
        // to y, so the caller's signal stays separate.
        const StereoBuffers in{const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at};
        StereoBuffers out{y.l.data() + at, y.r.data() + at};
        fx.process(in, out, nullptr, n);
    }
    return y;
}

inline Stereo sine(size_t n, double hz, double rate, float amp = 0.5f) {
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = amp * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
    return s;
}

inline double rms(const std::vector<float>& x, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    // from must lie below the size: at the size this divides by zero, and beyond it the unsigned
    // difference wraps.
    return std::sqrt(sum / double(x.size() - from));
}

// |DFT| of x[from ..] at hz.
inline double toneLevel(const std::vector<float>& x, size_t from, double hz, double rate) {
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        const double w = 2.0 * 3.14159265358979 * hz * double(i) / rate;
        re += double(x[i]) * std::cos(w);
        im -= double(x[i]) * std::sin(w);
    }
    // The sum is not divided by its length: a tone of amplitude 0.5 over 44100 samples gives about
    // 11025. Compare levels taken over equal spans, and use whole periods so that the ends of the
    // span add no error.
    return std::sqrt(re * re + im * im);
}

// The base for cases that build an effect; cases on the bare engine use plain TEST.
class HallspaceTest : public qor_test::HomeTest {};

}  // namespace hallspace_test
