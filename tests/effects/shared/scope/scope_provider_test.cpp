// The scope data provider: points of whole samples, layers and their sources,
// the ring in time order, and the hand-over between the audio and drawing
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "effects/shared/CMultiLayerScopeDataProvider.h"

namespace {

using Velum::CMultiLayerScopeDataProvider;
using Velum::ScopeLayerSource;
using Velum::ScopePoint;

// Reads a layer the way a drawing thread must: the copy is made between lock and unlock, and the
// vector returned is the caller's own, so checks on it need no lock. The result is oldest point
// first. A count of 0 must still report success.
std::vector<ScopePoint> ring(CMultiLayerScopeDataProvider& p, int layer, int count) {
    // The filler -9 is a value no signal in these tests produces, so an element still holding it
    // was not written. The four spare elements catch a copy that runs past count, and std::max
    // keeps a negative count from becoming a huge size.
    std::vector<ScopePoint> out(size_t(std::max(count, 0)) + 4, ScopePoint{-9.0f, -9.0f});
    p.lock();
    EXPECT_TRUE(p.copyLayerPoints(layer, out.data(), count));
    p.unlock();
    return out;
}

// A ramp 0, 1, 2, ... so that each point's minimum names its first sample.
std::vector<float> ramp(int n, float from = 0.0f) {
    std::vector<float> x(static_cast<size_t>(n));
    // Whole numbers of this size are exact in a float, which lets the tests compare with
    // EXPECT_EQ.
    for (int i = 0; i < n; ++i) x[size_t(i)] = from + float(i);
    return x;
}

TEST(CurvebendScopeTest, PointsSpanWholeSamplesAndContinueAcrossBlocks) {
    CMultiLayerScopeDataProvider p;
    EXPECT_EQ(p.getLayerCount(), 0);
    EXPECT_EQ(p.getPointCount(), 200);
    // A fresh provider covers 8820 samples with its 200 points, which is 200 ms at 44.1 kHz.
    EXPECT_FLOAT_EQ(p.getSamplesPerPoint(), 44.1f);
    p.setLayerCount(1);
    std::vector<float> x = ramp(512);
    ScopeLayerSource source{ScopeLayerSource::kOneBuffer, 0, x.data(), nullptr};
    ScopeLayerSource* sources[1] = {&source};
    // A point closes on the first sample at which its count reaches 44.1, so it takes 45 samples.
    // 512 samples make 11 points (495 samples) and leave 17 in the open point.
    p.pushSamples(sources, 512);
    p.lock();
    EXPECT_EQ(p.getWritePosition(), 11);
    p.unlock();
    EXPECT_EQ(p.getSampleCounter(), 17);
    const std::vector<ScopePoint> points = ring(p, 0, 200);
    // The newest points are the last of the ring, oldest first from the write position.
    for (int k = 0; k < 11; ++k) {
        // Eleven points written from slot 0 leave the write position at 11, and reading starts
        // there. The unwritten slots 11 to 199 therefore come first, and the new points land at
        // 189 to 199.
        EXPECT_EQ(points[size_t(189 + k)].min, float(45 * k)) << k;
        EXPECT_EQ(points[size_t(189 + k)].max, float(45 * k + 44)) << k;
    }
    EXPECT_EQ(points[0].min, 0.0f);
    EXPECT_EQ(points[0].max, 0.0f) << "unwritten points read (0, 0)";

    // A block shorter than a point continues it; the next completes it.
    std::vector<float> more = ramp(20, 1000.0f);
    source.first = more.data();
    p.pushSamples(sources, 20);
    EXPECT_EQ(p.getSampleCounter(), 37);
    std::vector<float> last = ramp(8, -50.0f);
    source.first = last.data();
    // The open point held 17 samples (495 to 511) and then 20 more (1000 to 1019); these 8 bring
    // it to 45 and close it. Its minimum comes from the third block and its maximum from the
    // second, so the extremes must survive from one push to the next.
    p.pushSamples(sources, 8);
    const std::vector<ScopePoint> after = ring(p, 0, 200);
    EXPECT_EQ(after[199].min, -50.0f);
    EXPECT_EQ(after[199].max, 1019.0f);
    EXPECT_EQ(p.getSampleCounter(), 0);
}

TEST(CurvebendScopeTest, SamplesPerPointFollowWindowRateAndCount) {
    CMultiLayerScopeDataProvider p;
    p.setTimeWindow(2000.0f);
    p.setSampleRate(48000.0f);
    // 2000 ms at 48 kHz are 96000 samples, shared by 200 points.
    EXPECT_FLOAT_EQ(p.getSamplesPerPoint(), 480.0f);
    // The point count divides the window, so zero and negative counts must be raised to 1 before
    // samples per point is worked out.
    p.setPointCount(0);
    EXPECT_EQ(p.getPointCount(), 1) << "held at one point";
    EXPECT_FLOAT_EQ(p.getSamplesPerPoint(), 96000.0f);
    p.setPointCount(-5);
    EXPECT_EQ(p.getPointCount(), 1);
    // A window too short for a sample per point gives one point per sample.
    p.setPointCount(200);
    p.setTimeWindow(1.0f);
    // 1 ms at 48 kHz is 48 samples, or 0.24 per point. That is raised to 1, because a point cannot
    // cover less than one sample.
    EXPECT_EQ(p.getSamplesPerPoint(), 1.0f);
    p.setLayerCount(1);
    std::vector<float> x = ramp(7);
    ScopeLayerSource source{ScopeLayerSource::kOneBuffer, 0, x.data(), nullptr};
    ScopeLayerSource* sources[1] = {&source};
    p.pushSamples(sources, 7);
    const std::vector<ScopePoint> points = ring(p, 0, 200);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(points[size_t(193 + i)].max, float(i));
}

TEST(CurvebendScopeTest, SourcesChooseTheirBuffers) {
    CMultiLayerScopeDataProvider p;
    p.setLayerCount(12);
    // Layer counts are capped at 10; a larger request is cut down, not refused.
    EXPECT_EQ(p.getLayerCount(), 10);
    p.setLayerCount(5);
    // The buffers have different extremes, a from -0.25 to 0.5 and b from -0.75 to 0.9, so the
    // newest point tells which of them a layer read. With both, the point takes the widest range,
    // which here equals that of b alone.
    std::vector<float> a = {0.5f, -0.25f, 0.1f}, b = {-0.75f, 0.2f, 0.9f};
    ScopeLayerSource sources[5] = {
        {ScopeLayerSource::kTwoBuffers, ScopeLayerSource::kFirstOnly, a.data(), b.data()},
        {ScopeLayerSource::kTwoBuffers, ScopeLayerSource::kSecondOnly, a.data(), b.data()},
        {ScopeLayerSource::kTwoBuffers, ScopeLayerSource::kBoth, a.data(), b.data()},
        {ScopeLayerSource::kOneBuffer, 0, b.data(), nullptr},
        {7, 0, a.data(), b.data()},
    };
    ScopeLayerSource* list[5] = {&sources[0], &sources[1], &sources[2], &sources[3], &sources[4]};
    p.setTimeWindow(3.0f * 200.0f * 1000.0f / 44100.0f);  // three samples per point
    p.pushSamples(list, 3);
    // The last source has a kind that is neither of the two named ones; its layer still gets a
    // point, but one of (0, 0).
    const ScopePoint expected[5] = {{-0.25f, 0.5f}, {-0.75f, 0.9f}, {-0.75f, 0.9f}, {-0.75f, 0.9f}, {0.0f, 0.0f}};
    for (int layer = 0; layer < 5; ++layer) {
        const ScopePoint newest = ring(p, layer, 200)[199];
        EXPECT_FLOAT_EQ(newest.min, expected[layer].min) << layer;
        EXPECT_FLOAT_EQ(newest.max, expected[layer].max) << layer;
    }
    // A select of 0 must not silence a two-buffer source: -0.75 occurs only in b, so the new point
    // shows that b was read.
    sources[2].channelSelect = 0;
    p.pushSamples(list, 3);
    EXPECT_FLOAT_EQ(ring(p, 2, 200)[199].min, -0.75f);
}

TEST(CurvebendScopeTest, RingWrapsOldestFirstAndResetKeepsThePoints) {
    CMultiLayerScopeDataProvider p;
    p.setLayerCount(1);
    p.setTimeWindow(200.0f * 1000.0f / 44100.0f);  // one sample per point
    std::vector<float> x = ramp(230);
    ScopeLayerSource source{ScopeLayerSource::kOneBuffer, 0, x.data(), nullptr};
    ScopeLayerSource* sources[1] = {&source};
    p.pushSamples(sources, 200);
    p.lock();
    // The 200th point fills the last slot and the write position returns to 0, so the ring's
    // storage order is now also its time order.
    EXPECT_EQ(p.getWritePosition(), 0);
    p.unlock();
    std::vector<ScopePoint> points = ring(p, 0, 200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(points[size_t(i)].min, float(i));
    EXPECT_EQ(points[200].min, -9.0f) << "no more than the ring";

    source.first = x.data() + 200;
    // Samples 200 to 229 replace slots 0 to 29. Reading starts at slot 30, the oldest left, which
    // holds 30, and ends with 229.
    p.pushSamples(sources, 30);
    points = ring(p, 0, 200);
    EXPECT_EQ(points[0].min, 30.0f);
    EXPECT_EQ(points[199].min, 229.0f);
    // A smaller count gives the oldest points only; none gives nothing.
    points = ring(p, 0, 3);
    EXPECT_EQ(points[2].min, 32.0f);
    EXPECT_EQ(points[3].min, -9.0f);
    points = ring(p, 0, 0);
    EXPECT_EQ(points[0].min, -9.0f);

    p.resetAccumulator();
    p.lock();
    EXPECT_EQ(p.getWritePosition(), 0);
    p.unlock();
    // The reset moves the write position to 0 without touching the slots. Reading now starts at
    // slot 0, which holds 200, so the order is no longer that of time.
    EXPECT_EQ(ring(p, 0, 200)[0].min, 200.0f) << "the old points stay readable";

    p.setPointCount(50);
    // Slot 49 held 49 in the old ring, so a 0 here can only come from cleared storage.
    EXPECT_EQ(ring(p, 0, 50)[49].min, 0.0f) << "new rings are cleared";
}

TEST(CurvebendScopeTest, WithoutLayersCommitsOnlyAdvance) {
    CMultiLayerScopeDataProvider p;
    p.setLayerCount(0);
    p.setTimeWindow(200.0f * 1000.0f / 44100.0f);
    std::vector<float> x = ramp(5);
    ScopeLayerSource source{ScopeLayerSource::kOneBuffer, 0, x.data(), nullptr};
    ScopeLayerSource* sources[1] = {&source};
    p.pushSamples(sources, 5);
    p.lock();
    // The source is still passed in, but no layer takes it. The write position counts finished
    // points whether or not a ring stores them.
    EXPECT_EQ(p.getWritePosition(), 5);
    p.unlock();
}

// The stage counter fixes the order: 1 means the lock is held, 2 that the push has returned, 3
// that the lock is free. If pushSamples waited for the lock, stage 2 would never come and the test
// would hang.
TEST(CurvebendScopeTest, PointsFinishedWhileTheLockIsHeldGoInWithTheNext) {
    CMultiLayerScopeDataProvider p;
    p.setLayerCount(1);
    p.setTimeWindow(200.0f * 1000.0f / 44100.0f);
    std::vector<float> x = ramp(10);
    ScopeLayerSource source{ScopeLayerSource::kOneBuffer, 0, x.data(), nullptr};
    ScopeLayerSource* sources[1] = {&source};
    std::atomic<int> stage{0};
    // A drawing thread holds the lock while the audio thread finishes points.
    std::thread drawing([&] {
        p.lock();
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        p.unlock();
        stage = 3;
    });
    while (stage.load() != 1) std::this_thread::yield();
    p.pushSamples(sources, 6);  // returns without waiting
    stage = 2;
    while (stage.load() != 3) std::this_thread::yield();
    drawing.join();
    p.lock();
    EXPECT_EQ(p.getWritePosition(), 0) << "nothing stored while the lock was held";
    p.unlock();
    source.first = x.data() + 6;
    // The six points kept back go in ahead of the four new ones, in their order, so the ring ends
    // with 0 to 9 without a gap.
    p.pushSamples(sources, 4);
    const std::vector<ScopePoint> points = ring(p, 0, 200);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(points[size_t(190 + i)].min, float(i)) << i;
}

TEST(CurvebendScopeTest, RingsChangeUnderTheLockWhileTheAudioThreadPushes) {
    CMultiLayerScopeDataProvider p;
    p.setLayerCount(2);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> x = ramp(256);
        ScopeLayerSource s{ScopeLayerSource::kTwoBuffers, ScopeLayerSource::kBoth, x.data(), x.data()};
        // Two entries serve both layer counts the other thread switches between; a shorter list
        // would be read past its end.
        ScopeLayerSource* sources[2] = {&s, &s};
        while (!done.load()) {
            p.pushSamples(sources, 256);
            ++blocks;
        }
    });
    while (blocks.load() == 0) std::this_thread::yield();
    // The point count below runs from 100 to 299, so a request for 300 relies on the copy stopping
    // at the ring's size.
    std::vector<ScopePoint> copy(300);
    for (int i = 0; i < 2000; ++i) {
        p.setPointCount(100 + i % 200);
        p.setLayerCount(1 + i % 2);
        p.setTimeWindow(float(1 + i));
        // The lock may be taken by the audio thread at that moment; the pass then goes without a
        // copy, as a drawing would.
        if (p.tryLock()) {
            p.copyLayerPoints(0, copy.data(), 300);
            p.unlock();
        }
    }
    done = true;
    // The join comes before the last read, so the ring no longer changes while it is checked.
    audio.join();
    EXPECT_GT(blocks.load(), 1);
    // Every stored point came whole from the ramp, into the ring of its moment.
    const int count = p.getPointCount();
    p.lock();
    p.copyLayerPoints(0, copy.data(), count);
    p.unlock();
    for (int i = 0; i < count; ++i) {
        // The ramp runs from 0 to 255, and slots not yet written hold (0, 0), which passes too. A
        // value outside the range or a minimum above its maximum would mean a damaged point.
        ASSERT_GE(copy[size_t(i)].min, 0.0f) << i;
        ASSERT_LE(copy[size_t(i)].max, 255.0f) << i;
        ASSERT_LE(copy[size_t(i)].min, copy[size_t(i)].max) << i;
    }
}

}  // namespace
