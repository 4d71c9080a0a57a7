#include "effects/prismatic/PrismaticModulation.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace Prismatic {

void ModulationDelay::setLength(int32_t samples) {
    length = std::clamp(samples, int32_t(0), kModulationDelayCapacity);
    if (index >= length) index = 0;
}

float ModulationDelay::push(float value, int32_t frames) {
    if (length <= 0 || frames <= 0) return value;
    // The last slot read is the frames-th from the index; a block longer than
    // the ring reads what it wrote itself.
    // The index stays below the length, so one wrap brings any place back.
    float out = value;
    if (frames <= length) {
        int32_t at = index + frames - 1;
        if (at >= length) at -= length;
        out = at < written ? ring[at] : 0.0f;
    }
    int32_t left = std::min(frames, length);
    while (left > 0) {
        const int32_t run = std::min(left, length - index);
        // A block's worth of cells in whole vectors, written here: a call
        // would cost as much as the few stores.
        float* const cells = ring + index;
        const __m128 v = _mm_set1_ps(value);
        int32_t k = 0;
        for (; k + 4 <= run; k += 4) _mm_storeu_ps(cells + k, v);
        for (; k < run; ++k) cells[k] = value;
        index += run;
        written = std::max(written, index);
        if (index == length) index = 0;
        left -= run;
    }
    if (frames > length) index = int32_t((int64_t(index) + frames - length) % length);
    return out;
}

void LFOModulator::applySettings() {
    const double hz = frequency;
    if (hz != appliedFrequency) lfo.setFrequency(appliedFrequency = hz);
    const int32_t s = shape;
    if (s != appliedShape) lfo.setShape(appliedShape = s);
    const float p = phaseOffset;
    if (p != appliedPhaseOffset) lfo.setPhaseOffset(appliedPhaseOffset = p);
}

float morphPathWave(libFX::LFOWaveState* state) {
    auto* s = static_cast<MorphWaveState*>(state);
    float phase = s->phase - std::floor(s->phase);
    if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f;
    s->phase = phase;
    if (!s->path) return 0.0f;
    const float q = phase * float(kMorphPathPoints);
    const int32_t i = std::min(int32_t(q), kMorphPathPoints - 1);
    const int32_t j = i > kMorphPathPoints - 2 ? 0 : i + 1;
    const float f = q - float(i);
    const MorphPoint a = s->path[i], b = s->path[j];
    s->x = a.x + (b.x - a.x) * f;
    s->y = a.y + (b.y - a.y) * f;
    return 0.0f;
}

CMorphLFO::CMorphLFO(const MorphPoint* path) {
    setWaveState(&m_state);
    m_state.phase = 0.0f;
    m_state.path = path;
    ClibFXLFO::setWaveFunction(&morphPathWave);
    setFrequency(0.1);
}

void CMorphLFO::setWaveFunction(libFX::LFOWaveFunction) { ClibFXLFO::setWaveFunction(&morphPathWave); }

}  // namespace Prismatic
