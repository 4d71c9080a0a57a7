// The sibilance reducer's signal engine: a detection band cut out of the input
// or the side-chain drives a peaking filter on the main signal while its level
// lies above the threshold.
#pragma once
#include <atomic>
#include <cstdint>

#include "dsp/CutoffTableFilter.h"
#include "dsp/FXBase.h"
#include "effects/shared/CCookbookBiquad.h"
#include "dsp/CNChannelBuffer.h"

namespace libFX {

// A buffer of `channels` zeroed channels of `frames` floats (none when frames
// < 1): one that has them already is zeroed in place rather than made anew.
void refitBuffer(Halyard::CNChannelBuffer& buffer, int frames, unsigned channels);

class libFXSibilcut : public CFXBase {
public:
    static constexpr int kBandFilterOrder = 8;
    static constexpr int kBandSlope = 48;
    static constexpr int kInitialFrames = 1024;

    // Large (the band filters' coefficient tables): allocate it once, on the heap.
    libFXSibilcut();
    ~libFXSibilcut() override;
    libFXSibilcut(const libFXSibilcut&) = delete;
    libFXSibilcut& operator=(const libFXSibilcut&) = delete;

    // Empty: the effect calls processBlock.
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Between blocks. The detector keeps its 44.1 kHz coefficients.
    void setSampleRate(float hz) override;
    // Any thread; plain values, switches and coefficients only. A width change
    // retunes at the top of the next block.
    void setParameter(int index, float value) override;
    // Between blocks: clears filter states and followers, aligns the smoothed
    // values with their targets; centre, hold counter and tunings stay.
    void reset() override;
    // Between blocks: the detection buffer gets n frames (none when n < 1).
    void setMaxBlockSize(int frames) override;

    // One block of at most the detection buffer's length (longer blocks run in
    // slices of it). sidechain may have null channels; gainTrace (one value per
    // frame) and detectionCopy (two channels) are optional.
    void processBlock(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int frames,
                      float* gainTrace, float* const* detectionCopy);

    // The same filter set-up the constructor makes.
    void initFilters();

    // The processing filter's gain in dB as the last block left it; any thread.
    float getGainChange() const { return gainChange_.load(std::memory_order_relaxed); }
    bool isDetectionSolo() const { return detectionSolo_.load(std::memory_order_relaxed); }
    bool isProcessingSolo() const { return processingSolo_.load(std::memory_order_relaxed); }
    bool isSidechainOn() const { return sidechain_.load(std::memory_order_relaxed); }
    float getLowTarget() const { return lowTarget_.load(std::memory_order_relaxed); }
    float getHighTarget() const { return highTarget_.load(std::memory_order_relaxed); }
    float getRange() const { return range_.load(std::memory_order_relaxed); }
    float getProcessingWidth() const { return width_.load(std::memory_order_relaxed); }
    float getGainAttack() const { return gainAttack_.load(std::memory_order_relaxed); }
    float getGainRelease() const { return gainRelease_.load(std::memory_order_relaxed); }
    // Audio-thread state, for the owner's tests and displays between blocks.
    float getGainFollower() const { return follower_; }
    float getDetectorLevel() const { return level_; }
    float getCentre() const { return centre_; }
    float getLowCurrent() const { return lowCurrent_; }
    float getHighCurrent() const { return highCurrent_; }
    int getHoldLength() const { return holdLength_; }
    int getHoldCounter() const { return holdCounter_; }
    int getRetuneInterval() const { return retuneInterval_; }
    int getBlockCapacity() const { return detection_.channels ? detection_.frames : 0; }
    float getDetectorAttack() const { return detectorAttack_; }
    float getDetectorRelease() const { return detectorRelease_; }
    const CCookbookBiquad& processingFilter() const { return peak_; }

private:
    void runSlice(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out, int frames,
                  float* gainTrace, float* const* detectionCopy);
    // Moves the band edges and the centre one step and tunes the filters.
    void retune();
    // Tunes the processing filter to the centre and the current width.
    void tuneProcessingFilter();
    // The right channel's band filters take the left ones' coefficients.
    void mirrorRight();

    // Written by the parameter thread, read by the audio thread.
    std::atomic<bool> sidechain_{false};
    std::atomic<float> detectionGainTarget_{1.0f};
    std::atomic<float> lowTarget_{8000.0f};
    std::atomic<float> highTarget_{6000.0f};
    std::atomic<bool> detectionSolo_{false};
    std::atomic<bool> processingSolo_{false};
    std::atomic<float> thresholdTarget_{1.0f};
    std::atomic<float> range_{0.0f};
    std::atomic<float> width_{0.5f};
    std::atomic<float> inverseSpeed_{0.5f};
    std::atomic<float> gainAttack_{0.0f};
    std::atomic<float> gainRelease_{0.0f};
    std::atomic<bool> retunePending_{false};
    // Written by the audio thread, read by the editor.
    std::atomic<float> gainChange_{0.0f};

    // Audio-thread state.
    float detectionGain_ = 1.0f;
    float lowCurrent_ = 4000.0f;
    float highCurrent_ = 12000.0f;
    float threshold_ = 1.0f;
    float centre_ = 0.0f;
    float level_ = 0.0f;
    float follower_ = 0.0f;
    float detectorAttack_;
    float detectorRelease_;
    int holdLength_ = 1;
    int holdCounter_ = 0;
    int retuneInterval_ = 44;

    // The detection band's upper and lower edge, one filter per channel; the
    // left ones design, the right ones only take their coefficients.
    CutoffTableFilter lowpass_[2]{CutoffTableFilter(kBandFilterOrder), CutoffTableFilter(kBandFilterOrder)};
    CutoffTableFilter highpass_[2]{CutoffTableFilter(kBandFilterOrder), CutoffTableFilter(kBandFilterOrder)};
    CCookbookBiquad peak_;
    Halyard::CNChannelBuffer detection_;
};

}  // namespace libFX
