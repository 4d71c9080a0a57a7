// The shell's meter hand-over: fed every 25 ms of audio, only the gain-reduction side
// while the system page is shown, nothing once withdrawn, and safe against a
// concurrent audio thread while the views are deleted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "insertfx/CLimiterView.h"
#include "insertfx/CMeterHandOver.h"

using namespace Velum;

namespace {

// Stands in for the effect as the source of meter values and counts how often each kind is read.
// The gain is read once a feed and the peaks twice, for input and output, so the counters tell
// which meters were served.
struct PeakSource {
    void getLimiterGain(float* g) {
        ++gainReads;
        *g = gain;
        // A preempted audio thread: the views are used only after this returns.
        if (slow) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    void readInputPeaks(float* p) {
        ++peakReads;
        p[0] = p[1] = input;
    }
    void readOutputPeaks(float* p) {
        ++peakReads;
        p[0] = p[1] = output;
    }
    float gain = 0.5f, input = 0.8f, output = 0.6f;
    bool slow = false;
    // Atomic because the last test reads the gain count while its audio thread raises it. The
    // plain fields above are set before that thread starts.
    std::atomic<int> gainReads{0}, peakReads{0};
};

// Owns one set of meter views through raw pointers, with no frame around them. Attaching lends
// them to the hand-over, so they must be withdrawn before this is deleted if updates can still
// come.
struct HeaderViews {
    HeaderViews()
        : input(new CLEDVUMeter(CRect(31, 78, 86, 225), 2, 5, 5, 2, nullptr, nullptr)),
          output(new CLEDVUMeter(CRect(614, 78, 669, 225), 2, 5, 5, 2, nullptr, nullptr)),
          gain(new CLimiterGainReductionVU(CRect(424, 0, 434, 46), 1, 1, 11, 10, nullptr)),
          page(new CSysPage(CRect(0, 46, 700, 312), nullptr, nullptr, "QOR Handoverfx")) {}
    ~HeaderViews() {
        // The page's own children go first, then one reference is dropped for each of the four
        // views.
        page->removeAll(true);
        for (CView* v : {static_cast<CView*>(input), static_cast<CView*>(output), static_cast<CView*>(gain),
                         static_cast<CView*>(page)})
            v->forget();
    }
    void attachTo(CMeterHandOver& handOver) { handOver.attach(input, output, gain, page); }
    CLEDVUMeter* input;
    CLEDVUMeter* output;
    CLimiterGainReductionVU* gain;
    CSysPage* page;
};

TEST(MeterHandOver, FedOnceThe25MsOfAudioAreExceeded) {
    PeakSource source;
    HeaderViews views;
    CMeterHandOver handOver;
    views.attachTo(handOver);
    // 44100 Hz: 1102.5 samples; 512-frame blocks reach it on the third block.
    for (int round = 1; round <= 2; ++round) {
        handOver.update(source, 512, 44100.0f);
        handOver.update(source, 512, 44100.0f);
        // Two blocks make 1024 samples, still short of 1102.5, so this round has not fed yet; the
        // third brings 1536.
        EXPECT_EQ(source.gainReads, round - 1);
        handOver.update(source, 512, 44100.0f);
        EXPECT_EQ(source.gainReads, round) << "the count restarts from 0";
        EXPECT_EQ(source.peakReads, 2 * round);
    }
    EXPECT_FLOAT_EQ(views.input->getChannel(0).level, 0.8f);
    EXPECT_FLOAT_EQ(views.output->getChannel(1).level, 0.6f);
    EXPECT_FLOAT_EQ(views.gain->getChannel(0).level, 0.5f);
    // The page is not shown, so its limiter view keeps its initial gain of 1.
    EXPECT_FLOAT_EQ(views.page->getLimiterView()->getGain(), 1.0f);
}

TEST(MeterHandOver, ShownSystemPageTakesTheGainAndTheLevelMetersStand) {
    PeakSource source;
    HeaderViews views;
    CMeterHandOver handOver;
    views.attachTo(handOver);
    handOver.setPageShown(true);
    // One block of 2048 samples already exceeds the 25 ms, so a single call is enough for a feed.
    handOver.update(source, 2048, 44100.0f);
    EXPECT_EQ(source.gainReads, 1);
    EXPECT_EQ(source.peakReads, 0);
    EXPECT_FLOAT_EQ(views.gain->getChannel(0).level, 0.5f);
    EXPECT_FLOAT_EQ(views.page->getLimiterView()->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(views.input->getChannel(0).level, 0.0f);
    EXPECT_FLOAT_EQ(views.output->getChannel(0).level, 0.0f);
}

TEST(MeterHandOver, WithdrawnOrIncompleteViewsAreNeverFed) {
    PeakSource source;
    HeaderViews views;
    CMeterHandOver handOver;
    handOver.update(source, 4096, 44100.0f);  // never attached
    views.attachTo(handOver);
    handOver.withdraw();
    handOver.update(source, 4096, 44100.0f);
    // A set with one view missing is refused as a whole; the gain meter and page given with it are
    // not fed either.
    handOver.attach(views.input, nullptr, views.gain, views.page);
    EXPECT_FALSE(handOver.isAttached());
    handOver.update(source, 4096, 44100.0f);
    EXPECT_EQ(source.gainReads, 0);
    EXPECT_EQ(source.peakReads, 0);
    EXPECT_FLOAT_EQ(views.gain->getChannel(0).level, 0.0f);
}

TEST(MeterHandOver, ViewsDeletedWhileTheAudioThreadFeeds) {
    PeakSource source;
    source.slow = true;
    CMeterHandOver handOver;
    std::atomic<bool> stop{false};
    // Starts before any views are attached, so the loop also covers updates that find nothing to
    // feed. The source and hand-over are declared earlier and outlive the thread.
    std::thread audio([&] {
        while (!stop.load()) handOver.update(source, 2048, 44100.0f);
    });
    for (int opening = 0; opening < 200; ++opening) {
        auto* views = new HeaderViews;
        views->attachTo(handOver);
        // Alternates between the page shown and hidden, so both ways of feeding meet a withdrawal.
        handOver.setPageShown(opening % 2 == 1);
        // Waiting for three further reads makes sure the thread is really feeding these views
        // before they are taken away.
        const int before = source.gainReads.load();
        while (source.gainReads.load() < before + 3) std::this_thread::yield();
        // Must not return while a feed is still using the views, because they are deleted right
        // after it.
        handOver.withdraw();
        delete views;  // any feed still running would touch freed views
    }
    stop.store(true);
    audio.join();
    // Each of the 200 openings waited for at least 3 reads, which gives 600.
    EXPECT_GE(source.gainReads.load(), 600);
}

}  // namespace
