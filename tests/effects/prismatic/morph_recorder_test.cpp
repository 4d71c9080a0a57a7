// The morph LFO recorder: the path a recording becomes, at any uptime, and the
// ways a recording ends.
#include <gtest/gtest.h>

#include <vector>

#include "effects/prismatic/CMorphLFORecorder.h"
#include "effects/prismatic/PrismaticMessages.h"
#include "velum/Velum_ActionButton.h"
#include "widget_fixture.h"

namespace prismatic_test {
namespace {

using Prismatic::CMorphLFORecorder;
using Prismatic::kMorphPathPoints;
using Prismatic::MorphPoint;

// Copies the whole path out of the effect, so a later recording can't change what is being
// checked.
std::vector<MorphPoint> pathOf(const Prismatic::CFXPrismatic1& fx) {
    return std::vector<MorphPoint>(fx.getMorphPath(), fx.getMorphPath() + kMorphPathPoints);
}

class RecorderTest : public WidgetTest {
protected:
    // The path starts with one marker value throughout. A test can then tell an untouched path
    // (0.25, 0.75) from one filled with zeros or with recorded points.
    RecorderTest() {
        button = new Velum::Velum_ActionButton(Velum::CRect(10, 10, 36, 36), nullptr, 0x4D524543 /* MREC */, nullptr, 0,
                                               false, 0);
        frame->addView(button);
        for (int k = 0; k < kMorphPathPoints; ++k) marked[k] = {0.25f, 0.75f};
        fx.setMorphPath(marked);
    }
    // A recording of points taken at the given times.
    void record(const std::vector<Prismatic::RecordedPoint>& points) {
        recorder.startRecording(button);
        for (const auto& p : points) {
            // addPoint takes no time of its own, so the clock has to be set before each call. The
            // recording is left running, and the caller decides how it ends.
            clock = p.time;
            recorder.addPoint(p.x, p.y);
        }
    }

    CMorphLFORecorder recorder{&fx};
    Velum::Velum_ActionButton* button;
    MorphPoint marked[kMorphPathPoints];
};

TEST_F(RecorderTest, TwoPointsASecondApartRiseOverTheWholeCycle) {
    // The second start lies just above 2^32 ms. The third lies 500 ms before 2^33, so the low 32
    // bits wrap to 0 between its two points. Times cut to 32 bits would break the span.
    for (const uint64_t start : {uint64_t(5000), (uint64_t(1) << 32) + 123, (uint64_t(1) << 33) - 500}) {
        button->setValue(1.0f);
        record({{0.0f, 0.0f, start}, {1.0f, 1.0f, start + 1000}});
        recorder.stopRecording(button);
        EXPECT_FALSE(recorder.isRecording());
        const auto path = pathOf(fx);
        for (int k = 0; k < kMorphPathPoints - 1; ++k) {
            ASSERT_FLOAT_EQ(path[k].x, float(k) / 4095.0f) << start << " " << k;
            ASSERT_FLOAT_EQ(path[k].y, float(k) / 4095.0f) << start << " " << k;
        }
        // The last entry is not part of the ramp and stays at 0, which is why the loop stops one
        // short of it.
        EXPECT_EQ(path[4095].x, 0.0f);
        EXPECT_EQ(path[4095].y, 0.0f);
        // The button stopped it: it is left as it is and nothing is sent.
        EXPECT_EQ(button->getValue(), 1.0f);
        EXPECT_FALSE(heard(Prismatic::kOnMorphRecord));
    }
}

TEST_F(RecorderTest, PausesBecomeStretchesAndTimeKeepsItsProportions) {
    // Still at (1, 0) for the second half: entries from 2047 on hold it.
    record({{0.0f, 0.0f, 1000}, {1.0f, 0.0f, 2000}, {1.0f, 0.0f, 3000}, {1.0f, 1.0f, 3000}});
    // The span is 2000 ms, so the point at 2000 falls on 4095 * 1000/2000 = 2047 after cutting,
    // and entry 1023 is 1023/2047 of the way to it. The final jump to y = 1 takes no time, so
    // entry 4094 still shows y = 0.
    recorder.stopRecording(button);
    const auto path = pathOf(fx);
    EXPECT_FLOAT_EQ(path[1023].x, 1023.0f / 2047.0f);
    for (int k : {2047, 3000, 4094}) {
        EXPECT_EQ(path[k].x, 1.0f) << k;
        EXPECT_EQ(path[k].y, 0.0f) << k;
    }
}

TEST_F(RecorderTest, FewPointsOrOneTimeStamp) {
    struct Case {
        std::vector<Prismatic::RecordedPoint> points;
        bool replaced;
    };
    // No points or a single one leave the old path in place. Three points with one time stamp have
    // no duration to spread over, and the path becomes all zeros.
    const Case cases[] = {
        {{}, false},
        {{{0.5f, 0.5f, 7000}}, false},
        {{{0.5f, 0.5f, 7000}, {0.9f, 0.1f, 7000}, {0.2f, 0.3f, 7000}}, true},
    };
    for (const Case& c : cases) {
        // The marker is put back for each case, as an earlier one may have replaced the path.
        fx.setMorphPath(marked);
        record(c.points);
        recorder.stopRecording(button);
        const auto path = pathOf(fx);
        for (int k = 0; k < kMorphPathPoints; ++k) {
            ASSERT_EQ(path[k].x, c.replaced ? 0.0f : 0.25f) << c.points.size() << " " << k;
            ASSERT_EQ(path[k].y, c.replaced ? 0.0f : 0.75f) << c.points.size() << " " << k;
        }
    }
}

TEST_F(RecorderTest, TimesGoingBackStayInsideThePath) {
    // Measured against the 10000 ms from the first to the last time, the second point would fall
    // on entry 8190 and the third before entry 0. Neither may lead to a write outside the path.
    const Prismatic::RecordedPoint points[] = {
        {0.0f, 0.0f, 10000}, {1.0f, 1.0f, 30000}, {0.5f, 0.5f, 9000}, {0.2f, 0.8f, 20000}};
    // The four extra entries act as a fence. They must keep -1, while each entry of the path
    // proper must lose it.
    MorphPoint path[kMorphPathPoints + 4];
    for (MorphPoint& p : path) p = {-1.0f, -1.0f};
    ASSERT_TRUE(Prismatic::buildMorphPath(points, 4, path));
    for (int k = kMorphPathPoints; k < kMorphPathPoints + 4; ++k) EXPECT_EQ(path[k].x, -1.0f) << k;
    for (int k = 0; k < kMorphPathPoints; ++k) ASSERT_GE(path[k].x, 0.0f) << k;
}

TEST_F(RecorderTest, TenIdleSecondsStopItAndTurnTheButtonOff) {
    button->setValue(1.0f);
    record({{0.0f, 0.0f, 6000}, {1.0f, 0.0f, 7000}});
    clock = 17000;  // exactly 10 s since the last point
    recorder.timerFired(25);
    EXPECT_TRUE(recorder.isRecording());
    // One millisecond past the limit is enough, while exactly 10 s was not. The timer call does
    // the check, so moving the clock alone stops nothing.
    clock = 17001;
    recorder.timerFired(25);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_TRUE(heard(Prismatic::kOnMorphRecord));
    // The idle stop still turns the points into a path: entry 2047 of the ramp from 0 to 1.
    EXPECT_EQ(fx.getMorphPath()[2047].x, 2047.0f / 4095.0f);
}

TEST_F(RecorderTest, PointsAndARestartKeepItRunning) {
    record({{0.0f, 0.0f, 6000}});
    clock = 15000;
    recorder.addPoint(0.5f, 0.5f);
    clock = 24000;
    // 18 s after the first point but 9 s after the second, so the idle time must count from the
    // latest point.
    recorder.timerFired(25);
    EXPECT_TRUE(recorder.isRecording());
    // A new start forgets the points and counts the 10 s again.
    recorder.startRecording(button);
    EXPECT_TRUE(recorder.getPoints().empty());
    clock = 34000;
    recorder.timerFired(25);
    EXPECT_TRUE(recorder.isRecording());
    clock = 34001;
    recorder.timerFired(25);
    EXPECT_FALSE(recorder.isRecording());
    // No points: the path stays.
    EXPECT_EQ(fx.getMorphPath()[100].x, 0.25f);
}

TEST_F(RecorderTest, NotRecordingIgnoresPointsAndStops) {
    recorder.addPoint(0.5f, 0.5f);
    EXPECT_TRUE(recorder.getPoints().empty());
    // The stop names no button, so the missing message can't be put down to the button having
    // asked for it.
    recorder.stopRecording(nullptr);
    EXPECT_FALSE(heard(Prismatic::kOnMorphRecord));
}

}  // namespace
}  // namespace prismatic_test
