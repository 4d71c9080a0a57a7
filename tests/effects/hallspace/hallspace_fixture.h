// What the Hallspace test files share: a look inside the engine, and stereo
// signals with their runners.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/hallspace/CHallspaceEngine.h"
#include "tests/support/stereo_blocks.h"

namespace Hallspace {

struct HallspaceEngineTestAccess {
    using E = CHallspaceEngine;
    static float& wetCurrent(E& e) { return e.m_wetCurrent; }
    static float& dryCurrent(E& e) { return e.m_dryCurrent; }
    static float& tailCurrent(E& e) { return e.m_tailCurrent; }
    static float& highCutCurrent(E& e) { return e.m_highCutCurrent; }
    static float& lowCutCurrent(E& e) { return e.m_lowCutCurrent; }
    static float& preDelayCurrent(E& e) { return e.m_preDelayCurrent; }
    static float earlyCurrent(E& e) { return e.m_earlyCurrent; }
    static float wetTarget(E& e) { return e.m_wetTarget; }
    static float dryTarget(E& e) { return e.m_dryTarget; }
    static float preDelayTarget(E& e) { return e.m_preDelayTarget; }
    static float sizeFactor(E& e) { return e.m_sizeFactor; }
    static float lengthEntry(E& e, int i) { return e.m_lengths[i]; }
    static float matrixGain(E& e, int c) { return e.m_tail[c].matrixGain; }
    static int32_t tapDelay(E& e, int c, int k) { return e.m_early[c].delays[k]; }
    static float tapGain(E& e, int c, int k) { return e.m_early[c].gains[k]; }
    static float allpassDelay(E& e, int stage) { return e.m_allpass[stage].line.targetDelay; }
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
    static float modulatedDelay(E& e, int c, float v) { return E::modulatedDelay(e.m_modDelay[c], v); }
};

}  // namespace Hallspace

namespace hallspace_test {

using Stereo = qor_test::StereoSignal;
using Access = Hallspace::HallspaceEngineTestAccess;

inline Stereo noise(size_t n, float amp = 0.5f, uint32_t seed = 4242) { return qor_test::stereoNoise(n, amp, seed); }

inline Stereo impulse(size_t n, bool left = true, bool right = true) {
    Stereo s(n);
    if (left) s.l[0] = 1.0f;
    if (right) s.r[0] = 1.0f;
    return s;
}

// The engine over a signal in place, in blocks.
inline Stereo runEngine(Hallspace::CHallspaceEngine& engine, Stereo s, int block = 512) {
    for (size_t at = 0; at < s.size(); at += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), s.size() - at));
        engine.process(s.l.data() + at, s.r.data() + at, n);
    }
    return s;
}

inline float peak(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

inline bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

}  // namespace hallspace_test
