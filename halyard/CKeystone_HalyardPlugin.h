// The plug-in object of every module: the effect between input and output
// gain, the output limiter, bypass with latency compensation, the framework
// parameters, the host chunk and the meters of the editor shell.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "halyard/CSettingStore.h"
#include "dsp/FXLimiter.h"
#include "halyard/CInsertFX.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/DelayCompensator.h"
#include "halyard/GainSmoother.h"
#include "halyard/HalyardOS.h"

// Codes of the framework parameters.
enum : int32_t {
    kCodeInputGain = 0x0049474E,       // 'IGN'
    kCodeOutputGain = 0x004F474E,      // 'OGN'
    kCodeLimiterEnable = 0x4C4D5452,   // 'LMTR'
    kCodeLimiterRelease = 0x4C524C53,  // 'LRLS'
    kCodeBypass = 0x62797073,          // 'byps'
};

// Rows of the framework's parameter table, in its order, and their string IDs.
enum FrameworkRow : int32_t {
    kRowInputGain,
    kRowOutputGain,
    kRowLimiterEnable,
    kRowLimiterRelease,
    kRowBypass,
    kFrameworkRowCount
};
inline constexpr char kIdInputGain[] = "_kInputGain";
inline constexpr char kIdOutputGain[] = "_kOutputGain";
inline constexpr char kIdLimiterEnable[] = "_kLimiterEnable";
inline constexpr char kIdLimiterRelease[] = "_kLimiterRelease";
inline constexpr char kIdBypass[] = "kBypass";

class CKeystone_HalyardPlugin : public Halyard::HalyardOS, public IInsertFXHostCallback {
public:
    static constexpr int32_t kEffectDelayCapacity = 32000;
    static constexpr int32_t kLimiterDelayCapacity = 576;
    // The effect delay grows to the effect's latency up to this many samples.
    static constexpr int32_t kMaxDelayCapacity = 1 << 20;
    static constexpr float kLookAheadMs = 2.0f;

    explicit CKeystone_HalyardPlugin(Halyard::HalyardCallback* callback);
    ~CKeystone_HalyardPlugin() override;

    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    Halyard::ParameterProperty* findParameterByName(const char* id) override;
    Halyard::ParameterProperty* getParameter(int32_t index) override;
    Halyard::ParameterProperty* findParameterById(int32_t code) override;
    Halyard::ParameterProperty* getHostParameter(int32_t hostIndex) override;
    int32_t getHostParameterIndex(Halyard::ParameterProperty* parameter) override;
    int32_t getParameterCount() override;
    int32_t getHostParameterCount() override;
    // Allocates nothing and takes no lock; the host's MXCSR is restored exactly.
    void process(Halyard::ProcessContext* context) override;
    // Waits for a block that runs to end; blocks that come while the limiter,
    // the latency lines and the effect take the new rate are silent. A new
    // rate resets as a stop and a start would.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    int32_t getChunk(const void** data) override;
    // A state taken resets the stages and the latency lines at the next block.
    bool setChunk(const void* data, int32_t size) override;
    // Immediate: the host calls it while no block runs. Everything that can hold
    // a sample starts from silence, the latency lines too.
    void reset() override;
    // The reset it implies waits for the next block.
    void setBypass(bool on) override;
    int32_t getSubBlockSize() override;

    void notifyParametersChanged() override;
    // Reports the effect's new latency; its dry path follows from the next block on.
    void latencyChanged() override;

    CInsertFX* getEffect() const { return m_effect; }
    Halyard::IEffectEditor* getEffectEditor();
    const char* getEffectName();
    // Copy the peaks held since the last read and release them.
    void readInputPeaks(float* peaks);
    void readOutputPeaks(float* peaks);
    void getLimiterGain(float* gain);
    void resetMeters();

    // The limiter's look-ahead delay in samples, which it adds when on.
    int32_t getLimiterLatency() const { return m_lookAheadSamples; }
    const DelayCompensator& effectDelay() const { return m_effectDelay; }
    const DelayCompensator& limiterDelay() const { return m_limiterDelay; }

private:
    struct PeakPair {
        std::atomic<float> left{0.0f};
        std::atomic<float> right{0.0f};
        std::atomic<bool> held{false};
        void take(const float* l, const float* r, int32_t n);
        void read(float* out);
        void clear();
    };

    // Changes that would race the block if made on the caller's thread: the
    // limiter's release and resets, the reset that bypass asks for, the whole
    // reset a state load asks for and the effect delay of a new latency. They
    // are applied at the top of the next block.
    enum : uint32_t {
        kPendingReset = 1,
        kPendingLimiterReset = 2,
        kPendingRelease = 4,
        kPendingEffectDelay = 8,
        kPendingFullReset = 16,
    };
    void post(uint32_t change);
    void applyPendingChanges();
    // The reset bypass asks for: the latency lines carry on, so the bypassed
    // output joins the processed one.
    void resetStages();

    void processSlice(const float* inLeft, const float* inRight, const float* sideLeft, const float* sideRight,
                      float* outLeft, float* outRight, const Halyard::TransportInfo* transport, int32_t n,
                      bool editorOpen);
    // Follows the limiter's look-ahead length as its look-ahead and rate change.
    void applyLimiterDelay();
    // The effect's latency at the host rate: the effect delay takes it (at once
    // when `now`, else at the next block) and the host hears of a new total.
    void updateLatency(bool now);

    CInsertFX* m_effect = nullptr;
    Halyard::IPluginEditor* m_shell = nullptr;
    GainSmoother m_inputGain;
    GainSmoother m_outputGain;
    Halyard::ParameterProperty* m_frameworkParameters[kFrameworkRowCount] = {};
    DelayCompensator m_effectDelay;
    DelayCompensator m_limiterDelay;
    PeakPair m_inputPeaks;
    PeakPair m_outputPeaks;
    FXLimiter m_limiter;
    std::atomic<bool> m_limiterOff{false};
    std::atomic<float> m_limiterGain{1.0f};
    CSettingStore m_store;
    float* m_workLeft = nullptr;
    float* m_workRight = nullptr;
    // The side-chain as the effect reads it; only in modules with a side-chain.
    float* m_sideLeft = nullptr;
    float* m_sideRight = nullptr;
    Halyard::CNChannelBuffer m_workChannels;
    std::atomic<uint32_t> m_pending{0};
    std::atomic<float> m_pendingRelease{45.0f};
    std::atomic<int32_t> m_pendingEffectDelay{0};
    // Each block holds a pass; a rate change, one at a time, raises
    // m_rateChanging and waits out the passes taken before it.
    CReaderGate m_blockGate;
    std::atomic<bool> m_rateChanging{false};
    std::mutex m_rateLock;
    int32_t m_lookAheadSamples = 0;
};
