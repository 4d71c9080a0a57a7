// The two-band transient shaper: the input is split at the split frequency
// (or kept as one band), each band's level is followed by peak-hold
// followers over two sliding window maxima, a transient trigger drives an
// attack envelope and the fast/slow ratio a sustain factor, and each band is
// scaled by its attack and sustain gain before the audible bands are summed.
// Per band and sample seven meter traces go to a 14-channel meter buffer.
//
// Host threads set targets and flags only (relaxed atomics). Rate changes and
// new block sizes build rings and meter buffers aside for the next process
// call to adopt; a reset and a meter clear are flags that call honours first.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "CORE/CoreHandOver.h"
#include "CORE/CoreThreads.h"
#include "dsp/Crossover.h"
#include "dsp/FXBase.h"

namespace Punchband {

// A one-pole coefficient for a step to reach 1% of its size after ms at rate;
// 0 (instant) for times not above 0.1 ms.
float onePoleCoefficient(float ms, double rate);

class ParameterSmoother {
public:
    static constexpr float kBaseStep = 0.005f;
    // The coefficient stays 0 until the first rate.
    void setSampleRate(float rate);
    float step();

    float coefficient = 0.0f;
    float current = 0.0f;
    Relaxed<float> target{0.0f};
};

// A window's storage, owned elsewhere: a ring of `length` values and as many
// ring slots for the window's order of maxima. `zeroed` tells that every value
// is 0 (fresh storage), so the order is known without reading the ring.
struct WindowRing {
    float* values = nullptr;
    int* order = nullptr;
    int length = 0;
    bool zeroed = false;
};

// The largest of the last `length` pushed values. The running maximum follows
// the counter rule: it rises with every larger value and is looked up afresh
// when the counter passes the rescan threshold. The lookup reads the front of
// a deque of ring slots whose values fall from front to back, so it costs what
// one comparison does and gives what a scan of the whole ring would. Values
// are ordered (never NaN): the detector pushes magnitudes held above a floor.
class WindowMaximum {
public:
    explicit WindowMaximum(float ms) : windowMs(ms) {}
    // The write index is held within the ring and the deque built from what
    // the ring holds.
    void useRing(const WindowRing& storage);
    // A ring that holds only zeros since the last clear (or a zeroed ring
    // taken up) is not written again.
    void clear();
    float push(float x);
    // The largest value in the ring.
    float largest() const { return ring[order[head]]; }

    int rescanThreshold = 0;
    int counter = 0;
    float maximum = 0.0f;
    float* ring = nullptr;
    int* order = nullptr;
    int head = 0;
    int count = 0;
    int length = 0;
    int writeIndex = 0;
    float windowMs;

private:
    // Drops the slots whose values x outlasts and adds x's slot at the back.
    void enqueue(int slot);
    void rebuildOrder();
    // The deque of a ring of one value: its newest slot alone.
    void orderOfOneValue();

    // Every ring value is 0: nothing pushed since a clear or a zeroed ring.
    bool m_zeroed = false;
};

class PeakHoldFollower {
public:
    PeakHoldFollower(float attackMs, float releaseMs, float holdMs);
    void setSampleRate(float rate);
    float step(float x);
    void clear();

    float attackMs, releaseMs, holdMs;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float output = 0.0f;
    int holdLength = 0;
    int holdCounter = 0;
    float heldPeak = 0.0f;
};

class TransientDetector {
public:
    enum Follower { kFast1, kSlow1, kAttackEnvelope, kFast2, kSlow2, kRatio, kSustainEnvelope, kFollowerCount };
    // Meter channels of a band, from 7 x band.
    enum Trace { kLeft, kRight, kTransient, kAttack, kSustain, kAttackGain, kSustainGain, kTraceCount };
    static constexpr float kFloor1 = 0.00031622776f;  // -70 dB
    static constexpr float kFloor2 = 0.00035481335f;  // -69 dB

    TransientDetector();
    // Coefficients, hold lengths, the retrigger interval and both rings.
    void setSampleRate(float rate, const WindowRing& ring1, const WindowRing& ring2);
    void reset();
    // One frame of the band in place; traces[k] gets trace k at index i.
    void process(float& left, float& right, float* const* traces, int i);

    float sampleRate = 44100.0f;
    ParameterSmoother attackBoost, sustainBoost, sensitivity;
    WindowMaximum window1{10.0f}, window2{20.0f};
    PeakHoldFollower followers[kFollowerCount];
    int retriggerInterval = 3307;
    int sinceTrigger = 0;
};

class libFXPunchband : public libFX::CFXBase {
public:
    static constexpr int kMeterChannels = 14;
    static constexpr int kMeterSpare = 8;
    static constexpr float kGlideBase = 0.05f;

    // Told after each piece of a block with the meter traces of its frames.
    class MeterSink {
    public:
        virtual void metersWritten(float* const* channels, int frames) = 0;

    protected:
        ~MeterSink() = default;
    };

    libFXPunchband();
    ~libFXPunchband() override = default;

    void process(const StereoBuffers& in, StereoBuffers& out, int frames) override;
    // Rates that are not finite or outside 1 Hz .. 10 MHz, and rings that
    // cannot be allocated, keep the rate in use.
    void setSampleRate(float rate) override;
    // Taken up at the top of the next process call.
    void reset() override;
    // Sizes below 1 and failed allocations keep the meter buffer in use.
    void setMaxBlockSize(int frames) override;
    // Indices above 10 and values that are not finite are ignored.
    void setParameter(int index, float value) override;

    // The audio thread's sink; null for none.
    void setMeterSink(MeterSink* sink) { m_sink = sink; }
    // The meter channels process writes; audio thread (or no block running).
    float* const* meterChannels() const;
    // Frames per meter channel: the largest piece process runs at once.
    int meterFrames() const;

    int bandCount() const { return m_bandCount; }
    bool isAudible(int band) const { return m_audible[band]; }
    bool isSolo(int band) const { return m_solo[band]; }
    bool isEnabled(int band) const { return m_enabled[band]; }
    float currentSplit() const { return m_currentSplit; }
    float targetSplit() const { return m_targetSplit; }
    float glideCoefficient() const { return m_glide; }
    int tickLength() const { return m_tickLength; }
    const TransientDetector& detector(int band) const { return m_detectors[band]; }
    // Designed to the rate and split in use from the first frame of a block on.
    const CrossoverPair& crossover() const { return m_split; }

private:
    struct Rings {
        explicit Rings(float rate);
        // Band b's window w.
        WindowRing window(int b, int w);
        float rate;
        int length[2][2];
        std::vector<float> data[2][2];
        // Written by the windows before they are read.
        std::unique_ptr<int[]> order[2][2];
    };
    struct Meters {
        explicit Meters(int frames);
        ~Meters();
        Meters(const Meters&) = delete;
        Meters& operator=(const Meters&) = delete;
        // Nothing to do while the channels hold only zeros.
        void clear();
        int frames;
        // All channels in one block, each on a cache line of its own.
        float* block = nullptr;
        float* channels[kMeterChannels] = {};
        bool ok = true;
        // Zeros only: nothing written since allocation or the last clear.
        bool zeroed = true;
    };

    void adoptPosted();
    void applyRate(const Rings& rings);
    void bandLogic(int bands);
    void audibleFromSolo();
    void runPiece(const float* inL, const float* inR, float* outL, float* outR, int frames, Meters& meters);

    Relaxed<float> m_targetSplit{0.0f};
    Relaxed<int> m_bandCount{1};
    Relaxed<bool> m_audible[2] = {true, false};
    Relaxed<bool> m_solo[2] = {false, false};
    Relaxed<bool> m_savedSolo[2] = {false, false};
    Relaxed<bool> m_enabled[2] = {false, false};
    std::atomic<bool> m_clearMeters{false};
    std::atomic<bool> m_pendingReset{false};
    Core::AdoptedStorage<Rings> m_rings;
    Core::AdoptedStorage<Meters> m_meters;
    // The audio thread's own.
    const Rings* m_ringsInUse = nullptr;
    float m_rateCopy = 44100.0f;
    float m_glide = kGlideBase;
    float m_currentSplit = 0.0f;
    int m_tickCounter = 0;
    int m_tickLength = 0;
    // Rate or slope changes leave the design to the next split tick, which
    // comes at the first frame after them.
    CrossoverPair m_split;
    bool m_splitStale = false;
    TransientDetector m_detectors[2];
    // The frames of the meter buffer last offered; host threads.
    int m_offeredMeterFrames = 0;
    MeterSink* m_sink = nullptr;
};

}  // namespace Punchband
