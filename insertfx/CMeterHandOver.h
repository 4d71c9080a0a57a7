// The editor shell's meter hand-over: the audio thread feeds the header meters every
// 25 ms of audio while the GUI thread may withdraw them. Feeding never waits and
// allocates nothing; withdrawing waits on the GUI thread until no feed is in flight,
// so the views may then be deleted.
#pragma once
#include <atomic>
#include <cstdint>

#include "insertfx/CLEDVUMeter.h"
#include "insertfx/CSysPage.h"

class CMeterHandOver {
public:
    // GUI thread: the views to feed from now on; the count restarts.
    void attach(CLEDVUMeter* input, CLEDVUMeter* output, CLimiterGainReductionVU* gainReduction, Velum::CSysPage* page);
    // GUI thread: no feed reaches the views after this returns.
    void withdraw();
    // GUI thread: whether the system page is shown in place of the effect's view.
    void setPageShown(bool shown) { pageShown_.store(shown, std::memory_order_relaxed); }
    bool isAttached() const { return attached_.load(std::memory_order_acquire); }

    // Audio thread, after every processed block of frames. Source answers
    // getLimiterGain, readInputPeaks and readOutputPeaks.
    template <class Source>
    void update(Source& source, int32_t frames, float sampleRate);

private:
    bool enter();
    void leave() { inFlight_.fetch_sub(1, std::memory_order_release); }

    std::atomic<bool> attached_{false};
    std::atomic<int32_t> inFlight_{0};
    std::atomic<bool> pageShown_{false};
    CLEDVUMeter* input_ = nullptr;
    CLEDVUMeter* output_ = nullptr;
    CLimiterGainReductionVU* gainReduction_ = nullptr;
    Velum::CSysPage* page_ = nullptr;
    int32_t count_ = 0;  // audio thread, and the GUI thread only while withdrawn
};

template <class Source>
void CMeterHandOver::update(Source& source, int32_t frames, float sampleRate) {
    if (!enter()) return;
    count_ += frames;
    if (count_ <= double(float(sampleRate * 25.0f)) * 0.001) {
        leave();
        return;
    }
    count_ = 0;
    float gain = 1.0f;
    source.getLimiterGain(&gain);
    if (gainReduction_) gainReduction_->setLevels(&gain, 1);
    if (pageShown_.load(std::memory_order_relaxed)) {
        page_->setLimiterGainReduction(gain);
    } else {
        float peaks[2] = {0.0f, 0.0f};
        source.readInputPeaks(peaks);
        input_->setLevels(peaks, 2);
        source.readOutputPeaks(peaks);
        output_->setLevels(peaks, 2);
    }
    leave();
}
