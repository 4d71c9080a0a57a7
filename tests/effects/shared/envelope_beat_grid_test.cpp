// The envelope beat grid shared by the modules' curve editors: labels per envelope
// length, the step search and line loop at any scale, the sixteenth snap and the
// fixed zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/shared/EnvelopeBeatGrid.h"

using Velum::CRect;
using Velum::EnvelopeGridLine;

namespace {

std::vector<std::string> labels(float gridBeats, int count) {
    std::vector<std::string> out;
    for (int line = 1; line <= count; ++line) {
        char text[48];
        EnvelopeBeatGrid::formatLabel(line, gridBeats, text, sizeof(text));
        out.emplace_back(text);
    }
    return out;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(EnvelopeBeatGrid, LabelsCountBarsAndReducedFractionsOfTheLength) {
    struct Case {
        float gridBeats;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {4.0f, {"1/8", "1", "1/8", "2", "1/8", "3"}},         // one bar
        {8.0f, {"1", "2", "3", "4", "5", "6"}},               // two bars
        {2.0f, {"1/16", "1/8", "3/16", "1", "1/16", "1/8"}},  // half a bar
        {6.0f, {"1/5", "1/10", "1/21", "3", "1/5", "1/10"}},  // dotted bar: z = int(128 / 6) = 21
        {0.0f, {"1/8", "1", "1/8", "2", "1/8", "3"}},         // not above 0: read as one bar
        {-3.0f, {"1/8", "1", "1/8", "2", "1/8", "3"}},
        {std::numeric_limits<float>::quiet_NaN(), {"1/8", "1", "1/8", "2", "1/8", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gridBeats);
        EXPECT_EQ(labels(c.gridBeats, 6), c.expected);
    }
    char text[48];
    EnvelopeBeatGrid::formatLabel(std::numeric_limits<int32_t>::max(), 192.0f, text, sizeof(text));
    EXPECT_GT(std::string(text).size(), 0u) << "a huge line number still gives a label";
}

TEST(EnvelopeBeatGrid, StepSearchAndLineLoopEndAtAnyScale) {
    // Pixels per 1/32 note of a linear mapping, unclamped, as an override might give.
    struct Case {
        const char* name;
        double pixels;
        int32_t lines;
        double factor;  // of the step, 0 when none is found
        double spacing;
    };
    const double u = Velum::kBeatGridUnit;
    const Case cases[] = {
        {"61 px", 61, 5, 1, 61},   // 61 .. 305, the last one past 300
        {"59 px", 59, 3, 2, 118},  // not above 59: doubled
        {"20 px", 20, 8, 2, 40},
        {"1 px", 1, 19, 16, 16},  // doubled to 15 px or more
        {"zero", 0, 0, 0, 0},
        {"negative", -u, 0, 0, 0},
        {"NaN", kNaN, 0, 0, 0},
        {"tiny", 1e-300, 0, 0, 0},
        {"huge", 1e300, 1, 1, 1099511627776.0},  // one line, past the edge
        {"infinite", kInf, 0, 1, 1099511627776.0},
    };
    const CRect area(10, 0, 310, 100);  // 300 px
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = [&](double t) { return std::trunc(t / u * c.pixels); };
        Velum::BeatGridStep step;
        const bool found = Velum::findBeatGridStep(map, step);
        EXPECT_EQ(found, c.factor > 0);
        if (found) {
            EXPECT_EQ(step.factor, c.factor);
            EXPECT_EQ(step.spacing, c.spacing);
        }
        EnvelopeGridLine out[64];
        const int32_t count = EnvelopeBeatGrid::lines(map, map(0.0), area, area.getWidth(), 4.0f, out, 64);
        EXPECT_EQ(count, c.lines);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].x));
            EXPECT_TRUE(std::isfinite(out[i].alpha));
        }
    }
}

TEST(EnvelopeBeatGrid, LinesFadeWidenAndStopAtASaturatingEdge) {
    // As the base view maps: integer pixels held on the area's edges.
    const CRect area(5.5, 0, 325.5, 100);  // 320 px
    auto map = [&](double t) { return std::clamp(std::trunc(t * 20.0 / Velum::kBeatGridUnit), 0.0, 320.0); };
    EnvelopeGridLine out[64];
    const int32_t count = EnvelopeBeatGrid::lines(map, 0.0, area, 331.0, 4.0f, out, 64);
    ASSERT_EQ(count, 8);  // every 40 px up to the right edge
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(out[i].x, 5.5 + 40.0 * (i + 1));
        EXPECT_EQ(out[i].width, (i + 1) % 4 == 0 ? 1.5 : 0.5);
        EXPECT_FLOAT_EQ(out[i].alpha, 1.0f);  // (40 - 15) / 15 is above 1
    }
    // A scrolled view moves every line left by the scroll's pixels.
    const int32_t scrolled = EnvelopeBeatGrid::lines(map, 35.0, area, 331.0, 4.0f, out, 64);
    ASSERT_GT(scrolled, 0);
    EXPECT_DOUBLE_EQ(out[0].x, 5.5 + 5.0);
    // Just under the fade reference: odd lines fade by (spacing - 15) / 15.
    auto narrow = [&](double t) { return std::clamp(std::trunc(t * 8.0 / Velum::kBeatGridUnit), 0.0, 320.0); };
    ASSERT_GT(EnvelopeBeatGrid::lines(narrow, 0.0, area, 331.0, 4.0f, out, 64), 2);
    EXPECT_FLOAT_EQ(out[0].alpha, 1.0f / 15.0f);  // a = 2: 16 px
    EXPECT_FLOAT_EQ(out[1].alpha, 1.0f);
    EXPECT_EQ(EnvelopeBeatGrid::lines(map, 0.0, area, 331.0, 4.0f, out, 3), 3) << "capacity holds";
    EXPECT_EQ(EnvelopeBeatGrid::lines(map, 0.0, CRect(0, 0, 0, 100), 0.0, 4.0f, out, 64), 0) << "no area";
}

TEST(EnvelopeBeatGrid, DraggedTimesSnapToSixteenthsButNeverToZero) {
    struct Case {
        float time;
        double range, start, distance;
        float expected;
    };
    const double s = EnvelopeBeatGrid::kSixteenth;
    const Case cases[] = {
        {float(580.0 * 128 / 120), 120, 0, 9, float(5 * s * 128 / 120)},  // 5.9 units off: snapped
        {float(580.0 * 128 / 120), 120, 0, 5, float(580.0 * 128 / 120)},  // outside the distance
        {100.0f, 128, 486.0, 9, float(5 * s - 486.0)},                    // segment start counts
        {float(1.5 * s), 128, 0, 1000, float(s)},                         // exactly half: down
        {10.0f, 128, 0, 1000, 10.0f},                                     // nearest is 0: kept
        {300.0f, 0, 0, 1000, 300.0f},                                     // no range
        {300.0f, kNaN, 0, 1000, 300.0f},
        {300.0f, kInf, 0, 1000, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " range " << c.range << " start " << c.start);
        EXPECT_FLOAT_EQ(EnvelopeBeatGrid::snapTime(c.time, c.range, c.start, c.distance), c.expected);
    }
}

TEST(EnvelopeBeatGrid, FixedZoomIgnoresWhatIsAskedAndFollowsTheTimeRange) {
    Velum::Velum_NPointEnvelopeDisplay view(CRect(0, 0, 331, 120), nullptr, nullptr, false);
    view.setBeatMode(true);
    for (float tempo : {120.0f, 128.0f}) {
        view.setTempo(tempo);
        view.setVisibleTime(77.0f);
        EnvelopeBeatGrid::applyFixedZoom(view);
        EXPECT_FLOAT_EQ(view.getVisibleTime(), 1000.0f * tempo / 128.0f);
    }
}
