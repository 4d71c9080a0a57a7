// The Mouthform insert effect: the formant filter moved by two drawn envelopes
// and an envelope follower, one effective vowel speed from the Speed, Speed
// Synced and Sync controls, tempo-synced envelope lengths, and the chunk.
#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "CORE/CoreHandOver.h"
#include "CORE/CoreThreads.h"
#include "dsp/CNPointEnvelope.h"
#include "effects/mouthform/CFX_Mouthform.h"
#include "effects/mouthform/MouthformParameters.h"
#include "effects/shared/CCookbookBiquad.h"
#include "effects/shared/EnvelopePointRecord.h"
#include "halyard/CInsertFX.h"
#include "dsp/CNChannelBuffer.h"
#include "halyard/CSettingStore.h"

namespace Mouthform {

class CFXMouthformEditor;

constexpr const char* kEnvelopeEntries[2] = {"Envelope1", "Envelope2"};
constexpr const char* kActiveDisplayEntry = "ACTIVE_DISPLAY";
constexpr int32_t kEnvelopeHeaderSize = 24;
constexpr int32_t kPointRecordSize = kEnvelopePointRecordBytes;
constexpr int32_t kPageCount = 3;
// Modulation value entries: the first seven parameters.
constexpr int32_t kMouthformModulationCount = 7;

class CFXMouthform : public CEffectFX<"Mouthform", CFXMouthform, CFXMouthformEditor,
                                      CTableInsertFX<kMouthformParameters, kParameterCount, kMouthformModulationCount>,
                                      ParameterLookup::CodeThenPlace> {
public:
    static constexpr int32_t kSubBlock = 44;
    static constexpr int32_t kInitialWorkFrames = 1024;
    // Modulation value entries.
    enum Modulation : int32_t {
        kModMix = 0,
        kModSpeed = 1,
        kModFormant = 4,
        kModOffset = 5,
        kModRobotize = 6,
        kModulationCount = kMouthformModulationCount
    };
    // Work channels: boosted (and band-filtered) left and right, the follower
    // level, then the input with non-finite samples read as 0.
    enum WorkChannel : int32_t { kWorkLeft = 0, kWorkRight, kWorkLevel, kCleanLeft, kCleanRight, kWorkChannels };

    CFXMouthform();
    ~CFXMouthform() override;

    void process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                 int32_t frames) override;
    // Rates that are not finite or not above 0 are ignored.
    void setSampleRate(float rate) override;
    // The follower's work buffer is rebuilt here and taken up by the next block.
    void setBlockSize(int32_t frames) override;
    void getChunk(const void** data, uint32_t* size) override;
    // A blob that does not parse, or whose parameter block is damaged, changes
    // nothing and answers false; a damaged envelope entry leaves that envelope.
    bool readChunk(const void* data, int32_t size);
    void reset() override;
    // Not finite or not above 0: ignored; others held to 20..999 BPM.
    void setTempo(float bpm) override;
    void loadDefaultPreset() override;
    int32_t getSubBlockSize() override { return kSubBlock; }

    void parameterChanged(Halyard::IPluginParameter* parameter) override;

    void setEnvelopeLength(int32_t envelope, int32_t index);
    // Replaces an envelope's points and its length row at once (factory presets);
    // false when memory is short, which leaves it.
    bool setEnvelope(int32_t envelope, float startValue, const EnvelopePoint* points, int32_t count,
                     int32_t lengthIndex);
    int32_t getEnvelopeLengthIndex(int32_t envelope) const { return m_lengthIndex[envelope > 0 ? 1 : 0]; }
    const EnvelopeLength& getEnvelopeLengthEntry(int32_t index) const { return envelopeLength(index); }
    DSP::CNPointEnvelope& envelope(int32_t n) { return m_envelopes[n > 0 ? 1 : 0]; }
    bool isPlayOn() const { return m_play; }
    void setPlay(bool on) { m_play = on; }
    int32_t getActivePage() const { return m_activePage; }
    void setActivePage(int32_t page) { m_activePage = page; }

    // What process computed and handed the formant filter.
    float getParameterValue(int32_t index) const { return m_values[index]; }
    float getEffectiveSpeed() const { return m_effectiveSpeed; }
    bool isSyncOn() const { return m_syncOn; }
    float getFollowerLevel() const { return m_followerLevel; }
    float getAttackCoefficient() const { return m_attackCoefficient; }
    float getReleaseCoefficient() const { return m_releaseCoefficient; }
    const CFX_Mouthform& dsp() const { return m_dsp; }
    // The envelope position the last block read, in samples from the transport.
    double getEnvelopeOffset() const { return m_envelopeOffset; }

private:
    struct EnvelopeLoad;
    void processPiece(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                      double position, Halyard::CNChannelBuffer& work, int32_t frames);
    void runFollower(Halyard::CNChannelBuffer& work, int32_t frames);
    float routed(int32_t env1Row, int32_t env2Row, int32_t followerRow, float e1, float e2, float fo) const;
    float modulated(int32_t row, float amount);
    void applySpeed();
    void updateCoefficients();
    void updateTimeOffsetRange();
    void setDefaultEnvelope(int32_t n);
    void offerWorkBuffer(int32_t frames);
    void applyPending();
    void refreshEditor();

    Relaxed<float> m_values[kParameterCount];
    Halyard::ParameterProperty* m_parameters[kParameterCount] = {};
    // Made with the effect; the frame that shows it holds a reference of its own.
    CSettingStore m_store;
    CFX_Mouthform m_dsp;
    DSP::CNPointEnvelope m_envelopes[2];
    // The envelopes' last values (audio thread).
    float m_envelopeValues[2] = {};
    Relaxed<int32_t> m_lengthIndex[2] = {1, 1};
    Relaxed<bool> m_busy{false};
    // A state load: both speed rows keep what was stored.
    Relaxed<bool> m_loading{false};
    Relaxed<bool> m_syncOn{false};
    Relaxed<float> m_effectiveSpeed{0.0f};
    Relaxed<float> m_followerRate{44100.0f};
    Relaxed<float> m_attackCoefficient{1.0f};
    Relaxed<float> m_releaseCoefficient{1.0f};
    Relaxed<float> m_followerLevel{0.0f};
    Relaxed<float> m_area{0.0f};
    Relaxed<float> m_boost{1.0f};
    Relaxed<bool> m_play{true};
    Relaxed<int32_t> m_activePage{0};
    Relaxed<double> m_envelopeOffset{0.0};
    // Built on a host thread, taken up at the top of a block.
    Core::AdoptedStorage<Halyard::CNChannelBuffer> m_work;
    CCookbookBiquad m_bandFilter;
    Relaxed<int32_t> m_bandRate{44100};
    int32_t m_appliedBandRate = 44100;
    // The area the band filter was last designed for; NaN after a redesign.
    float m_designedArea = std::numeric_limits<float>::quiet_NaN();
    std::atomic<bool> m_resetPending{false};
};

}  // namespace Mouthform
