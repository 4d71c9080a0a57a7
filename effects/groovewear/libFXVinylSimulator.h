// The vinyl simulation: colouring stages (wow, input curve, horn and tone
// equalisers with a multiband distortion and widening, ageing band limits,
// saturation, distortion), five noise sources before or after them, the
// dry/wet mix and a gate that fades the wet path out after quiet input.
//
// Threads: setParameter and setAutoOffTime store relaxed atomics; filter
// gains, age targets, a re-armed gate, a new rate and reset are posted and
// applied at the top of the next block. setSampleRate and setMaxBlockSize
// build recordings and buffers aside, which process adopts by pointer; the
// old ones are freed by the next such call, never on the audio thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "CORE/CoreHandOver.h"
#include "dsp/CutoffTableFilter.h"
#include "dsp/FXBase.h"
#include "dsp/libFXBitcrusher.h"
#include "dsp/quill/BiquadArrays.h"
#include "effects/groovewear/GroovewearParameters.h"
#include "effects/groovewear/GroovewearSounds.h"
#include "effects/groovewear/SamplePlayer.h"
#include "effects/groovewear/libFXDistortion.h"
#include "effects/groovewear/libFXMBDistortion.h"
#include "effects/shared/CCookbookBiquad.h"
#include "effects/shared/CVibrato.h"
#include "dsp/CNChannelBuffer.h"

namespace libFX {

extern const uint32_t kNoiseMultipliers[64];
extern const float kEngineRates[4];

// The twelve slots' recordings converted to one rate, each read-only once
// made. A set may make its slots only when they are asked for.
class SampleRecordings {
public:
    // allMade: the maker fills every slot before handing the set out.
    explicit SampleRecordings(bool allMade = false) {
        for (auto& made : m_made) made.store(allMade, std::memory_order_relaxed);
    }
    virtual ~SampleRecordings() = default;
    SampleRecordings(const SampleRecordings&) = delete;
    SampleRecordings& operator=(const SampleRecordings&) = delete;

    // Any thread: whether the slot's recording is there to read.
    bool isMade(int slot) const { return m_made[slot].load(std::memory_order_acquire); }
    // Any thread but the audio thread: the slot's recording made now, when it is not yet.
    virtual void make(int slot) const { (void)slot; }
    // Any thread, the audio thread too: the slot made soon, on a thread of the set's own.
    virtual void request(int slot) const { (void)slot; }

    SampleRecording recordings[Groovewear::kSoundSlotCount];

protected:
    void markMade(int slot) const { m_made[slot].store(true, std::memory_order_release); }

private:
    mutable std::atomic<bool> m_made[Groovewear::kSoundSlotCount];
};

class libFXVinylSimulator : public CFXBase {
public:
    static constexpr int kSlots = Groovewear::kSoundSlotCount;
    // Hands out the recordings of the engine's samples at a rate (0: silent
    // ones), which several engines may share; null when they cannot be had.
    // The engine has a slot made once a source plays it, and from then on at
    // every rate; until then the slot need not be made.
    using RecordingSource = std::function<std::shared_ptr<const SampleRecordings>(float rate)>;
    static constexpr float kSilenceThreshold = 0.0039810711f;
    // Blocks longer than this run in slices of it.
    static constexpr int kMaxSlice = 8192;
    // Recordings are converted up to this rate; above it the players are silent.
    static constexpr float kMaxRecordingRate = 384000.0f;
    static constexpr float kMaxRate = 1536000.0f;
    static constexpr float kMaxAutoOffSeconds = 5.0f;

    libFXVinylSimulator();
    ~libFXVinylSimulator() override;

    // frames of any length; in and out may be the same block.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Rates outside 0..1536000 Hz (and non-finite ones) are ignored.
    void setSampleRate(float hz) override;
    // Plain value of row `index`; other indices and non-finite values are ignored.
    void setParameter(int index, float value) override;
    void reset() override;
    void setMaxBlockSize(int frames) override;

    // Before blocks run (the effect calls it while it is made).
    void setSample(ISample* sample, int slot, bool play, bool fromLoopStart);
    // Before the first rate: where the recordings come from instead of the
    // engine's own conversion. It must give what the players' samples convert to.
    void setRecordingSource(RecordingSource source) { m_recordingSource = std::move(source); }
    // Non-finite times are ignored, others held within 0..5 s.
    void setAutoOffTime(float seconds);
    float getAutoOffTime() const { return m_autoOffSeconds.load(std::memory_order_relaxed); }

    // Frees recordings and buffers the audio thread has let go; any thread
    // but the audio thread.
    void releaseRetired();

    // Seeds the noise as construction does with a value of rand().
    void setNoiseSeed(uint32_t r);

    // The last value row `index` received; NaN before the first.
    float parameterValue(int index) const;

    // State for tests and displays; read while no block runs.
    uint32_t noiseRandomState() const { return m_random; }
    int32_t fadeLength() const { return m_fadeLength; }
    int32_t fadeCounter() const { return m_fadeCounter; }
    int32_t holdCountdown() const { return m_holdCountdown; }
    int32_t autoOffLength() const { return m_autoOffLength.load(std::memory_order_relaxed); }
    bool fading() const { return m_fading; }
    float mixCurrent() const { return m_mixCurrent; }
    float wowDepth() const { return m_wowDepth; }
    float crackleLowCutCurrent() const { return m_crackleCut.current; }
    float scratchLowCutCurrent() const { return m_scratchCut.current; }
    // 0 low current, 1 high current, 2 low target, 3 high target (Hz).
    float ageLimit(int i) const { return m_ageLimits[i]; }
    const SamplePlayer& player(int slot) const { return m_players[slot]; }
    const CCookbookBiquad& inputFilter(int i) const { return m_inputEq[i]; }
    const CCookbookBiquad& toneFilter(int i) const { return m_toneFilters[i]; }
    const CCookbookBiquad& hornFilter(int i) const { return m_hornFilters[i]; }
    const CCookbookBiquad& distortionFilter(int i) const { return m_distortionFilters[i]; }
    const CutoffTableFilter& ageLane(int i) const { return m_ageLanes[i]; }
    int32_t sliceFrames() const { return m_inUseBlocks ? m_inUseBlocks->frames : 0; }

private:
    // The three work buffers of one slice length.
    struct BlockBuffers {
        Halyard::CNChannelBuffer play, dry, wet;
        int32_t frames = 0;
    };
    struct RecordingSet {
        std::shared_ptr<const SampleRecordings> made;
    };
    // The players' samples converted to `rate` by the players themselves.
    std::shared_ptr<const SampleRecordings> convertRecordings(float rate);
    // The slots the sources play with the values set now.
    unsigned playedSlots() const;
    // Any thread: marks the slots the sources play now as wanted; new ones are
    // made at once, or requested on an audio thread.
    void wantPlayedSlots();
    // The audio thread: players of wanted slots take their recordings once made.
    void takeMadeSlots();
    // The host values one slice works with, read once at its start.
    struct Settings {
        float mixTarget, humGain, scratchGain, crackleGain, noiseGain, noiseColour;
        float tone, horn, distortion, vintage, engine, age, rumbleGain;
        float scratchCutTarget, crackleCutTarget, crackleBefore;
        int humSlot, scratchType, crackleType, engineSpeed, rumbleType;
        bool autoOff, inputEq, humBefore, scratchBefore, noiseBefore, rumbleBefore;
    };
    // A crackle or scratch source's two low-cut lanes and their glide.
    struct LowCut {
        LowCut();
        CutoffTableFilter left, right;
        float current = 10.0f;
    };
    struct PinkState {
        float s[6] = {};
        float delayed = 0.0f;
    };

    enum Posted : unsigned {
        kPostRate = 1u,
        kPostToneGains = 2u,
        kPostHornGains = 4u,
        kPostDistortionGains = 8u,
        kPostAgeTargets = 16u,
        kPostReset = 32u,
        kPostRearm = 64u,
    };

    void post(unsigned what) { m_posted.fetch_or(what, std::memory_order_release); }
    void applyPosted();
    void applyRate(float hz);
    void applyReset();
    void adoptStorage();
    Settings readSettings() const;
    BlockBuffers* makeBlockBuffers(int frames) const;

    void processSlice(BlockBuffers& b, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int n);
    void detectQuiet(const StereoBuffers& dry, int n, bool autoOff);
    void addSources(bool before, const Settings& s, const StereoBuffers& wet, StereoBuffers& play, int n);
    void sampledSource(LowCut& cut, float target, int slot, float gain, const StereoBuffers& wet, StereoBuffers& play,
                       int n);
    void noiseStage(const StereoBuffers& in, const StereoBuffers& out, int n, float gain, float colour);
    float drawNoise();

    // Colouring stages.
    void wowStage(const StereoBuffers& dry, int n, float target, int speed);
    void inputStage(const StereoBuffers& dry, const StereoBuffers& wet, int n, bool on);
    void hornStage(const StereoBuffers& wet, int n, float horn);
    void toneStage(const StereoBuffers& wet, const StereoBuffers& dry, int n, float tone);
    void ageStage(const StereoBuffers& wet, const StereoBuffers& dry, int n, float age);
    void vintageStage(const StereoBuffers& wet, int n, float vintage);
    void distortionStage(const StereoBuffers& wet, int n, float distortion);
    void fadeStage(const StereoBuffers& wet, int n);
    void updateAgeTargets();

    // Host-written values.
    std::atomic<float> m_received[Groovewear::kParameterCount];
    std::atomic<float> m_mixTarget{0.0f};
    std::atomic<bool> m_autoOffEnabled{true};
    std::atomic<bool> m_inputEqOn{false};
    std::atomic<float> m_humGain{0.0f};
    std::atomic<int> m_humSlot{0};
    std::atomic<bool> m_humBefore{false};
    std::atomic<float> m_scratchGain{0.0f};
    std::atomic<float> m_scratchCutTarget{10.0f};
    std::atomic<int> m_scratchType{0};
    std::atomic<bool> m_scratchBefore{false};
    std::atomic<float> m_crackleGain{0.0f};
    std::atomic<float> m_crackleCutTarget{10.0f};
    std::atomic<int> m_crackleType{0};
    std::atomic<float> m_crackleBefore{0.0f};
    std::atomic<float> m_tone{0.0f};
    std::atomic<float> m_horn{0.0f};
    std::atomic<float> m_distortion{0.0f};
    std::atomic<float> m_vintage{0.0f};
    std::atomic<float> m_noiseGain{0.0f};
    std::atomic<float> m_noiseColour{0.0f};
    std::atomic<bool> m_noiseBefore{false};
    std::atomic<float> m_engine{0.0f};
    std::atomic<int> m_engineSpeed{0};
    std::atomic<float> m_age{0.0f};
    std::atomic<float> m_ageOffset{0.0f};
    std::atomic<float> m_rumbleGain{0.0f};
    std::atomic<int> m_rumbleType{0};
    std::atomic<bool> m_rumbleBefore{false};
    std::atomic<float> m_rate{44100.0f};
    std::atomic<float> m_autoOffSeconds{0.5f};
    std::atomic<int32_t> m_autoOffLength{22050};
    std::atomic<unsigned> m_posted{0};
    std::atomic<float> m_postedRate{44100.0f};

    // Audio-thread state.
    float m_mixCurrent = 0.0f;
    int32_t m_holdCountdown = 0;
    int32_t m_fadeCounter = 0;
    int32_t m_fadeLength = 441;
    int32_t m_fadeStart = 0;
    bool m_fading = false;
    float m_wowDepth = 0.0f;

    SamplePlayer m_players[kSlots];
    Core::AdoptedStorage<BlockBuffers> m_blocks;
    BlockBuffers* m_inUseBlocks = nullptr;
    // Frames of the buffers offered last; the buffers' contents never reach the output.
    int m_offeredFrames = 0;
    Core::AdoptedStorage<RecordingSet> m_recordings;
    RecordingSet* m_inUseRecordings = nullptr;
    float m_recordingRate = 0.0f;  // host side: the rate of the last set made
    RecordingSource m_recordingSource;
    // Slots a source has played (only ever grows), the last set offered
    // (host side, under the lock) and the slots whose players hold recordings
    // of the set in use (audio thread).
    std::atomic<unsigned> m_wantedSlots{0};
    std::mutex m_offeredLock;
    std::shared_ptr<const SampleRecordings> m_offered;
    unsigned m_playerSlots = 0;

    CCookbookBiquad m_inputEq[2];
    std::unique_ptr<libFXMBDistortion> m_multiband[2];  // wet path, dry path
    CCookbookBiquad m_toneFilters[4];
    CCookbookBiquad m_hornFilters[4];
    // High-pass left, high-pass right, low-pass left, low-pass right; four
    // sections, the high-pass lanes at 10 Hz, the low-pass lanes at 22050 Hz.
    CutoffTableFilter m_ageLanes[4] = {CutoffTableFilter(8, 4, 1, 0.0), CutoffTableFilter(8, 4, 1, 0.0),
                                       CutoffTableFilter(8, 4, 0, 22050.0), CutoffTableFilter(8, 4, 0, 22050.0)};
    quill::BiquadArraysStereo m_ageAllpass[4] = {quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12),
                                                 quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12)};
    float m_ageLimits[4] = {0.0f, 22050.0f, 0.0f, 22050.0f};
    bool m_ageRefresh[2] = {true, true};
    std::unique_ptr<libFXDistortion> m_ageDistortion;
    std::unique_ptr<libFXBitcrusher> m_rateReducer;
    std::unique_ptr<libFXDistortion> m_secondDistortion;
    CCookbookBiquad m_distortionFilters[4];
    DSP::FX::CVibrato m_wow;

    // Noise generator.
    PinkState m_pink[2];
    // Four sections at 80 Hz, designed once at the rate of construction and never retuned.
    CutoffTableFilter m_noiseHighPass[2] = {CutoffTableFilter(8, 4, 1, 80.0), CutoffTableFilter(8, 4, 1, 80.0)};
    uint32_t m_random = 0;
    uint32_t m_randomMultiplier = 0;
    float m_brownOneMinusA = 0.0f;
    float m_brownA = 0.0f;
    float m_brown[2] = {};
    float m_whiteOneMinusG = 0.0f;
    float m_whiteG = 0.0f;
    float m_white[2] = {};

    LowCut m_crackleCut;
    LowCut m_scratchCut;
};

}  // namespace libFX
