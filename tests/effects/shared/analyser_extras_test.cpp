// Analyser extras: frames from a stream and the stream record, curve drawing without the
// analysis and curve holding, the grid and its cache, the spectrogram, the band helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "tests/effects/shared/stream_record.h"
#include "tests/support/allocation_switches.h"

#include "effects/shared/AnalyserStream.h"
#include "effects/shared/CFFTRenderer.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using Velum::AnalyserStream;
using Velum::CColor;
using Velum::CFFTRenderer;
using Velum::CRect;

namespace {

// Feeds the analyser tones placed on exact bins of a 2048-point transform and reads the outcome as
// bin values, drawn pixels or delivered frames. There are two ways in: pushed samples wait until
// analyse or a draw turns them into decibel levels with a floor of -90, while stream frames are
// analysed on arrival and leave linear amplitudes with a floor of 1e-19 in the same array. The
// stream record is tested alone and then feeding an analyser; curves, grid and spectrogram are
// judged by the pixels they leave on an off-screen bitmap. The band helpers are plain functions
// checked against sums worked out by hand.
constexpr int kN = 2048;

// The bin counts cycles per kN samples whatever the length: tone(100, 1024, a) holds 50 cycles and
// still peaks at bin 100 once padded to 2048.
std::vector<float> tone(double bin, int length, float amplitude) {
    std::vector<float> s(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) s[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * bin * i / kN));
    return s;
}

// The analyser with the fields no setter reaches.
struct Renderer : CFFTRenderer {
    // The defaults are the same 16 to 22050 Hz axis that the other tests pass by hand.
    Renderer(int32_t lowest = 16, int32_t highest = 22050) : CFFTRenderer(lowest, highest) {}
    using CFFTRenderer::bandMode_;
    using CFFTRenderer::gridFlags_;
    using CFFTRenderer::spectrogramLock_;
};

// |X(k)| of frame zero-padded to N, through the plain analysis (levels above -80 dB only).
std::vector<double> plainMagnitudes(const std::vector<float>& frame) {
    std::vector<float> padded(frame);
    padded.resize(kN, 0.0f);
    CFFTRenderer reference(16, 22050);
    reference.pushSamplesMono(padded.data(), kN, 0, nullptr);
    EXPECT_TRUE(reference.analyse());
    // A value of -1 marks a bin too weak to compare; no magnitude can be negative.
    std::vector<double> out(kN / 2, -1.0);
    for (int k = 0; k < kN / 2; ++k) {
        const float level = reference.getAnalysis()[size_t(k)];
        // Levels sit 40 above decibels, so 40 stands for a magnitude of 1 and -20 for 10^-3. The
        // limit of -40 is therefore the -80 dB named above.
        if (level > -40.0f) out[size_t(k)] = std::pow(10.0, (level - 40.0) / 20.0);
    }
    return out;
}

// A drawing target of its own, cleared to an opaque colour (text only tints colours).
struct Canvas {
    explicit Canvas(int width, int height, CColor background = CColor(0, 0, 0, 255)) : background(background) {
        bitmap->setSize(width, height);
        context()->clearToColor(background);
    }
    // Gives up the reference taken by new. The drawing context comes from the bitmap, so it must
    // not be used after this.
    ~Canvas() { bitmap->forget(); }
    Velum::CDrawContext* context() { return bitmap->getDrawContext(); }
    CColor at(int x, int y) { return context()->getPixel(x, y); }
    // Ink is whatever differs from the colour given at construction. Clearing to another colour
    // later does not change what is compared against.
    bool inked(int x, int y) { return at(x, y) != background; }
    // The right and bottom bounds are exclusive, as in a rectangle.
    bool anyInk(int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (inked(x, y)) return true;
        return false;
    }
    CColor background;
    // Pass a Canvas by reference: a copy would hold the same pointer and forget it a second time.
    Velum::CBitmap* bitmap = new Velum::CBitmap();
};

}  // namespace

// Frames from a stream.

TEST(StreamFrames, NothingHappensUntilAFrameLengthMadeTheWorkBuffer) {
    CFFTRenderer analyser(16, 22050);
    const std::vector<float> frame = tone(100, kN, 1.0f);
    analyser.onStreamData(nullptr, frame.data(), kN);
    {
        // Allocations that report failure by null fail inside this scope only, so the work buffer
        // cannot be made and the length has to stay 0 instead of becoming 1024.
        qor_test::FailNothrowAllocations fail;
        analyser.setStreamFrameLength(1024);
    }
    EXPECT_EQ(analyser.getStreamFrameLength(), 0);
    analyser.onStreamData(nullptr, frame.data(), kN);
    // Still the starting floor: neither delivery so far was analysed.
    for (float v : analyser.getAnalysis()) ASSERT_EQ(v, -90.0f);

    // Lengths are held to 0 .. kN: 2049 becomes 2048 and -5 becomes 0.
    analyser.setStreamFrameLength(kN + 1);
    EXPECT_EQ(analyser.getStreamFrameLength(), kN);
    analyser.setStreamFrameLength(-5);
    EXPECT_EQ(analyser.getStreamFrameLength(), 0);
    // The buffer exists by now, but a length of 0 is enough to have the frame ignored.
    analyser.onStreamData(nullptr, frame.data(), kN);
    for (float v : analyser.getAnalysis()) ASSERT_EQ(v, -90.0f);
}

TEST(StreamFrames, ABinRisesAtOnceAndFallsEightyPercentOfTheDistancePerFrame) {
    constexpr int kLength = kN / 2;  // zero-padded to N
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kLength);
    // A reference to the analyser's own array, so it shows each new frame without being fetched
    // again.
    const std::vector<float>& a = analyser.getAnalysis();

    const std::vector<float> quiet = tone(100, kLength, 0.25f), loud = tone(100, kLength, 1.0f);
    const std::vector<double> expected = plainMagnitudes(quiet);
    analyser.onStreamData(nullptr, quiet.data(), kLength);
    int compared = 0;
    for (int k = 0; k < kLength / 2; ++k) {
        // Bins that the plain analysis found too weak have no reference value.
        if (expected[size_t(k)] < 0) continue;
        // The stream path gives twice the plain magnitude for the same padded frame. The array
        // stood at -90 before, so reaching this in one frame is the immediate rise.
        EXPECT_NEAR(a[size_t(k)], 2.0 * expected[size_t(k)], 1e-6) << k;
        ++compared;
    }
    // Guards against a loop that skipped every bin and so proved nothing.
    EXPECT_GT(compared, 4);
    // Blackman gain 0.42 on a one-sided amplitude, over half of the N divided by.
    EXPECT_NEAR(a[100], 0.25 * 0.21, 1e-3);
    // A frame of 1024 samples fills 512 bins; those above keep their starting value.
    for (int k = kLength / 2; k < kN; ++k) ASSERT_EQ(a[size_t(k)], -90.0f) << k;

    analyser.onStreamData(nullptr, loud.data(), kLength);
    // Four times the amplitude gives four times the value at once, with no smoothing on the way
    // up.
    EXPECT_NEAR(a[100], 0.21, 2e-3);

    // Silence: what the last frame left in the work buffer must not come back.
    const std::vector<float> silence(kLength, 0.0f);
    // Copied, because the reference will already show the next frame when the two are compared.
    std::vector<float> before(a.begin(), a.begin() + kLength / 2);
    analyser.onStreamData(nullptr, silence.data(), kLength);
    // Bins close to the floor are left out, since the floor rather than the fall may decide their
    // value. Elsewhere a fifth remains: 0.21 becomes 0.042.
    for (int k = 0; k < kLength / 2; ++k)
        if (before[size_t(k)] > 1e-12f) {
            ASSERT_FLOAT_EQ(a[size_t(k)], 0.2f * before[size_t(k)]) << k;
        }
    // Forty falls to a fifth multiply by about 1e-28, so every bin has to arrive at the floor
    // exactly and must not go below it on the way.
    for (int frame = 0; frame < 40; ++frame) {
        analyser.onStreamData(nullptr, silence.data(), kLength);
        for (int k = 0; k < kLength / 2; ++k) ASSERT_GE(a[size_t(k)], 1e-19f) << k;
    }
    for (int k = 0; k < kLength / 2; ++k) ASSERT_EQ(a[size_t(k)], 1e-19f) << k;
}

TEST(StreamFrames, AFrameThatIsNotANumberLeavesTheFloorAndTheNextFrameCounts) {
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kN);
    const std::vector<float> bad(kN, std::nanf("")), frame = tone(100, kN, 1.0f);
    analyser.onStreamData(nullptr, bad.data(), kN);
    // The bad frame must leave a number behind, since the next frame's rise or fall is measured
    // from what is stored here.
    for (int k = 0; k < kN / 2; ++k) ASSERT_EQ(analyser.getAnalysis()[size_t(k)], 1e-19f);
    analyser.onStreamData(nullptr, frame.data(), kN);
    // A full-length frame gives the whole window gain of 0.42, twice the 0.21 of the half-length
    // frame above.
    EXPECT_NEAR(analyser.getAnalysis()[100], 0.42, 4e-3);
}

TEST(StreamFrames, TakingAFrameAllocatesNothing) {
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kN);
    const std::vector<float> frame = tone(37, kN, 0.5f);
    // Counting starts after the frame length has made the work buffer, so only the deliveries
    // themselves are measured.
    qor_test::CountAllocations count;
    for (int i = 0; i < 8; ++i) analyser.onStreamData(nullptr, frame.data(), kN);
    EXPECT_EQ(count.count(), 0);
}

// The stream record.

namespace {
// Records into fixed arrays so that it adds nothing to the allocation count of the stream under
// test. It keeps the first four deliveries and only counts later ones; a delivery may hold at most
// eight samples, since the copy does not check.
struct RecordingCallback : Velum::CDataStreamCallback {
    void onStreamData(void* from, const float* samples, int32_t count) override {
        if (deliveries < int(frames.size())) {
            std::copy(samples, samples + count, frames[size_t(deliveries)].begin());
            counts[size_t(deliveries)] = count;
        }
        stream = from;
        ++deliveries;
    }
    std::array<std::array<float, 8>, 4> frames{};
    std::array<int32_t, 4> counts{};
    int deliveries = 0;
    void* stream = nullptr;
};
}  // namespace

TEST(AnalyserStreamRecord, DeliversTheRingInRingOrTimeOrderEverySoManySamples) {
    struct Case {
        int32_t mode, frameLength;
        // Frames after 5 and after 10 samples. By the tenth, a ring of 8 has wrapped and 9 and 10
        // lie over 1 and 2. Ring order reads from position 0, giving 9, 10, 3, ..; time order ends
        // on the newest sample, so a frame of 4 gives 7, 8, 9, 10.
        std::vector<float> first, second;
    } const cases[] = {
        {AnalyserStream::kRingOrder, 8, {1, 2, 3, 4, 5, 0, 0, 0}, {9, 10, 3, 4, 5, 6, 7, 8}},
        {AnalyserStream::kTimeOrder, 8, {0, 0, 0, 1, 2, 3, 4, 5}, {3, 4, 5, 6, 7, 8, 9, 10}},
        {AnalyserStream::kRingOrder, 4, {1, 2, 3, 4}, {9, 10, 3, 4}},
        {AnalyserStream::kTimeOrder, 4, {2, 3, 4, 5}, {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", frame " << c.frameLength);
        std::vector<float> ring(8), frame(8);
        RecordingCallback callback;
        AnalyserStream stream;
        fx_shared_test::attachStream(stream, ring, frame, c.frameLength, 5, c.mode, &callback);
        // (left + right) / 2 = 1, 2, .. 12, in blocks that do not meet the deliveries.
        std::array<float, 12> left{}, right{};
        for (int i = 0; i < 12; ++i) {
            // The channels differ by 2, so a stream that took just one of them would be off by one
            // on each sample.
            left[size_t(i)] = float(i);
            right[size_t(i)] = float(i + 2);
        }
        qor_test::CountAllocations count;
        stream.pushStereo(left.data(), right.data(), 3);
        // This block runs from sample 4 to 12 and so contains both deliveries, at 5 and at 10; the
        // stream has to stop inside a block to make them.
        stream.pushStereo(left.data() + 3, right.data() + 3, 9);
        EXPECT_EQ(count.count(), 0);
        ASSERT_EQ(callback.deliveries, 2);
        EXPECT_EQ(callback.stream, &stream);
        for (int d = 0; d < 2; ++d) {
            const std::vector<float>& want = d == 0 ? c.first : c.second;
            EXPECT_EQ(callback.counts[size_t(d)], c.frameLength);
            EXPECT_EQ(std::vector<float>(callback.frames[size_t(d)].begin(),
                                         callback.frames[size_t(d)].begin() + c.frameLength),
                      want)
                << "delivery " << d;
        }
        // 12 samples less two deliveries of 5 leave 2 counted towards the next.
        EXPECT_EQ(stream.sampleCounter, 2);

        // Another 12 samples would be enough for two more deliveries, so an unchanged count shows
        // that clear also ended the callback's connection.
        stream.clear();
        stream.pushStereo(left.data(), right.data(), 12);
        EXPECT_EQ(callback.deliveries, 2);
    }
}

TEST(AnalyserStreamRecord, FeedsAnAnalyserItsFramesOldestFirst) {
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kN);
    std::vector<float> ring(kN), frame(kN);
    AnalyserStream stream;
    // Ring, frame and delivery interval are all kN, so exactly one delivery comes, on the last
    // sample.
    fx_shared_test::attachStream(stream, ring, frame, kN, kN, AnalyserStream::kTimeOrder, &analyser);
    const std::vector<float> signal = tone(100, kN, 1.0f), silence(kN, 0.0f);
    // 300 does not divide 2048: six full blocks and one of 248, so that the frame is pieced
    // together from uneven parts.
    for (int at = 0; at < kN; at += 300) {
        const int n = std::min(300, kN - at);
        stream.pushStereo(signal.data() + at, signal.data() + at, n);
    }
    // Equality can be exact because both channels carry the same samples and their mean is the
    // sample itself.
    EXPECT_EQ(frame, signal);
    EXPECT_NEAR(analyser.getAnalysis()[100], 0.42, 4e-3);
}

// Curves.

TEST(Curves, DrawCurvesSmoothsAndDrawsWithoutAnalysingEvenInBandMode) {
    Renderer analyser;
    const CRect area(0, 0, 200, 100);
    Canvas first(200, 100), target(200, 100), other(200, 100);
    const std::vector<float> frame = tone(100, kN, 1.0f), silence(kN, 0.0f);
    analyser.pushSamplesMono(frame.data(), kN, 0, nullptr);
    analyser.draw(first.context(), area);
    const float peak = analyser.getLiveCurve()[100];
    // The plain magnitude of a full-scale tone is 0.21, half the stream's 0.42, and 40 + 20
    // log10(0.21) is 26.44.
    EXPECT_NEAR(peak, 26.44f, 0.1f);

    analyser.pushSamplesMono(silence.data(), kN, 0, nullptr);
    analyser.bandMode_ = true;
    analyser.drawCurves(target.context(), area);
    // The silence is still waiting: drawCurves drew from the earlier analysis, so the peak below
    // has not moved either.
    EXPECT_TRUE(analyser.isFramePending());
    EXPECT_EQ(analyser.getLiveCurve()[100], peak);
    EXPECT_TRUE(target.anyInk(0, 0, 200, 100));

    analyser.draw(other.context(), area);  // analyses the silence, draws nothing in band mode
    EXPECT_FALSE(analyser.isFramePending());
    EXPECT_EQ(analyser.getLiveCurve()[100], peak);
    EXPECT_FALSE(other.anyInk(0, 0, 200, 100));
    analyser.bandMode_ = false;
    analyser.drawCurves(other.context(), area);
    // The silence analysed by the draw above now pulls the curve a tenth of the way to -90, from
    // 26.44 to about 14.80. The sum is made in double and rounded once to float, as exact equality
    // needs.
    EXPECT_EQ(analyser.getLiveCurve()[100], float(double(peak) + 1e-24 + (-90.0 - double(peak)) * 0.1));
}

TEST(Curves, AHeldCurveStaysForAHundredDrawsThenFalls) {
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kN);  // the held curve spans every bin
    Canvas target(100, 50);
    const CRect area(0, 0, 100, 50);
    const std::vector<float> frame = tone(100, kN, 1.0f), silence(kN, 0.0f);
    analyser.pushSamplesMono(frame.data(), kN, 0, nullptr);
    analyser.draw(target.context(), area);
    analyser.holdCurrentCurve();
    EXPECT_EQ(analyser.getHeldCurve(), analyser.getLiveCurve());
    // A copy, since the analyser's held curve is going to change.
    const std::vector<float> held = analyser.getHeldCurve();

    analyser.pushSamplesMono(silence.data(), kN, 0, nullptr);
    // Draws 1 to 99 must leave the held curve alone while the live one sinks towards -90; the
    // hundredth, below, is the first to lower it.
    for (int d = 1; d < 100; ++d) analyser.draw(target.context(), area);
    EXPECT_LT(analyser.getLiveCurve()[100], held[100] - 50.0f);
    EXPECT_EQ(analyser.getHeldCurve(), held);
    analyser.draw(target.context(), area);
    EXPECT_LT(analyser.getHeldCurve()[100], held[100]);
}

// Grid.

namespace {
// A 500 x 240 target with the grid area (40, 20, 440, 200) on it.
struct Grid : ::testing::Test {
    const CRect area{40, 20, 440, 200};
    Canvas target{500, 240};
    // The last column is width - 1, hence 399: the axis runs from column 40 to column 439.
    int columnOf(const CFFTRenderer& r, float hz) { return int(std::floor(40 + r.frequencyToX(hz, 399))); }
    // 0 dB falls on row 21 and -90 dB on row 200. For -12 dB, 78 / 90 * 179 is 155.1, which gives
    // row 44.
    int dbRow(float db) { return int(std::floor(200 - (db + 90) / 90 * 179)); }
    // Inked pixels of [x0, x1) x [y0, y1] but row skip, in columns without a frequency line.
    static int textInk(Canvas& canvas, int x0, int x1, int y0, int y1, int skip = -1) {
        int ink = 0;
        for (int x = x0; x < x1; ++x) {
            // Row 23 lies between the top of the frame and the first dB line at row 44, so ink
            // there can only be a vertical line.
            if (canvas.inked(x, 23)) continue;
            for (int y = y0; y <= y1; ++y) ink += y != skip && canvas.inked(x, y);
        }
        return ink;
    }
};
}  // namespace

TEST_F(Grid, FrameMajorAndMinorLinesAndDbLinesInTheirColours) {
    Renderer analyser;
    analyser.drawGrid(target.context(), area);
    // (161, 163, 193) over black at alpha 20 and 60: red 12.6 and 37.9.
    EXPECT_NEAR(target.at(40, 100).red, 12.6, 1);  // frame
    EXPECT_NEAR(target.at(439, 100).red, 12.6, 1);
    const int major = columnOf(analyser, 1000), minor = columnOf(analyser, 1500);
    EXPECT_NEAR(target.at(major, 23).red, 37.9, 1);
    EXPECT_NEAR(target.at(minor, 23).red, 12.6, 1);
    // With both neighbours empty, the line is one pixel wide.
    EXPECT_FALSE(target.inked(major - 1, 23));
    EXPECT_FALSE(target.inked(major + 1, 23));
    // Seven dB lines, -12 .. -84, in a column without frequency lines.
    int clean = 41;
    while (target.inked(clean, 23)) ++clean;
    std::vector<int> rows;
    // Starts and ends one row inside the rectangle, so the frame's own top and bottom lines are
    // not counted.
    for (int y = 21; y < 199; ++y)
        if (target.inked(clean, y)) rows.push_back(y);
    EXPECT_EQ(rows,
              (std::vector<int>{dbRow(-12), dbRow(-24), dbRow(-36), dbRow(-48), dbRow(-60), dbRow(-72), dbRow(-84)}));
    EXPECT_NEAR(target.at(clean, dbRow(-12)).red, 12.6, 1);
    // Frequency labels below the rectangle; nothing left, right or above it.
    EXPECT_TRUE(target.anyInk(major - 15, 201, major + 15, 212));
    EXPECT_FALSE(target.anyInk(0, 0, 40, 240));
    EXPECT_FALSE(target.anyInk(440, 0, 500, 240));
    EXPECT_FALSE(target.anyInk(0, 0, 500, 20));
}

TEST_F(Grid, LabelsGoWhereTheFlagsSayAndStayWithinTheRectangle) {
    Renderer analyser(100, 18000);  // 16 kHz near the right edge; 25 and 50 Hz off the axis
    analyser.gridFlags_ = CFFTRenderer::kGridDbLines | CFFTRenderer::kGridDbLabels | CFFTRenderer::kGridFrequencyLabels;
    analyser.drawGrid(target.context(), area);
    const int top = columnOf(analyser, 16000);
    // Confirms the premise: a label reaching 15 pixels to either side of this line would cross the
    // right edge, so it has to be moved left.
    EXPECT_GT(top + 15, 440);
    EXPECT_TRUE(target.anyInk(top - 30, 201, 440, 212));
    EXPECT_FALSE(target.anyInk(440, 0, 500, 240));
    EXPECT_TRUE(target.anyInk(18, dbRow(-12) - 5, 40, dbRow(-12) + 5));  // dB label left of it
    EXPECT_FALSE(target.anyInk(0, 21, 40, dbRow(-12) - 6));              // no line off the axis

    // A fresh target, so that labels drawn outside by the first pass cannot be mistaken for ones
    // from this pass.
    Canvas inside(500, 240);
    analyser.gridFlags_ |= CFFTRenderer::kGridDbLabelsInside | CFFTRenderer::kGridFrequencyLabelsInside;
    analyser.drawGrid(inside.context(), area);
    EXPECT_FALSE(inside.anyInk(0, 0, 40, 240));
    EXPECT_FALSE(inside.anyInk(0, 200, 500, 240));
    const int y = dbRow(-12), k1 = columnOf(analyser, 1000), lowest = dbRow(-84);
    // The dB line runs through the middle of its own label, so its row is skipped and only text is
    // counted.
    EXPECT_GT(textInk(inside, 42, 62, y - 5, y + 5, y), 0);
    // The -84 dB line is on row 188, inside the strip searched, and is skipped for the same
    // reason.
    EXPECT_GT(textInk(inside, k1 - 15, k1 + 15, 188, 198, lowest), 0);
    EXPECT_EQ(textInk(target, k1 - 15, k1 + 15, 188, 198, lowest), 0);  // those labels were below
}

TEST_F(Grid, BandModeDrawsEveryOtherBandWithItsName) {
    Renderer analyser;
    analyser.bandMode_ = true;
    // No flags at all: the band lines and names must come from band mode itself.
    analyser.gridFlags_ = 0;
    analyser.drawGrid(target.context(), area);
    // Columns of width / 30; the line of band 30 falls half a column past the right edge.
    const double column = 400.0 / 30;
    int runs = 0;
    // Counts the places where ink begins along one row, keeping clear of the rectangle's edges.
    // Bands 2, 4, .. 28 make 14.
    for (int x = 42; x < 438; ++x) runs += target.inked(x, 110) && !target.inked(x - 1, 110);
    EXPECT_EQ(runs, 14);
    for (int index = 2; index <= 28; index += 2) {
        // The centre of the band's column: for band 2, 40 + 6.7 + 26.7 gives pixel 73.
        const int x = int(40 + column * 0.5 + index * column);
        EXPECT_TRUE(target.inked(x, 110)) << index;
        EXPECT_TRUE(target.anyInk(x - 12, 201, x + 12, 212)) << index;
    }
    EXPECT_FALSE(target.inked(int(40 + column * 0.5 + 3 * column), 110));
}

TEST_F(Grid, TheCacheMatchesTheGridAndIsRedrawnOnlyWhenDirtyOrForced) {
    CFFTRenderer analyser(16, 22050);
    // One background for each stage, so the colour seen through a clean spot tells when the cache
    // was last made.
    const CColor first(10, 20, 30, 255), second(90, 0, 0, 255), third(0, 90, 0, 255);
    Canvas direct(500, 240, first);
    Canvas cached(500, 240, first);
    analyser.drawGrid(direct.context(), area);
    analyser.drawGridCached(cached.context(), area, false);
    // Runs past the rectangle's bottom at 200 to take in the frequency labels below it.
    for (int y = 20; y < 212; ++y)
        for (int x = 40; x < 440; ++x) ASSERT_EQ(cached.at(x, y), direct.at(x, y)) << x << ", " << y;

    // A clean spot of the area shows what lay below when the cache was made.
    int x = 60;
    while (direct.at(x, 150) != first) ++x;
    cached.context()->clearToColor(second);
    // Neither dirty nor forced: the stored picture covers the new background, so the first colour
    // shows again.
    analyser.drawGridCached(cached.context(), area, false);
    EXPECT_EQ(cached.at(x, 150), first);
    cached.context()->clearToColor(second);
    // Setting the colour is enough to make the cache stale, and the unforced draw that follows
    // rebuilds it over the second background.
    analyser.setGridColor(CColor(161, 163, 193, 20));
    analyser.drawGridCached(cached.context(), area, false);
    EXPECT_EQ(cached.at(x, 150), second);
    cached.context()->clearToColor(third);
    // Nothing has changed since the last rebuild, so only the force argument can bring in the
    // third background.
    analyser.drawGridCached(cached.context(), area, true);
    EXPECT_EQ(cached.at(x, 150), third);
}

// Spectrogram.

namespace {
// Asks from another thread, because a lock that its owner may enter again would look free to the
// thread still holding it. The join comes before the result is read, so the two threads never
// touch it together.
bool freeForOthers(CCriticalSection& lock) {
    bool taken = false;
    std::thread other([&] {
        taken = lock.tryEnter();
        if (taken) lock.leave();
    });
    other.join();
    return taken;
}

// The row of a column with the most red.
int brightestRow(Canvas& target, int x, int rows) {
    // Only a strictly redder row replaces the best, so ties go to the upper row and an empty
    // column gives 0.
    int best = 0;
    for (int y = 1; y < rows; ++y)
        if (target.at(x, y).red > target.at(x, best).red) best = y;
    return best;
}

// The row (top down) at whose frequency a tone of that bin shows.
int rowOf(const CFFTRenderer& r, double bin, int rows) {
    const double hz = bin * 44100.0 / kN;
    int best = 0;
    for (int j = 1; j < rows; ++j)
        if (std::fabs(r.frequencyAtPixel(j, rows) - hz) < std::fabs(r.frequencyAtPixel(best, rows) - hz)) best = j;
    // frequencyAtPixel counts up from the lowest frequency while bitmap rows count down from the
    // top, hence the flip.
    return rows - 1 - best;
}
}  // namespace

TEST(Spectrogram, TheOldestColumnBecomesTheNewestAndColumnsAddUpOldestFirst) {
    constexpr int kRows = 256;  // rows close enough for a tone's main lobe
    CFFTRenderer analyser(16, 22050);
    analyser.setSpectrogramColumns(3, kRows);
    EXPECT_TRUE(analyser.isSpectrogramOn());
    Canvas target(20, kRows);
    // Four tones for three columns: the fourth takes over the column of the first, and from left
    // to right the picture must show bins 64, 16 and 32.
    const double bins[] = {8, 64, 16, 32};
    for (double bin : bins) {
        const std::vector<float> frame = tone(bin, kN, 0.01f);
        analyser.pushSamplesMono(frame.data(), kN, 0, nullptr);
        // Columns are blended onto what is already there, so without clearing each draw would add
        // to the last.
        target.context()->clearToColor(CColor(0, 0, 0, 255));
        analyser.drawSpectrogram(target.context(), CRect(0, 0, 20, kRows));
    }
    // The first tone's column came round again as the newest.
    for (int x = 0; x < 3; ++x)
        EXPECT_NEAR(brightestRow(target, x, kRows), rowOf(analyser, bins[x + 1], kRows), 1) << x;
    for (int x = 3; x < 20; ++x)
        for (int y = 0; y < kRows; ++y) ASSERT_EQ(target.at(x, y), CColor(0, 0, 0, 255)) << x << ", " << y;
    const int row = brightestRow(target, 2, kRows);
    const int once = target.at(2, row).red;
    EXPECT_GT(once, 100);
    EXPECT_LT(once, 210);  // alpha 200

    // Without a new frame the same columns add up again, and blending returns to what it was.
    target.context()->getCanvas()->setBlendMode(kCanvasBlendSrcOver);
    analyser.drawSpectrogram(target.context(), CRect(0, 0, 20, kRows));
    EXPECT_GT(target.at(2, row).red, once);
    EXPECT_EQ(target.context()->getCanvas()->getBlendMode(), 3);

    // Clearing also switches the spectrogram off, and a draw after that must leave the target
    // untouched.
    analyser.clearSpectrogram();
    EXPECT_FALSE(analyser.isSpectrogramOn());
    Canvas after(20, kRows);
    analyser.drawSpectrogram(after.context(), CRect(0, 0, 20, kRows));
    EXPECT_FALSE(after.anyInk(0, 0, 20, kRows));
}

TEST(Spectrogram, AStreamFrameCanRenderItsOwnColumn) {
    constexpr int kRows = 64;
    CFFTRenderer analyser(16, 22050);
    analyser.setStreamFrameLength(kN);
    analyser.setSpectrogramColumns(2, kRows);
    const std::vector<float> low = tone(20, kN, 0.01f), high = tone(400, kN, 0.01f);
    // The flag decides whether the frame also becomes a column. The second frame is analysed but
    // must not show.
    analyser.onStreamFrame(low.data(), true);
    analyser.onStreamFrame(high.data(), false);  // analysed, no column
    Canvas target(4, kRows, CColor(0, 0, 0, 255));
    analyser.drawSpectrogram(target.context(), CRect(0, 0, 4, kRows));
    // The newest column is drawn at the right, so with one of two columns filled the tone is in
    // column 1 and column 0 stays black.
    EXPECT_NEAR(brightestRow(target, 1, kRows), rowOf(analyser, 20, kRows), 1);
    for (int y = 0; y < kRows; ++y) ASSERT_EQ(target.at(0, y), CColor(0, 0, 0, 255)) << y;
}

TEST(Spectrogram, EveryOperationLeavesTheRingLockFree) {
    Renderer analyser;
    Canvas target(10, 10);
    const std::vector<float> frame = tone(100, kN, 1.0f);
    // The steps share one analyser and their order matters: each starts from the state the last
    // one left, so rendering is tried before there are columns and drawing again after they are
    // cleared. Paths that return early have to release the lock too.
    const struct {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"render without columns", [&] { analyser.renderSpectrogramColumn(); }},
        {"no columns", [&] { analyser.setSpectrogramColumns(0, 8); }},
        {"columns", [&] { analyser.setSpectrogramColumns(2, 8); }},
        {"render", [&] { analyser.renderSpectrogramColumn(); }},
        {"draw outside the clip", [&] { analyser.drawSpectrogram(target.context(), CRect(2000, 0, 2010, 8)); }},
        {"draw a frame",
         [&] {
             analyser.pushSamplesMono(frame.data(), kN, 0, nullptr);
             analyser.drawSpectrogram(target.context(), CRect(0, 0, 10, 8));
         }},
        {"clear", [&] { analyser.clearSpectrogram(); }},
        {"draw when off", [&] { analyser.drawSpectrogram(target.context(), CRect(0, 0, 10, 8)); }},
        {"reset", [&] { analyser.resetCurves(); }},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_TRUE(freeForOthers(analyser.spectrogramLock_)) << step.name;
    }
}

// Band helpers.

TEST(BandHelpers, SumBinsLinearGroupsTheRangeOrRefuses) {
    const std::vector<float> source = {1, 2, 3, 4, 5, 6, 7, 8};
    // The range is [first, last), split at whole bins: 8 bins in 3 groups are cut at 2 and 5,
    // giving 1 + 2, 3 + 4 + 5 and 6 + 7 + 8. An end of 100 is pulled back to 8, so 4 .. 8 in two
    // groups gives 11 and 15. More groups than bins are refused.
    struct Case {
        int32_t targetCount, first, last, result;
        std::vector<float> sums;
    } const cases[] = {
        {4, 0, 8, 0, {3, 7, 11, 15}},
        {2, 2, 6, 0, {7, 11}},
        {3, 0, 8, 0, {3, 12, 21}},  // groups of 2, 3, 3
        {2, 4, 100, 0, {11, 15}},   // held within the source
        {8, 0, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {9, 0, 8, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> target(size_t(std::max(c.targetCount, 0)), -1.0f);
        EXPECT_EQ(Velum::sumBinsLinear(source.data(), target.data(), 8, c.targetCount, c.first, c.last), c.result)
            << c.targetCount;
        // After a refusal only the result is checked; what the target then holds is left open.
        if (c.result == 0) {
            EXPECT_EQ(target, c.sums) << c.targetCount << " from " << c.first;
        }
    }
    float one = 0;
    // An empty source is refused even though one target is fewer than the range asks for.
    EXPECT_EQ(Velum::sumBinsLinear(source.data(), &one, 0, 1, 0, 8), -1);
}

TEST(BandHelpers, ThirdOctaveBandsTakeEachBinOnceAroundTheirCentres) {
    constexpr int kBins = 2048;
    constexpr float kSpan = 22050.0f;
    std::vector<float> ones(kBins, 1.0f), bands(31, -1.0f);
    ASSERT_EQ(Velum::sumThirdOctaveBands(ones.data(), bands.data(), kBins, kSpan), 0);
    // A band reaches 13 % of its centre to either side and starts after the band below:
    // 1 kHz takes bins 84 .. 104 (800 Hz ends at 904 Hz, bin 83), 16 kHz bins 1312 .. 1679.
    const int at1k = 17, at16k = 29;
    // With every bin at 1 a band's sum is its number of bins: 84 .. 104 makes 21 and 1312 .. 1679
    // makes 368.
    EXPECT_EQ(bands[at1k], 21.0f);
    EXPECT_EQ(bands[at16k], 368.0f);
    // Every bin from 20 Hz's first (bin 1) to the last is taken once.
    float total = 0;
    for (float b : bands) total += b;
    // 2047 of the 2048 bins: bin 0 belongs to no band. A bin taken twice or missed would change
    // the total.
    EXPECT_EQ(total, float(kBins - 1));

    std::vector<float> single(kBins, 0.0f);
    // A bin is 22050 / 2048 = 10.77 Hz wide, so 1000 Hz falls in bin 92, well inside the 1 kHz
    // band. No other band may pick it up.
    single[size_t(1000 / (kSpan / kBins))] = 5.0f;
    ASSERT_EQ(Velum::sumThirdOctaveBands(single.data(), bands.data(), kBins, kSpan), 0);
    for (int b = 0; b < 31; ++b) EXPECT_EQ(bands[size_t(b)], b == at1k ? 5.0f : 0.0f) << b;

    // 30 bins are too few for 31 bands; a span of zero or below is refused as well.
    EXPECT_EQ(Velum::sumThirdOctaveBands(ones.data(), bands.data(), 30, kSpan), -1);
    EXPECT_EQ(Velum::sumThirdOctaveBands(ones.data(), bands.data(), kBins, 0.0f), -1);
    EXPECT_EQ(Velum::sumThirdOctaveBands(ones.data(), bands.data(), kBins, -1.0f), -1);
}

TEST(BandHelpers, RaisedCosineInterpolationEasesBetweenItsEnds) {
    EXPECT_EQ(Velum::raisedCosineInterpolate(2, 6, 0), 2.0f);
    EXPECT_NEAR(Velum::raisedCosineInterpolate(2, 6, 0.5f), 4.0f, 1e-3f);
    // A quarter of the way gives about 2.59 where a straight line would give 3: the curve leaves
    // its start slowly.
    EXPECT_NEAR(Velum::raisedCosineInterpolate(2, 6, 0.25f), 2 + 4 * (1 - std::cos(M_PI / 4)) / 2, 1e-3f);
    EXPECT_NEAR(Velum::raisedCosineInterpolate(2, 6, 0.99999f), 6.0f, 1e-3f);
    float last = 2.0f;
    // Steps of a hundredth, each no lower than the last, so the curve has no dip between its ends.
    for (float t = 0.0f; t < 1.0f; t += 0.01f) {
        const float v = Velum::raisedCosineInterpolate(2, 6, t);
        ASSERT_GE(v, last);
        last = v;
    }
    // A position below 0, not a number or far beyond the end gives the first value; 1e30 does not
    // settle on 6.
    for (float t : {-0.5f, std::nanf(""), 1e30f}) EXPECT_EQ(Velum::raisedCosineInterpolate(2, 6, t), 2.0f) << t;
}
