// The spectrum analyser: frames handed over from the audio side, the analysis, the
// smoothing of the live curve, the hand-over while the GUI holds the capture lock,
// the frequency axis, the curve drawing, and windowed magnitudes of a frame record.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/allocation_switches.h"

#include "dsp/FFTWrapper.h"
#include "effects/shared/CFFTRenderer.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using Velum::CFFTRenderer;

namespace {

constexpr int kN = 4096;

// bin counts cycles per kN samples whatever the length n, so a short block is a piece of the same
// tone: 512 samples at bin 37 hold 4.625 cycles.
std::vector<float> sine(double bin, int n, float amplitude = 1.0f) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * bin * i / kN));
    return s;
}

// An analyser of the EQ display's kind drawing into a bitmap of its own.
class Analyser : public ::testing::Test {
protected:
    Analyser() {
        analyser.setFFTSize(kN);
        target->setSize(417, 150);
    }
    ~Analyser() override { target->forget(); }

    void feed(const std::vector<float>& s, const float* right = nullptr) {
        analyser.pushSamples(s.data(), right, int32_t(s.size()), 0, nullptr);
    }
    void draw() { analyser.draw(target->getDrawContext(), Velum::CRect(0, 0, 417, 150)); }
    float live(int bin) const { return analyser.getLiveCurve()[size_t(bin)]; }
    // Repeats the analyser's fall step in double and rounds to float last, so that the tests can
    // demand exact equality. From 26.44 toward -90 one step gives about 14.8, the next about 4.3.
    static float decayed(float v, float t) { return float(double(v) + 1e-24 + (double(t) - double(v)) * 0.1); }

    CFFTRenderer analyser{16, 22050};
    Velum::CBitmap* target = new Velum::CBitmap();
};

// Holds a lock from another thread until released (or five seconds pass).
class LockHolder {
public:
    explicit LockHolder(CCriticalSection& lock)
        : thread_([this, &lock] {
              lock.enter();
              {
                  std::unique_lock<std::mutex> l(m_);
                  held_ = true;
                  changed_.notify_all();
                  timedOut_ = !changed_.wait_for(l, std::chrono::seconds(5), [this] { return release_; });
              }
              lock.leave();
          }) {
        // The constructor returns only once the lock is held; without this wait the test could go
        // on before the thread has entered it.
        std::unique_lock<std::mutex> l(m_);
        changed_.wait(l, [this] { return held_; });
    }
    // True when the holder let go only because its time ran out.
    bool release() {
        {
            std::lock_guard<std::mutex> l(m_);
            release_ = true;
            changed_.notify_all();
        }
        // The join comes before timedOut_ is read, since the thread writes that flag. release()
        // must run exactly once per holder: destroying a thread that is still joinable ends the
        // program, and a second join throws.
        thread_.join();
        return timedOut_;
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    bool held_ = false, release_ = false, timedOut_ = false;
    // Declared last because members are built in declaration order, and the thread uses the mutex,
    // the condition and the flags as soon as it starts.
    std::thread thread_;
};

}  // namespace

TEST_F(Analyser, FramesAreConsecutiveSamplesStartingAHopApart) {
    EXPECT_EQ(analyser.getHop(), 2048);
    // A block of 3000 is not a multiple of the hop, so frames end inside blocks and one block can
    // complete two. Each sample equals its own index, so frame[0] names the frame's start; the
    // values stay below 2^24 and are exact in float.
    std::vector<float> block(3000);
    float next = 0.0f;
    int fed = 0;
    int lastStart = -1;
    for (int b = 0; b < 12; ++b) {
        for (float& s : block) s = next++;
        // The same signal in both channels gives the frame of the signal alone.
        if (b % 2)
            feed(block, block.data());
        else
            feed(block);
        fed += 3000;
        if (fed < kN) {
            EXPECT_FALSE(analyser.isFramePending());
            continue;
        }
        ASSERT_TRUE(analyser.isFramePending());
        const float* frame = analyser.getCaptureBuffer().channels[0];
        // The newest complete frame is expected, as it replaces an older pending one. After 9000
        // samples, 4904 lie past the first frame; that is two whole hops, so the frame starts at
        // 4096, and the 808 left over put the fill position at 2856.
        const int start = (fed - kN) / 2048 * 2048;
        EXPECT_EQ(frame[0], float(start)) << "after block " << b;
        for (int i = 1; i < kN; ++i) ASSERT_EQ(frame[i], frame[0] + float(i)) << "after block " << b;
        EXPECT_GT(start, lastStart);
        lastStart = start;
        EXPECT_EQ(analyser.getFillPosition(), kN - 2048 + (fed - kN) % 2048);
    }
}

TEST_F(Analyser, AFullScaleSineOnABinCentreReadsItsWindowedLevel) {
    feed(sine(100, kN));
    ASSERT_TRUE(analyser.analyse());
    EXPECT_FALSE(analyser.isFramePending());
    EXPECT_FALSE(analyser.analyse());  // each frame once
    const std::vector<float>& a = analyser.getAnalysis();
    // 40 + 20 log10(0.42 / 2): the Blackman gain on one side of a real sine, divided by N.
    EXPECT_NEAR(a[100], 26.44f, 0.1f);
    EXPECT_NEAR(a[kN - 100], 26.44f, 0.1f);
    EXPECT_LT(a[130], -20.0f);
    for (float v : a) {
        EXPECT_GE(v, -90.0f);
        EXPECT_LE(v, 100.0f);
    }
}

TEST_F(Analyser, TheLiveCurveRisesAtOnceAndFallsATenthOfTheDistancePerDraw) {
    feed(sine(100, kN));
    draw();
    const float peak = analyser.getAnalysis()[100];
    EXPECT_EQ(live(100), peak);
    EXPECT_EQ(live(1), std::max(-90.0f, analyser.getAnalysis()[1]));

    // A full kN of silence is needed: it completes two frames, the first still half tone, and the
    // second, wholly silent, replaces it before the draw.
    feed(std::vector<float>(kN, 0.0f));
    draw();
    for (int bin : {0, 100, 1000, kN - 1}) EXPECT_EQ(analyser.getAnalysis()[size_t(bin)], -90.0f);
    float expected = decayed(peak, -90.0f);
    EXPECT_EQ(live(100), expected);
    // Without a new frame the curve keeps falling toward the last analysis.
    for (int d = 0; d < 3; ++d) {
        draw();
        expected = decayed(expected, -90.0f);
        EXPECT_EQ(live(100), expected);
    }
    EXPECT_GT(live(100), -90.0f);

    feed(sine(100, kN));
    draw();
    EXPECT_EQ(live(100), peak);
}

TEST_F(Analyser, WhileTheGuiHoldsTheCaptureTheAudioSideNeverWaits) {
    const std::vector<float> tone = sine(100, kN), silence(2048, 0.0f);
    feed(tone);
    draw();
    feed(std::vector<float>(kN, 0.0f));
    draw();
    const float before = live(100);
    feed(tone);  // pending: the tone again
    ASSERT_TRUE(analyser.isFramePending());

    LockHolder holder(analyser.getCaptureBuffer().lock);
    for (int b = 0; b < 8; ++b) feed(silence);  // four frames' worth of hand-overs, all skipped
    const float* frame = analyser.getCaptureBuffer().channels[0];
    // Sample 0 of a sine is 0, the same as silence, so index 1 is the first that tells the tone
    // from the skipped frames.
    EXPECT_EQ(frame[1], tone[1]);
    EXPECT_EQ(frame[kN - 1], tone[kN - 1]);
    // A skipped hand-over still keeps the newer half of the samples, so each block of 2048 fills
    // the frame to 4096 and the position drops back to 2048.
    EXPECT_EQ(analyser.getFillPosition(), 2048);
    // The GUI cannot take the frame: the curve still decays and the frame stays pending.
    draw();
    EXPECT_EQ(live(100), decayed(before, -90.0f));
    EXPECT_TRUE(analyser.isFramePending());
    // The holder lets go by itself after five seconds, so a feed or draw that blocked on the lock
    // would show up as a timeout rather than as a hang.
    EXPECT_FALSE(holder.release()) << "the audio side waited for the lock";

    draw();
    EXPECT_FALSE(analyser.isFramePending());
    EXPECT_NEAR(live(100), 26.44f, 0.1f);  // the held-back tone frame, analysed now
}

TEST_F(Analyser, FeedingAllocatesNothing) {
    const std::vector<float> left = sine(37, 512), right = sine(91, 512);
    // The signals are built before counting starts. The 32768 samples complete 15 frames, so the
    // count covers the hand-over as well as plain filling.
    qor_test::CountAllocations count;
    for (int b = 0; b < 64; ++b) analyser.pushSamples(left.data(), right.data(), 512, 0, nullptr);
    EXPECT_EQ(count.count(), 0);
    EXPECT_TRUE(analyser.isFramePending());
}

TEST_F(Analyser, AFrameThatIsNotANumberLeavesTheCurvesOnTheFloor) {
    feed(std::vector<float>(kN, std::nanf("")));
    draw();
    // A NaN let into the live curve would stay there, since each fall step starts from the
    // previous value; the floor keeps the next tone readable.
    for (float v : analyser.getLiveCurve()) ASSERT_EQ(v, -90.0f);
    feed(sine(100, kN));
    draw();
    EXPECT_NEAR(live(100), 26.44f, 0.1f);
}

TEST_F(Analyser, TheAxisIsLogarithmicBetweenItsEnds) {
    // x is the width times ln(f / 16) / ln(22050 / 16), held at the right edge above the upper
    // end; a decade takes about 132.8 of the 417 pixels.
    EXPECT_FLOAT_EQ(analyser.frequencyToX(16, 417), 0.0f);
    EXPECT_FLOAT_EQ(analyser.frequencyToX(22050, 417), 417.0f);
    EXPECT_FLOAT_EQ(analyser.frequencyToX(40000, 417), 417.0f);
    // Equal ratios, equal distances: 16 -> 160 Hz spans what 1000 -> 10000 Hz spans.
    EXPECT_NEAR(analyser.frequencyToX(160, 417), analyser.frequencyToX(10000, 417) - analyser.frequencyToX(1000, 417),
                1e-3);
    EXPECT_FLOAT_EQ(analyser.frequencyAtPixel(0, 417), 16.0f);
    EXPECT_NEAR(analyser.frequencyAtPixel(417, 417), 22050.0f, 0.05f);
    EXPECT_NEAR(analyser.frequencyAtPixel(analyser.frequencyToX(1000, 417), 417), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ(analyser.dbToHeight(0, 150), 150.0f);
    EXPECT_FLOAT_EQ(analyser.dbToHeight(-90, 150), 0.0f);
    EXPECT_FLOAT_EQ(analyser.dbToHeight(-45, 150), 75.0f);
}

TEST_F(Analyser, TheCurveIsDrawnOverTheToneOnTheAxisAndFilledBelow) {
    analyser.sampleRate = 44100.0f;
    const int bin = 93;  // 1001.3 Hz
    // An amplitude of 0.01 lowers the level by 40 dB to about -13.6, inside the drawn range of -90
    // to 0 dB; at full scale the 26.44 dB peak would lie above the top.
    feed(sine(bin, kN, 0.01f));
    draw();
    const float level = analyser.getLiveCurve()[bin];
    EXPECT_NEAR(level, 26.44f - 40.0f, 0.1f);
    Velum::CDrawContext* context = target->getDrawContext();
    const float toneX = analyser.frequencyToX(bin * 44100.0f / kN, 417);
    const int lowX = int(analyser.frequencyToX(100, 417));
    // Rows of the drawn 90 dB range: well below the peak's level, and above it.
    const int belowPeak = int(150 - analyser.dbToHeight(level - 20, 150));
    const int abovePeak = int(150 - analyser.dbToHeight(level + 6, 150));
    int filled = 0;
    // The tone's x is fractional, so the fill has to show in just one of three neighbouring
    // columns, while none of them may be painted above the peak.
    for (int x = int(toneX) - 1; x <= int(toneX) + 1; ++x) {
        filled += context->getPixel(x, belowPeak).alpha > 0;
        EXPECT_EQ(context->getPixel(x, abovePeak).alpha, 0) << x;
    }
    EXPECT_GT(filled, 0);
    EXPECT_EQ(context->getPixel(lowX, belowPeak).alpha, 0);
}

TEST(RaisedCosine, OneTableForEveryThreadFromZeroToOne) {
    const float* first = nullptr;
    std::thread other([&first] { first = Velum::raisedCosineTable(); });
    const float* mine = Velum::raisedCosineTable();
    other.join();
    EXPECT_EQ(first, mine);
    EXPECT_EQ(mine[0], 0.0f);
    EXPECT_NEAR(mine[32767], 0.5f, 1e-4f);
    EXPECT_NEAR(mine[Velum::kRaisedCosineSize - 1], 1.0f, 1e-8f);
    for (int j = 1; j < Velum::kRaisedCosineSize; ++j) ASSERT_GE(mine[j], mine[j - 1]);
}

TEST(WindowedMagnitudes, TakesTheFrameOnlyWhenItsLockIsFree) {
    constexpr int kSmall = 2048;
    Halyard::CNChannelBuffer capture, work, magnitudes;
    capture.resize(kSmall, 1);
    work.resize(2 * kSmall, 1);
    magnitudes.resize(kSmall, 1);
    Velum::AnalyserFrameRecord record;
    record.fftSize = kSmall;
    record.capture = &capture;
    record.work = &work;
    record.magnitudes = &magnitudes;
    // The order 11 means 2^11 = 2048 points and must match fftSize; dividing the forward transform
    // by N keeps a tone's magnitude independent of the size.
    ASSERT_EQ(initComplexFFTSpec(&record.fftSpec, 11, IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &record.fftWork),
              ippStsNoErr);
    for (int i = 0; i < kSmall; ++i) capture.channels[0][i] = float(std::sin(2.0 * M_PI * 64 * i / kSmall));
    // The marker value 7 shows whether the refused call wrote anything to the output.
    std::fill(magnitudes.channels[0], magnitudes.channels[0] + kSmall, 7.0f);

    {
        LockHolder holder(capture.lock);
        EXPECT_FALSE(Velum::computeWindowedMagnitudes(record));
        EXPECT_FALSE(holder.release());
    }
    EXPECT_EQ(magnitudes.channels[0][64], 7.0f);
    EXPECT_EQ(magnitudes.channels[0][500], 7.0f);

    ASSERT_TRUE(Velum::computeWindowedMagnitudes(record));
    EXPECT_NEAR(magnitudes.channels[0][64], 0.21f, 2e-3f);  // Blackman gain 0.42 on half the amplitude
    EXPECT_NEAR(magnitudes.channels[0][kSmall - 64], 0.21f, 2e-3f);
    EXPECT_LT(magnitudes.channels[0][500], 1e-4f);
    EXPECT_TRUE(capture.tryLock());  // left free
    capture.unlock();

    Velum::AnalyserFrameRecord missing = record;
    missing.work = nullptr;
    EXPECT_FALSE(Velum::computeWindowedMagnitudes(missing));
    ippsFree(record.fftSpec);
    ippsFree(record.fftWork);
}
