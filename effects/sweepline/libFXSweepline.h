// The Sweepline signal engine: per sub-block of at most a millisecond, two
// tempo-synced envelopes, two LFOs and two modulation matrices move twelve
// targets; the wet copy runs through a low-pass and high-pass bank with
// resonances and two peaking bands, then mixes with the phase-matched dry copy.
// Host threads only store values; the audio thread applies them.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>

#include "CORE/CoreThreads.h"
#include "dsp/CutoffFilterBank.h"
#include "dsp/FXBase.h"
#include "dsp/libFXPingPongEnvelope.h"
#include "effects/shared/CCookbookBiquad.h"
#include "effects/shared/ClibFXLFO.h"
#include "effects/sweepline/CModHandler.h"
#include "effects/sweepline/SweeplineParameters.h"
#include "halyard/ProcessContext.h"

namespace Sweepline {

struct SweeplineTargetRecord {
    float current = 0.0f;
    Relaxed<float> target;
    float coefficient = 1.0f;
    Relaxed<float> modulated;
    float modulationSum = 0.0f;  // written through atomic_ref
};

// Destinations of one handler: speed, offset, then the twelve "LFO To" depths.
enum LfoDestination : int32_t { kLfoSpeed = 0, kLfoOffset, kLfoTo, kLfoDestinationCount = kLfoTo + 12 };

constexpr float kMinTempo = 20.0f;
constexpr float kMaxTempo = 999.0f;

class libFXSweepline : public libFX::CFXBase {
public:
    // Frames the dry and wet buffers hold: one sub-block at the most.
    static constexpr int32_t kBufferFrames = 1024;

    libFXSweepline();
    ~libFXSweepline() override;
    libFXSweepline(const libFXSweepline&) = delete;
    libFXSweepline& operator=(const libFXSweepline&) = delete;

    // Rates that are not finite or not above 0 are ignored.
    void setSampleRate(float rate) override;
    float getSampleRate() override { return m_rate; }
    // Tempi that are not finite or not above 0 are ignored, others held to 20..999.
    void setTempo(float bpm) override;
    float getTempo() override { return m_tempo; }
    // Any thread; values are taken up at the next sub-block.
    void setParameter(int index, float value) override;
    // Runs at the top of the next block.
    void reset() override;
    void setMaxBlockSize(int frames) override;

    void processBlock(const StereoBuffers& in, StereoBuffers& out, int32_t frames, double samplePosition,
                      const Halyard::TransportInfo* time);

    // Lent by the effect; until then modulation moves plain values directly.
    void setRanges(const SweeplineParameterRange* ranges) { m_ranges.store(ranges, std::memory_order_release); }
    // move(x, m, row): x moved by m toward the row's maximum or minimum in its normalised space.
    float move(float x, float m, int32_t row) const;

    libFX::libFXPingPongEnvelope* getEnvelope(int32_t k) { return k == 0 || k == 1 ? &m_envelopes[k] : nullptr; }
    int32_t getEnvelopeLength(int32_t k) const { return k == 0 || k == 1 ? int32_t(m_envelopeNote[k]) : kNoteValueBar; }
    CModHandler* getModHandler(int32_t k) { return &m_handlers[k < 0 ? 0 : (k > 1 ? 1 : k)]; }
    void setIndependentPlay(bool on);
    bool isIndependentPlay() const { return m_independentPlay; }
    void invertEnvelope(int32_t k);
    void reverseEnvelope(int32_t k);
    // Default shapes, empty matrices of five slots.
    void resetModulation();

    // Frames of the next sub-block at song position pos, at most `remaining`.
    int32_t getSubBlockLength(double pos, int32_t remaining);
    float* getModulationSum(int32_t row) { return &m_records[clampRow(row)].modulationSum; }
    float getModulatedValue(int32_t row) const { return m_records[clampRow(row)].modulated; }
    float getTarget(int32_t row) const { return m_records[clampRow(row)].target; }
    float getEnvelopeOutput(int32_t k) const { return m_envelopeOutput[k & 1]; }
    float getLfoOutput(int32_t k) const { return m_lfoOutput[k & 1]; }
    float getLfoDestination(int32_t k, int32_t d) const { return m_destinations[k & 1][d]; }
    double getLfoRate(int32_t k) const { return m_lfos[k & 1].getFrequency(); }
    double getBeatPosition() const { return m_beat; }
    float getCurrentVolume() const { return m_volume; }
    double getNoteRate(int32_t index) const { return m_noteRates[index]; }
    int32_t getTimeOffset() const { return m_timeOffset; }
    bool isEqOn() const { return m_eqOn; }
    const CutoffFilterBank& filterBank() const { return m_bank; }
    const CCookbookBiquad& eqBand(int32_t b) const { return m_eq[b & 1]; }
    libFX::ClibFXLFO& lfo(int32_t k) { return m_lfos[k & 1]; }

private:
    static int32_t clampRow(int32_t row) { return row < 0 ? 0 : (row >= kParameterCount ? kParameterCount - 1 : row); }
    void applyRate(float rate);
    void applyTempo(float bpm);
    void applyPending();
    void applySettings();
    double effectiveRate(int32_t k) const;
    bool updateModulation(int32_t n, double clock, bool playing, bool handlers);
    void moveTargets(int32_t first, int32_t envelopeAmounts, int32_t lfoAmounts0, int32_t lfoAmounts1,
                     int32_t destinationFirst, int32_t envelope, bool squareFrequencies);
    void applyTargets();
    void processEqualiser(int32_t n);
    void mixOutput(StereoBuffers& out, int32_t n, float mix);
    void buildNoteRateTable();
    // The entry of the note-rate table nearest to `want`, for LFO k.
    int32_t nearestNote(int32_t k, double want);
    void registerModSlots();
    void clearState();

    std::atomic<const SweeplineParameterRange*> m_ranges{nullptr};
    Relaxed<float> m_mix{1.0f};
    Relaxed<int32_t> m_timeOffset{0};
    Relaxed<bool> m_independentPlay{true};
    Relaxed<bool> m_eqOn{true};
    Relaxed<int32_t> m_lowpassSlope{1};
    Relaxed<int32_t> m_highpassSlope{1};
    int32_t m_appliedLowpassSlope = 1;
    int32_t m_appliedHighpassSlope = 1;
    float m_volume = 0.0f;
    float m_volumeCoefficient = 0.05f;
    SweeplineTargetRecord m_records[kParameterCount];
    Relaxed<bool> m_envelopeOn[2];
    Relaxed<int32_t> m_envelopeNote[2];
    Relaxed<bool> m_envelopePingPong[2];
    int32_t m_appliedEnvelopeNote[2] = {-1, -1};
    float m_envelopeOutput[2] = {};
    Relaxed<bool> m_lfoOn[2];
    Relaxed<bool> m_lfoSynced[2];
    Relaxed<double> m_lfoFreeRate[2];
    Relaxed<int32_t> m_lfoSyncedNote[2];
    Relaxed<float> m_lfoOffset[2];
    Relaxed<int32_t> m_lfoShape[2];
    Relaxed<float> m_lfoPhase[2];
    int32_t m_appliedLfoShape[2] = {-1, -1};
    float m_appliedLfoPhase[2] = {};
    float m_lfoOutput[2] = {};
    float m_destinations[2][kLfoDestinationCount] = {};
    float m_automation[2] = {};  // the sources "Aut 1" and "Aut 2", copied per sub-block
    CCriticalSection m_lock;
    float m_dry[2][kBufferFrames] = {};
    float m_wet[2][kBufferFrames] = {};
    Relaxed<float> m_rate{44100.0f};
    Relaxed<float> m_tempo{120.0f};
    float m_appliedRate = 0.0f;
    float m_appliedTempo = 0.0f;
    double m_beat = 0.0;
    double m_beatsPerSample = 0.0;
    std::atomic<bool> m_resetPending{false};
    std::atomic<bool> m_beatReset{false};
    CutoffFilterBank m_bank;
    bool m_dryPhased = true;  // the bank's side all-passes have followed the dry copy
    CCookbookBiquad m_eq[2];
    float m_eqApplied[2][3] = {};
    CModHandler m_handlers[2];
    libFX::libFXPingPongEnvelope m_envelopes[2];
    libFX::ClibFXLFO m_lfos[2];
    double m_noteRates[kNoteValueCount] = {};
    struct NearestNote {
        double want = std::numeric_limits<double>::quiet_NaN();  // never equal: the first search runs
        int32_t note = 0;
    };
    NearestNote m_nearest[2];
};

}  // namespace Sweepline
