// The Tonematch insert effect: records the long-term spectrum of its input as
// the current fingerprint, holds a target fingerprint loaded from a file, and
// applies their difference (the delta) bin by bin inside a 16384-point FFT
// engine, optionally followed by a broadband automatic gain.
//
// Threads: the audio thread runs process and the frame callback; host and GUI
// threads load chunks and targets, record and change parameters. The records
// are guarded by a lock that the audio thread only tries (a recording that
// cannot finish now finishes at a later frame) and that parameter changes only
// try too, leaving their work to the holder. Frames read the delta from a
// three-slot hand-over, so a frame never sees a curve being rewritten.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "CORE/CoreHandOver.h"
#include "CORE/CoreString.h"
#include "CORE/CoreThreads.h"
#include "effects/shared/libFXFFTEffect.h"
#include "effects/tonematch/TonematchParameters.h"
#include "halyard/CInsertFX.h"
#include "halyard/CSettingStore.h"

namespace Tonematch {

class CFXTonematchEditor;

constexpr int32_t kFFTSize = 16384;
constexpr int32_t kOverlap = 8;
constexpr int32_t kWindowType = libFX::libFXFFTEffect::kBlackman;
constexpr int32_t kBinCount = kFFTSize / 2 + 1;  // bins 0 .. 8192
constexpr int32_t kRecordSize = kFFTSize + 1;
constexpr int32_t kCurveSize = kFFTSize;  // the floats a display copies from a curve
constexpr float kSilence = -192.0f;
// Hz per bin, 44100 / 16384, whatever the host's rate.
constexpr float kBinWidth = 2.691650390625f;
// The engine's delay in host samples: it runs at the host's rate.
constexpr int32_t kLatency = kFFTSize;

// One fingerprint: dB per bin, the smoothed band curve derived from it, the
// level of each band at its centre and the band count used last (0: never).
struct FingerprintRecord {
    float magnitudes[kRecordSize];
    float bandCurve[kRecordSize];
    float bandValues[kMaxBands];  // band k at k - 1
    int32_t bandCount;
};

// Editor curve slots.
enum CurveSlot : int32_t {
    kSlotInput = 0,
    kSlotOutput = 1,
    kSlotCurrent = 2,
    kSlotTarget = 3,
    kSlotDelta = 4,
};

// The messages sent to the editor, recognised by address.
extern const char kNotifyRecordStopped[];
extern const char kNotifyUpdateFingerprintLabel[];
extern const char kNotifyUpdateAutogainButton[];
extern const char kNotifyUpdateLockState[];

// Fingerprint blob entries.
constexpr const char* kFingerprintId = "Tonematch Fingerprint";
constexpr const char* kEntryId = "ID";
constexpr const char* kEntryVersion = "VERSION";
constexpr const char* kEntryFFTSize = "FFT_SIZE";
constexpr const char* kEntryMagnitudes = "ORIGINAL_MAGNITUDES";
constexpr const char* kNoFingerprint = "no fingerprint";

// The framework's rules, then "#<12 characters>X" becomes "X"; a shorter ID
// starting with '#' stays as it is.
class CTonematchConverter : public CInsertFX::CInserFXPPIDConverter {
public:
    explicit CTonematchConverter(bool dropFrameworkIds) : CInserFXPPIDConverter(0, 0, dropFrameworkIds) {}
    const char* convertId(const char* storedId) override;
};

class CFXTonematch : public CEffectFX<"Tonematch", CFXTonematch, CFXTonematchEditor,
                                      CTableInsertFX<kTonematchParameters, kParameterCount>, ParameterLookup::OwnCode> {
public:
    CFXTonematch();
    ~CFXTonematch() override;

    void processSidechain(const StereoBuffers&, const StereoBuffers&, StereoBuffers&, const Halyard::TransportInfo*,
                          int32_t) override {}
    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    void setSampleRate(float rate) override;
    // Builds the new engine aside, then swaps it in under the engine lock.
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // setChunk with an answer: a blob that does not parse, or whose parameter
    // block is damaged, changes nothing and answers false.
    bool readChunk(const void* data, int32_t size);
    Halyard::IEffectEditor* makeEditor() override;
    void reset() override;
    void loadDefaultPreset() override;
    int32_t getLatency() override { return kLatency; }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    // Band curve, band values and band count of a record from its magnitudes;
    // bandCount one of 4, 8, 16, 24, 32, 64.
    static void computeBandCurve(FingerprintRecord& record, int32_t bandCount);
    // 882^(1/n) in single precision, and the n + 2 band edges in Hz it gives:
    // 0, 25, 25 ratio, ..., 22050. False for a count outside 1 .. 64.
    static float bandRatio(int32_t bandCount);
    static bool bandEdges(int32_t bandCount, float* edges);
    // The engine's frame callback; user is the effect.
    static void processFrame(libFX::FFTFrame* frame, void* user);
    // Delta curve and automatic gain from the current and target band curves.
    void updateDelta();
    void restoreFlatFingerprint();

    void startRecording();
    void requestRecordingStop();
    bool isRecording() const { return m_recording.load(std::memory_order_acquire); }
    bool isStopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }
    // GUI thread: whether a reset, a bypass or a band-count change ended a
    // recording since the last call ("kNotifyRecordStopped" for the editor,
    // which the audio thread never calls into with a message).
    bool takeRecordStoppedNotice() { return m_recordStoppedNotice.exchange(false, std::memory_order_acq_rel); }

    // The four entries of a fingerprint blob of the record.
    static void fillFingerprintStore(CSettingStore& store, const FingerprintRecord& record);
    static bool readFingerprint(FingerprintRecord& record, const CSettingStore& store);
    // False for a missing, unreadable or short file and for one whose blob does
    // not parse or fails the ID and version checks.
    static bool readFingerprintFile(FingerprintRecord& record, const char* path);
    void writeFingerprintFile(const char* path);
    void loadTargetFingerprint(const char* path);
    // Replaces the fingerprint label (a loaded file's name without its folder,
    // say) and tells the editor. GUI thread.
    void setFingerprintLabel(const char* label);

    bool currentHasData() const { return m_currentHasData.load(std::memory_order_relaxed); }
    bool targetHasData() const { return m_targetHasData.load(std::memory_order_relaxed); }
    bool isAutoGainEnabled() const { return m_autoGainEnabled.load(std::memory_order_relaxed); }
    void setAutoGain(bool on) { m_autoGainEnabled.store(on, std::memory_order_relaxed); }
    bool isCurrentLocked() const { return m_lockCurrent.load(std::memory_order_relaxed); }
    // The display buttons as the state keeps them (bits 4 input, 2 output, 1
    // difference): the editor's while it exists, else the last ones loaded.
    int32_t displayButtons() const { return m_displayButtons; }
    // With the records locked: the curves of the fingerprints they hold, shown
    // in an editor.
    void showRecords(CFXTonematchEditor& e);
    static constexpr int32_t kAllDisplayButtons = 7;
    void setLockCurrent(bool on) { m_lockCurrent.store(on, std::memory_order_relaxed); }
    // The thread that sets the label (a load, a fingerprint chosen).
    const char* getFingerprintLabel() const { return m_label.getBuffer(); }
    // Any other thread: the label copied under the records' lock.
    std::string copyFingerprintLabel();
    // The automatic gain in dB of the last delta update.
    float getAutomaticGain() const { return m_autoGain.load(std::memory_order_relaxed); }
    int32_t getBandCount() const { return m_bandCount.load(std::memory_order_relaxed); }
    float getFingerprintMix() const { return m_mix.load(std::memory_order_relaxed); }
    float getBoostRange() const { return m_boostRange.load(std::memory_order_relaxed); }

    // Read on a thread that changes them, or while no block runs.
    const FingerprintRecord& currentRecord() const { return m_current; }
    const FingerprintRecord& targetRecord() const { return m_target; }
    const FingerprintRecord& deltaRecord() const { return m_delta; }

    libFX::libFXFFTEffect* engine() const { return m_engine.get(); }

private:
    enum Job : uint32_t {
        kJobBandCount = 1u,  // new band count: records' band curves, then the delta
    };
    // Frames read the front slot; the records lock holder writes the back one.
    // A slot is read only once published, and the constructor publishes one:
    // the slots start unwritten rather than zeroed.
    struct DeltaSlot {
        DeltaSlot() {}
        float curve[kBinCount];
        float autoGain;
    };

    void lockRecords();
    bool tryLockRecords();
    void unlockRecords();
    void postJob(uint32_t job);
    void runPendingJobs();

    void updateDeltaLocked();
    void takeFreshDelta();
    void runFrame(libFX::FFTFrame& frame);
    void accumulate(const float* left, const float* right);
    bool finishRecording();
    void applyDelta(float* left, float* right);
    void endRecordingSoon();
    // The default preset's silent current (unless locked) and target records. Without
    // curvesNow the band curves and the delta are left to a band-count job already posted.
    void silenceRecords(bool curvesNow);
    std::unique_ptr<libFX::libFXFFTEffect> makeEngine(int32_t blockSize);
    // The engine another instance left for this block size, or a new one.
    std::unique_ptr<libFX::libFXFFTEffect> takeEngine(int32_t blockSize);
    // Beside another instance an engine no frame has run waits, rewound, for the next one made.
    void leaveEngine();

    // Counts the instances while it lives; the last one releases the engine left.
    struct Counted {
        Counted();
        ~Counted();
    };

    Counted m_counted;
    CSettingStore m_store;
    std::unique_ptr<libFX::libFXFFTEffect> m_engine;
    int32_t m_engineBlockSize = 0;  // the block size m_engine was made for
    CCriticalSection m_engineLock;

    // The work record's magnitudes and band curve are written before they are
    // read, and the default preset silences the current and target ones: the
    // constructor zeroes only what nothing else writes.
    FingerprintRecord m_work;
    FingerprintRecord m_current;
    FingerprintRecord m_delta{};
    FingerprintRecord m_target;

    std::atomic<bool> m_recording{false};
    std::atomic<bool> m_restartPending{false};
    std::atomic<float> m_mix{1.0f};
    std::atomic<float> m_boostRange{24.0f};
    std::atomic<int32_t> m_bandCount{8};
    std::atomic<bool> m_currentHasData{false};
    std::atomic<bool> m_targetHasData{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_autoGainEnabled{true};
    std::atomic<float> m_autoGain{1.0f};
    Core::CStringBufferd<2048> m_label;
    std::atomic<bool> m_lockCurrent{false};
    Relaxed<int32_t> m_displayButtons{kAllDisplayButtons};
    std::atomic<bool> m_recordStoppedNotice{false};

    CCriticalSection m_recordsLock;
    int32_t m_recordsDepth = 0;  // the holder's
    std::atomic<uint32_t> m_pendingJobs{0};

    Core::TripleBuffer<DeltaSlot> m_deltas;

    // Frame scratch, bins 0 .. 8192, written before it is read; the display
    // curves are 16384 long with a silent tail, filled when the first editor is made.
    static constexpr int32_t kLastDisplayBin = kBinCount - 1;
    bool m_displayTailsSilent = false;
    float m_levelLeft[kBinCount];
    float m_levelRight[kBinCount];
    float m_gains[kBinCount];
    float m_inputCurve[kCurveSize];
    float m_outputCurve[kCurveSize];
};

}  // namespace Tonematch
