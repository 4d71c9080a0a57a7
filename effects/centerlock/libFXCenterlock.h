// Makes the band below the split frequency mono: each channel is split into a
// low and a high band, the low bands are summed to one mono band, the high
// band's side part is scaled by the stereo level, and a mix blends that with
// the recombined split. Listen Mono outputs the mono band alone.
//
// Host threads set targets only; slope, rate and reset reach the splits
// through a mailbox taken up at the top of the next process call, and a new
// maximum block size builds the work buffers aside for process to adopt.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "CORE/CoreHandOver.h"
#include "CORE/CoreThreads.h"
#include "dsp/Crossover.h"
#include "dsp/FXBase.h"

namespace Centerlock {

class libFXCenterlock : public libFX::CFXBase {
public:
    static constexpr double kFrequencyGlide = 0.00685;
    static constexpr double kMixGlide = 0.01;
    static constexpr double kLevelGlide = 0.005;
    static constexpr int32_t kUnapplied = -100;

    // Five channels of one length: lowLeft, lowRight, highLeft, highRight, mono.
    struct WorkBuffers {
        explicit WorkBuffers(int frames) : frames(frames), data(size_t(frames) * 5, 0.0f) {}
        float* channel(int k) { return data.data() + size_t(k) * size_t(frames); }
        int frames;
        std::vector<float> data;
    };

    libFXCenterlock();

    // 0 Mix, 1 split frequency (held within 10 .. 22050 Hz), 2 slope index,
    // 3 Listen Mono, 4 stereo level; other indices and values that are not
    // finite are ignored.
    void setParameter(int index, float value) override;
    // Rates that are not finite or outside 1 Hz .. 10 MHz are ignored.
    void setSampleRate(float hz) override;
    void reset() override;
    // Builds the buffers for process to adopt; sizes below 1 and failed
    // allocations keep the buffers in use.
    void setMaxBlockSize(int frames) override;
    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;

    float splitFrequency() const { return m_splitFreq; }
    float splitFrequencyTarget() const { return m_splitFreqTarget; }
    int32_t appliedFrequency() const { return m_appliedFreq; }
    float mix() const { return m_mix; }
    float level() const { return m_level; }
    bool isListeningMono() const { return m_listenMono; }
    const CrossoverPair& pair() const { return m_split; }
    // The length process runs in; 0 before any buffers exist.
    int bufferFrames() const;

private:
    void applyMailbox();
    void splitFrames(WorkBuffers& b, int from, int to);
    void runPiece(WorkBuffers& b, const StereoBuffers& in, StereoBuffers& out, int at, int frames);

    Relaxed<float> m_splitFreqTarget{200.0f};
    Relaxed<float> m_levelTarget{1.0f};
    Relaxed<float> m_mixTarget{0.0f};
    Relaxed<bool> m_listenMono{false};
    // Mailbox: -1 / 0 for nothing posted.
    Relaxed<int32_t> m_pendingSlope{-1};
    Relaxed<float> m_pendingRate{0.0f};
    std::atomic<bool> m_pendingReset{false};
    Core::AdoptedStorage<WorkBuffers> m_buffers;
    // The audio thread's own.
    float m_splitFreq = 200.0f;
    float m_level = 1.0f;
    float m_mix = 0.0f;
    int32_t m_appliedFreq = kUnapplied;
    CrossoverPair m_split;
    Relaxed<float> m_rate{44100.0f};
};

}  // namespace Centerlock
