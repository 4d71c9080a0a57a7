// Freeze and stutter engine at 44100 Hz, two channels: a record ring read back
// at a movable speed through two grains and a phase vocoder (pitch-shifted by a
// delay-line transposer), mixed, then volume, cutoff filters and a bit and rate
// reducer. Six tempo-synced envelopes modulate it while frozen; queued events
// switch the freeze and send the read point back to the write point.
#pragma once
#include <cstdint>
#include <memory>

#include "CORE/CoreThreads.h"
#include "dsp/BlockTable.h"
#include "dsp/CTransposeDelay.h"
#include "dsp/CutoffFilterBank.h"
#include "dsp/FXBase.h"
#include "dsp/libFXBitcrusher.h"
#include "dsp/libFXPingPongEnvelope.h"
#include "effects/glaciate/engine/ChannelStorage.h"
#include "effects/glaciate/engine/GlaciateParameterIndex.h"
#include "effects/glaciate/engine/EngineEventQueue.h"
#include "effects/glaciate/engine/FreezingBuffer.h"
#include "effects/glaciate/engine/PhaseVocoder.h"
#include "dsp/CNChannelBuffer.h"

namespace Glaciate {

// Range of one parameter of the effect's table.
struct ParameterRange {
    float minimum;
    float maximum;
    float skew;
};

enum EngineEventType : int32_t { kEventFreezeOn = 1, kEventFreezeOff = 2, kEventRetrigger = 3 };

struct EnvelopeSlot {
    Relaxed<bool> enabled{false};
    Relaxed<int32_t> mode{0};  // 0 breakpoint curve, 1 steps
    Relaxed<int32_t> noteValueIndex{0};
    Relaxed<bool> loop{false};
    Relaxed<bool> pingPong{false};
    libFX::libFXPingPongEnvelope envelope;
    BlockTable* steps = nullptr;
    // Step position last evaluated, for the step editor.
    Relaxed<double> stepPosition{0.0};
};

// A control value delayed by exactly its ring length of frames.
struct ControlDelay {
    float* ring = nullptr;
    int32_t index = 0;
    int32_t length = 0;

    // Writes v for n frames; returns the last value taken out.
    float run(float v, int n);
    // Every slot holds `fill`; nothing is written until a run needs it.
    void clear(float fill = 0.0f);

    // The `pending` slots from `index` on hold `levelValue` without having been
    // written (all of them while the ring is level since the last clear).
    int32_t pending = 0;
    float levelValue = 0.0f;
};

class libFXGlaciate : public libFX::CFXBase {
public:
    static constexpr int kStoredParameters = kSeqLength;  // the sequencer rows stay with the effect
    static constexpr int kSlots = 6;
    static constexpr int kDelayCompensationExtra = 3170;
    enum DelayIndex {
        kDelayGrainPitch,
        kDelaySpectralPitch,
        kDelaySpeed,
        kDelayGrainSize,
        kDelayOverlap,
        kDelaySpectralMix,
        kDelayHold,
        kDelayHighpass,
        kDelayLowpass,
        kDelayVolume,
        kDelayReducer,
        kDelayCount
    };

    // recordFrames: the record ring's first length (setRecordLength).
    explicit libFXGlaciate(CCriticalSection* lock, int recordFrames = libFXFreezingBuffer::kDefaultLength);
    ~libFXGlaciate() override;
    libFXGlaciate(const libFXGlaciate&) = delete;
    libFXGlaciate& operator=(const libFXGlaciate&) = delete;

    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    void setSampleRate(float hz) override;
    void setTempo(float bpm) override;
    // The audio thread, or while no block runs: storeParameter, then what the
    // change does to the engine's own objects (envelopes, filters, step tables).
    void setParameter(int index, float value) override;
    void reset() override;
    void setMaxBlockSize(int frames) override;

    // False when the ring cannot be allocated; the old one then stays.
    bool setRecordLength(int frames);
    int getRecordLength() const { return freezing.ringLength; }
    int getReadOffset() const { return readOffset; }
    // Null outside 0..5.
    libFX::libFXPingPongEnvelope* getEnvelope(int slot);
    BlockTable* getStepTable(int slot);
    double getStepPosition(int slot) const;
    void setTransportPlaying(bool playing);
    void setEnvelopeLength(int parameterIndex, double noteValueIndex);
    // Any thread: the plain values of a change (the parameter store, the bases,
    // the slot flags and step counts, the reset edge), stored at once; the rest
    // follows with setParameter or setEnvelopeLength on the audio thread.
    void storeParameter(int index, float value);
    void storeEnvelopeLength(int parameterIndex, double noteValueIndex);
    // Queues {type, 4096, force}; false when the queue is full.
    bool postEvent(int type, bool force);
    void setBeatPosition(double quarterNotes) { beatPosition = quarterNotes; }

    // Distance in samples from the song position to the slot's next step.
    int samplesToNextStep(int slot, double songPosition);
    // Once per control sub-block, before its audio.
    void updateModulation(int frames, double songPosition);

    // Read by tests and the editor.
    bool isFrozen() const { return frozen; }
    double getBeatPosition() const { return beatPosition; }
    float getStoredParameter(int index) const;
    const libFXFreezingBuffer& freezingBuffer() const { return freezing; }
    const CutoffFilterBank& filterBank() const { return filters; }
    const CTransposeDelay& transposeDelay() const { return transposer; }
    const libFX::libFXBitcrusher& bitcrusher() const { return crusher; }
    const PhaseVocoder* phaseVocoder() const { return vocoder.get(); }
    int pendingEvents() const { return events.pendingSize(); }
    int delayCompensationLength() const { return delayCompLength; }

    // Set by the effect right after construction: 72 ranges by parameter index.
    const ParameterRange* parameterRanges = nullptr;

    // The delayed value of a control (DelayIndex) as the last sub-block used it.
    float delayedControl(int which) const;
    // Called after each control sub-block with its song position in samples
    // and its length; for measurements.
    void (*subBlockObserver)(void* user, double songPosition, int frames) = nullptr;
    void* subBlockObserverUser = nullptr;

private:
    void refreshSlot(int slot);
    void fire(const EngineEvent& e);
    void runChunks(const float* inL, const float* inR, float* outL, float* outR, int n);
    float modulate(int parameter, float base, float sum) const;
    int slotOfParameter(int index, int offset) const;
    // The slot whose six rows (enable to ping-pong) hold the index; -1 for none.
    int slotOfParameter(int index) const;

    Relaxed<float> stored[kStoredParameters];
    Relaxed<bool> frozen{false};
    float speed = 1.0f;
    Relaxed<float> speedBase{1.0f};
    int32_t grainSize = 512;
    Relaxed<int32_t> grainSizeBase{512};
    float overlap = 1.0f;
    Relaxed<float> overlapBase{1.0f};
    float pitch = 0.0f;
    float pitchSmoothed = 0.0f;
    float grainPitch = 0.0f;
    Relaxed<float> pitchBase{0.0f};
    int32_t frameSize = 4096;
    int32_t overlapFactor = 4;
    int32_t hop = 1024;
    float spectralMix = 0.0f;
    Relaxed<float> spectralMixBase{0.0f};
    float hold = 0.0f;
    Relaxed<float> holdBase{0.0f};
    float highpassCutoff = 0.0f;
    float lowpassCutoff = 22050.0f;
    float volume = 1.0f;
    Relaxed<float> volumeBase{1.0f};
    float reducer = 1.0f;
    float reducerSmoothed = 1.0f;
    // Frames left before the next smoothing step of pitch and reducer.
    int smoothingLeft = 0;
    Relaxed<float> reducerBase{1.0f};
    CCriticalSection* lock;
    libFXFreezingBuffer freezing;
    Halyard::CNChannelBuffer spectralOut;
    Halyard::CNChannelBuffer spectralIn;
    EnvelopeSlot slots[kSlots];
    Relaxed<int32_t> readOffset{0};  // read by the editor
    std::unique_ptr<PhaseVocoder> vocoder;
    // No block has run since setMaxBlockSize made the vocoder and the frame buffers.
    bool sizedUnused = false;
    // Whether a chunk has run since the frame and delay-compensation buffers
    // were last cleared (fresh ones are zero).
    bool chunksRan = false;
    int32_t samplesToNextFrame = 0;
    int32_t spectralReadIndex = 0;
    Relaxed<double> beatPosition{0.0};
    double beatsPerSample = 0.0;
    Relaxed<bool> transportPlaying{false};
    CutoffFilterBank filters;
    Relaxed<bool> resetLatch{false};
    libFX::libFXBitcrusher crusher;
    CTransposeDelay transposer;
    Halyard::CNChannelBuffer delayComp;
    int32_t delayCompIndex = 0;
    int32_t delayCompLength = 0;
    // Slots from delayCompIndex on not written since the ring was made or
    // cleared: they give zeros.
    int32_t delayCompPending = 0;
    ControlDelay delays[kDelayCount];
    EngineEventQueue events;
};

}  // namespace Glaciate
