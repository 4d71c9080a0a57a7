// The Chopstep DSP: the gate engine driven by the eleven parameters and tied,
// once per call, to the host's musical position unless Free Run is on.
#pragma once
#include <cstdint>

#include "dsp/FXBase.h"
#include "effects/chopstep/CGateEngine.h"
#include "halyard/ProcessContext.h"

namespace Chopstep {

class libFXChopstep : public libFX::CFXBase {
public:
    static constexpr float kMinTempo = 20.0f;
    static constexpr float kMaxTempo = 999.0f;

    libFXChopstep();

    void setSampleRate(float hz) override;
    // Tempi that are not finite or not above 0 are ignored; others held to 20..999.
    void setTempo(float bpm) override;
    // Row of the parameter table and its plain value.
    void setParameter(int index, float value) override;
    // Back to step 0 with primed gains, at the top of the next process call.
    void reset() override;

    using libFX::CFXBase::process;
    // Gates in into out (which may be in); transport may be null (stopped, position 0).
    void process(const StereoBuffers& in, StereoBuffers& out, int frames, const Halyard::TransportInfo* transport);

    CGateEngine& getEngine() { return engine; }
    const CGateEngine& getEngine() const { return engine; }
    bool isFreeRunning() const { return freeRun; }
    int32_t getOffsetSteps() const { return offsetSteps; }
    int32_t getLengthSteps() const { return lengthSteps; }

private:
    // The host position in samples, one whole pattern length ahead.
    double hostPosition(const Halyard::TransportInfo* transport) const;

    CGateEngine engine;
    bool lastPlaying = false;
    Relaxed<bool> freeRun{false};
    Relaxed<int32_t> offsetSteps{0};
    Relaxed<int32_t> speedIndex{0};
    Relaxed<int32_t> lengthSteps{0};
    Relaxed<bool> resetPending{false};
};

}  // namespace Chopstep
