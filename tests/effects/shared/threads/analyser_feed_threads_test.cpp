// The analyser's feeds (blocks and stream frames) on an audio thread: they never wait for
// the locks the GUI side holds, never allocate, and run beside every drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

#include "tests/effects/shared/stream_record.h"
#include "tests/support/allocation_switches.h"

#include "effects/shared/AnalyserStream.h"
#include "effects/shared/CFFTRenderer.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

namespace {

using Velum::AnalyserStream;
using Velum::CFFTRenderer;
using Velum::CRect;

constexpr int kN = 2048;
constexpr int kBlock = 256;
constexpr int kDelivery = 512;
constexpr int kBlocks = 160;

struct Renderer : CFFTRenderer {
    Renderer() : CFFTRenderer(16, 22050) {}
    using CFFTRenderer::spectrogramLock_;
};

// Counts the frames a stream hands on to the analyser.
struct Counting : Velum::CDataStreamCallback {
    explicit Counting(CFFTRenderer& to) : to(to) {}
    void onStreamData(void* stream, const float* samples, int32_t count) override {
        to.onStreamData(stream, samples, count);
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    CFFTRenderer& to;
    std::atomic<int> frames{0};
};

// The audio side: blocks into the analyser and, through a stream record, its frames.
class Feeder {
public:
    Feeder(CFFTRenderer& analyser, Counting& counting) : analyser_(analyser), ring_(kN), frame_(kN), signal_(kN) {
        for (int i = 0; i < kN; ++i) signal_[size_t(i)] = float(std::sin(2.0 * M_PI * 100 * i / kN));
        fx_shared_test::attachStream(stream_, ring_, frame_, kN, kDelivery, AnalyserStream::kTimeOrder, &counting);
    }
    // Runs kBlocks blocks on a thread of its own; the result is its allocation count.
    std::future<long> start() {
        return std::async(std::launch::async, [this] {
            qor_test::CountAllocations count;
            for (int b = 0; b < kBlocks; ++b) {
                const float* block = signal_.data() + (b * kBlock) % kN;
                analyser_.pushSamples(block, block, kBlock, 0, nullptr);
                stream_.pushStereo(block, block, kBlock);
            }
            return count.count();
        });
    }

private:
    CFFTRenderer& analyser_;
    AnalyserStream stream_;
    std::vector<float> ring_, frame_, signal_;
};

// An analyser with a stream frame of N and a spectrogram, and its feeder.
struct AnalyserFeedThreads : ::testing::Test {
    AnalyserFeedThreads() {
        analyser.setStreamFrameLength(kN);
        analyser.setSpectrogramColumns(8, 32);
    }
    Renderer analyser;
    Counting counting{analyser};
    Feeder feeder{analyser, counting};
};

}  // namespace

TEST_F(AnalyserFeedThreads, TheFeedsRunWhileTheGuiHoldsTheCaptureAndSpectrogramLocks) {
    analyser.getCaptureBuffer().lock.enter();
    analyser.spectrogramLock_.enter();
    std::future<long> fed = feeder.start();
    const bool finished = fed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    analyser.spectrogramLock_.leave();
    analyser.getCaptureBuffer().lock.leave();
    ASSERT_TRUE(finished) << "the feed waited for a lock of the GUI side";
    EXPECT_EQ(fed.get(), 0);
    EXPECT_EQ(counting.frames.load(), kBlocks * kBlock / kDelivery);
    EXPECT_FALSE(analyser.isFramePending());  // every hand-over skipped while the GUI read
    EXPECT_NEAR(analyser.getAnalysis()[100], 0.42f, 4e-3f);
}

TEST_F(AnalyserFeedThreads, EveryDrawingRunsBesideTheFeeds) {
    Velum::CBitmap* target = new Velum::CBitmap();
    target->setSize(120, 60);
    Velum::CDrawContext* context = target->getDrawContext();
    const CRect area(0, 0, 100, 40);

    std::future<long> fed = feeder.start();
    int passes = 0;
    do {
        analyser.draw(context, area);
        analyser.drawSpectrogram(context, area);
        analyser.drawGridCached(context, area, passes % 4 == 0);
        analyser.holdCurrentCurve();
        ++passes;
    } while (fed.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    EXPECT_EQ(fed.get(), 0);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(counting.frames.load(), kBlocks * kBlock / kDelivery);

    analyser.draw(context, area);  // takes the last handed-over frame, if one is left
    EXPECT_FALSE(analyser.isFramePending());
    for (float v : analyser.getLiveCurve()) ASSERT_TRUE(std::isfinite(v));
    for (float v : analyser.getAnalysis()) ASSERT_TRUE(std::isfinite(v));
    target->forget();
}
