// The modulators of the Prismatic effect: four drawn envelopes, two LFOs and
// the morph LFO that replays a recorded XY path, each envelope and LFO with a
// delay ring that lines its values up with the audio the FFT engine is about
// to process. Everything runs at 44.1 kHz.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "dsp/libFXPingPongEnvelope.h"
#include "effects/prismatic/PrismaticParameters.h"
#include "effects/shared/ClibFXLFO.h"

namespace Prismatic {

constexpr int32_t kModulationDelayCapacity = 4096;
constexpr int32_t kMorphPathPoints = 4096;

struct ModulationDelay {
    // Cells from written on have never been written and read as 0: writes run
    // on from the index, which is 0 or where the last ones ended, so the
    // written cells are the first ones.
    float ring[kModulationDelayCapacity];
    int32_t written = 0;
    int32_t index = 0;
    int32_t length = kModulationDelayCapacity;

    // Lengths outside 0..4096 are held to it; the ring's contents stay.
    void setLength(int32_t samples);
    // Writes the value frames times and answers the value written length samples
    // earlier; a length or frames of 0 passes the value through.
    float push(float value, int32_t frames);
};

// What envelopes and LFOs share: parameter values stored from any thread, and
// the delayed value of the last block.
struct Modulator {
    Relaxed<bool> enabled{false};
    Relaxed<float> targets[kTargetCount];
    Relaxed<bool> links[4] = {true, true, true, true};
    ModulationDelay delay;
    Relaxed<float> currentValue{0.0f};
};

struct EnvelopeModulator : Modulator {
    libFX::libFXPingPongEnvelope envelope;
    // What the parameters ask for; the audio thread hands changes to the envelope.
    Relaxed<float> lengthInBeats{4.0f};
    Relaxed<float> offset{0.0f};
    float appliedBeats = -1.0f;
    float appliedOffset = -2.0f;
};

struct LFOModulator : Modulator {
    libFX::ClibFXLFO lfo;
    Relaxed<float> speed{0.0f};
    Relaxed<bool> synced{true};
    Relaxed<float> offset{0.0f};
    Relaxed<float> halfOffset{0.0f};
    Relaxed<float> scale{1.0f};
    // 0, 11 or 22: the note-list offset of the sync modifier, for the editor.
    Relaxed<int32_t> syncOffset{0};
    // What the parameters ask for; the audio thread hands changes to the LFO.
    Relaxed<double> frequency{1.0};
    Relaxed<int32_t> shape{libFX::kLFOSine};
    Relaxed<float> phaseOffset{1.0f};
    double appliedFrequency = -1.0;
    int32_t appliedShape = -1;
    float appliedPhaseOffset = -1.0f;

    // The audio thread: the LFO takes what the parameters asked for.
    void applySettings();
};

struct MorphPoint {
    float x, y;
};
static_assert(sizeof(MorphPoint) * kMorphPathPoints == 32768);

// The wave state of the morph LFO: the LFO's own record, the path it plays and
// the point it last read.
struct MorphWaveState : libFX::LFOWaveState {
    const MorphPoint* path = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};

// Wraps the phase into 0..1 and reads the path there, point 4095 leading to
// point 0; the LFO's own value is 0.
float morphPathWave(libFX::LFOWaveState* state);

// An LFO whose wave plays the morph path.
class CMorphLFO : public libFX::ClibFXLFO {
public:
    explicit CMorphLFO(const MorphPoint* path);
    // Ignores its argument: the wave is always the path.
    void setWaveFunction(libFX::LFOWaveFunction function) override;
    float getX() const { return m_state.x; }
    float getY() const { return m_state.y; }

private:
    MorphWaveState m_state;
};

}  // namespace Prismatic
