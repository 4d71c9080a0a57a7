// The transfer-curve distortion engine: every sample bent through a table
// chosen by its sign, at the host rate or oversampled, between a pre and a
// post gain, with a gliding low-pass/high-pass tone filter before or after
// the bend and a dry path delayed and phase-shifted along with the wet one.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "CORE/CoreThreads.h"
#include "dsp/CutoffTableFilter.h"
#include "dsp/FXBase.h"
#include "dsp/SampleRateConvertBank.h"
#include "dsp/ZeroPages.h"
#include "dsp/quill/BiquadArrays.h"
#include "effects/curvebend/CFixedTimeNPoint.h"
#include "effects/curvebend/TransferCurve.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/DelayCompensator.h"

namespace libFX {

// What the bend reads for one sample sign. Written by parameter changes and
// the table builder on any thread, read by the audio thread.
struct ShaperPolarity {
    std::atomic<const float*> table{nullptr};  // the front table
    std::atomic<float> smoothing{0.0f};
    std::atomic<float> noiseFloor{0.0f};  // below it samples pass unchanged
    std::atomic<float> ownSmoothing{0.0f};
    std::atomic<float> ownNoiseFloor{0.0f};
};

class libFXCurvebend : public CFXBase {
public:
    enum Polarity : int { kPositive = 0, kNegative = 1 };
    static constexpr int kTableSize = 32000;
    static constexpr int kTableStorage = 32010;
    static constexpr int kLastEntry = kTableSize - 1;
    static constexpr int kOversamplingChoices = 5;
    static constexpr int kRenderSteps = 128;
    // Longest run the converters and the dry copy are sized for; longer host
    // blocks are processed in runs of this length.
    static constexpr int kMaxRun = 2048;
    // Most points a stored curve may bring: a build costs the square of the
    // count, and the builder's arrays hold this many without growing.
    static constexpr int kMaxCurvePoints = 128;

    libFXCurvebend();
    ~libFXCurvebend() override;
    libFXCurvebend(const libFXCurvebend&) = delete;
    libFXCurvebend& operator=(const libFXCurvebend&) = delete;

    // Allocates nothing and never waits: a block that meets a rate or size
    // change in progress on another thread passes through unchanged.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    void setSampleRate(float hz) override;
    // Index: a Curvebend::ParameterIndex row; any thread. An oversampling
    // change takes effect at the next block.
    void setParameter(int index, float value) override;
    void reset() override;
    void setMaxBlockSize(int frames) override;

    // Delay of the output in host samples, the same in every oversampling mode:
    // the converters' round trip (which the host-rate path is delayed by too)
    // and the tone filter's delay at rest.
    int getLatency() const { return m_latency.load(std::memory_order_relaxed); }
    // The converters' round trip at the default factor, rounded; the factors'
    // own lie within half a sample of it.
    int converterDelay() const;
    static int restingFilterDelay(float hostRate);

    // New tables for both polarities (only the positive one while the curves
    // are linked), waiting for a build in progress on another thread.
    void rebuildTables();
    // The same without waiting: while another thread builds, or edits a
    // curve, the rebuild is left to that thread. Answers whether it ran here.
    bool requestRebuild();
    // Fills dst from the polarity's curve, smoothing and noise floor; false
    // when wait is off and the curve is busy.
    bool buildTable(int polarity, float* dst, bool wait = true);
    // Each changes a curve and rebuilds; nothing for another polarity.
    void invertCurve(int polarity);
    void copyCurve(int fromPolarity);
    void resetCurve(int polarity);

    CFixedTimeNPoint* getCurve(int polarity);
    // The front table the bend reads for the polarity's own samples.
    const float* getTable(int polarity) const;
    // One sample through the bend of the moment.
    float bend(float x) const;
    // Rebuilds completed since construction.
    int getTablesBuilt() const { return m_tablesBuilt.load(std::memory_order_relaxed); }
    // Whether some thread is building a table now.
    bool isBuilding() const { return m_building.load(std::memory_order_relaxed) > 0; }

    const ShaperPolarity& polarity(int p) const { return p == kNegative ? m_negative : m_positive; }
    bool curvesLinked() const { return m_curveLink.load(std::memory_order_relaxed); }
    // The factor of the last block.
    int getOversamplingFactor() const { return m_factor; }
    float getHighpassTarget() const { return m_highpassTarget.load(std::memory_order_relaxed); }
    float getLowpassTarget() const { return m_lowpassTarget.load(std::memory_order_relaxed); }
    float getHighpassCutoff() const { return m_highpassCurrent; }
    float getLowpassCutoff() const { return m_lowpassCurrent; }
    const CutoffTableFilter& highpassLane() const { return m_highpass[0]; }
    const CutoffTableFilter& lowpassLane() const { return m_lowpass[0]; }

    static int factorOf(int choice);

private:
    void processRun(const float* inL, const float* inR, float* outL, float* outR, int n);
    // The bend over m frames; answers whether every frame read was silent.
    bool bendFrames(const float* inL, const float* inR, float* outL, float* outR, int m) const;
    // The table `source` holds, announced in `slot` for as long as the block
    // reads it: the builder writes no table a slot names.
    static const float* holdTable(const std::atomic<const float*>& source, std::atomic<const float*>& slot);
    // Waits while the audio thread reads `table`.
    void waitUntilUnread(const float* table) const;
    void applyToneFilter(float* wetL, float* wetR, float* dryL, float* dryR, int n);
    void glideStep();
    void copyDryCoefficients();
    void clearFilterStates();
    void applyOversamplingChoice();
    void tuneConverters();
    // Clears the factor's converters unless they hold only zeros already.
    void resetBanks(int choice);
    void clearCompensation();

    // The builder: these called with the builder lock held.
    bool buildAndSwap(bool wait);
    // With a slot, dst is the slot's own table, and a table another engine
    // built may stand in for it.
    bool buildHeldTable(int polarity, float* dst, bool wait, int slot = -1);
    // What the bend reads for a slot: its own table or the shared one standing in.
    const float* slotTable(int slot) const;
    // The slot's own table made to hold what the shared one does below entry d.
    void ownSlot(int slot, int d, bool mayFree);
    // Lets go of the slot's shared table once the audio thread reads it no
    // more; without mayFree it is parked rather than perhaps freed.
    void releaseShare(int slot, bool mayFree);
    // The scratch curve rendered into `rendered` (m_render or kTableSize
    // floats of its like) from entry d on; its entries d .. kLastEntry warped
    // into entries[0 ..].
    void renderTable(int d, float first, float* rendered);
    void warpTable(int d, const float* rendered, float* entries) const;
    // Runs the pending rebuilds and leaves the builder lock; a request that
    // arrives while the lock is being left is taken up again.
    void runPending(bool wait);

public:
    struct TableInputs;
    struct BuiltTable;

private:
    ShaperPolarity m_positive;
    ShaperPolarity m_negative;
    std::atomic<ShaperPolarity*> m_activeNegative{&m_negative};
    // The four tables and the render buffer, on fresh zero pages (on the heap
    // when none can be had).
    ZeroPages m_tablePages;
    std::unique_ptr<float[]> m_tableHeap;
    float* m_tables[4] = {};
    // Per polarity, the slots of the front and the back table.
    int m_front[2] = {0, 1};
    int m_back[2] = {2, 3};
    // A slot whose table is one the engines share holds it here; its own
    // table is then left as it was.
    std::shared_ptr<const BuiltTable> m_slotShare[4];
    // A share a slot let go of in a build that may not free (an audio thread's),
    // held until that slot's next build that may.
    std::shared_ptr<const BuiltTable> m_parkedShare[4];
    // Entries below these are zero in the slots' own tables.
    int m_zeroBelow[4] = {kTableSize, kTableSize, kTableSize, kTableSize};
    // The tables the running block reads, positive and negative side.
    mutable std::atomic<const float*> m_reading[2] = {nullptr, nullptr};

    std::atomic<bool> m_noiseLink{false};
    std::atomic<bool> m_curveLink{true};
    std::atomic<bool> m_smoothLink{false};
    std::atomic<float> m_mix{1.0f};
    std::atomic<int> m_requestedChoice{0};
    int m_choice = 0;
    int m_factor = 1;
    std::atomic<float> m_postGain{1.0f};
    std::atomic<float> m_preGain{1.0f};
    std::atomic<bool> m_filterPre{false};

    // Held by a block and by rate and size changes.
    CCriticalSection m_dspLock;
    // Converters for the factors 2, 4, 8 and 16, kept tuned so that a change
    // of factor is a choice between them.
    std::unique_ptr<CSampleRateConvertBank> m_wet[kOversamplingChoices];
    std::unique_ptr<CSampleRateConvertBank> m_dry[kOversamplingChoices];
    // Whether a block ran through the factor's converters since they were
    // last prepared or cleared.
    bool m_banksRan[kOversamplingChoices] = {};
    Halyard::CNChannelBuffer m_dryCopy;
    // The host-rate path's delay, equal to the converters' round trip.
    DelayCompensator m_compensation;
    std::atomic<int> m_latency{8};

    CFixedTimeNPoint m_curves[2];

    int m_samplesPerMs = 44;
    int m_glideCounter = 44100;
    CutoffTableFilter m_highpass[2] = {CutoffTableFilter(8, 0, 1), CutoffTableFilter(8, 0, 1)};
    float m_highpassCurrent = 20.0f;
    std::atomic<float> m_highpassTarget{20.0f};
    CutoffTableFilter m_lowpass[2] = {CutoffTableFilter(8), CutoffTableFilter(8)};
    float m_lowpassCurrent = 22050.0f;
    std::atomic<float> m_lowpassTarget{22050.0f};
    // Left low-pass, right low-pass, left high-pass, right high-pass.
    quill::BiquadArraysStereo m_dryCascades[4] = {quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12),
                                                  quill::BiquadArraysStereo(12), quill::BiquadArraysStereo(12)};

    // Re-entrant; held by every build, rebuild and curve operation.
    CCriticalSection m_builderLock;
    std::atomic<bool> m_rebuildPending{false};
    std::atomic<int> m_tablesBuilt{0};
    std::atomic<int> m_building{0};
    Core::Math::CBezierCurveLinFade m_scratchCurve;
    std::vector<EnvelopePoint> m_shape;
    float* m_render = nullptr;
    // The rate and run the converters were last tuned for.
    float m_tunedRate = 0.0f;
    int m_tunedRun = 0;
    // The shared tables the last builds copied, per polarity.
    std::shared_ptr<const BuiltTable> m_heldTables[2];
};

}  // namespace libFX
