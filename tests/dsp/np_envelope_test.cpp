// Breakpoint envelope: shapes, stepping, positioning, editing, texts and the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dsp/CNPointEnvelope.h"

namespace {
using DSP::CNPointEnvelope;
using DSP::segmentShape;

// An envelope at 1000 Hz (1 ms = 1 sample) with the given points of (ms, value).
struct Env : CNPointEnvelope {
    // Index -1 appends, so the points keep the order of the list. A time is the length of the
    // segment that leads to its point, not a time since the start: points at 4 and 4 end after 8
    // samples.
    Env(std::initializer_list<std::pair<double, float>> points, bool looping) {
        setLoop(looping);
        setSampleRate(1000.0f);
        for (const auto& p : points) insertPoint(-1, EnvelopePoint(p.first, p.second, 0.0f));
    }
    // Null once an open envelope has run past its last point, which getPosition reports as index
    // -1.
    EnvelopeNode* currentNode() const { return current; }
};

// Both outputs start at 7, a value no test expects, so a getPosition that leaves them unwritten
// fails the comparison instead of passing by luck.
std::pair<int, float> position(CNPointEnvelope& e) {
    int i = 7;
    float f = 7.0f;
    e.getPosition(&i, &f);
    return {i, f};
}

TEST(SegmentShape, CurvesBendAsTheirSignSays) {
    struct Case {
        float k, x, want;
    };
    // The two bent half-height cases mirror each other: -10 reaches 0.5 at 1/12 and +10 at 11/12 =
    // 1 - 1/12. The rows at x = 0 and x = 1 pin the ends, since a bend that missed them would make
    // the envelope jump at a point.
    const Case cases[] = {{0.0f, 0.25f, 0.25f},      {0.0f, 0.8f, 0.8f},  {-10.0f, 1.0f / 12, 0.5f},
                          {10.0f, 11.0f / 12, 0.5f}, {-3.0f, 0.0f, 0.0f}, {-3.0f, 1.0f, 1.0f},
                          {7.0f, 0.0f, 0.0f},        {7.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(segmentShape(c.k, c.x), c.want, 1e-6f) << c.k << " at " << c.x;
    EXPECT_GT(segmentShape(-4.0f, 0.3f), 0.3f);  // rises fast at the start
    EXPECT_LT(segmentShape(4.0f, 0.3f), 0.3f);   // and slowly for a positive bend
}

TEST(NPointEnvelope, ZeroTimeSegmentsArePassedOverOneAtATime) {
    Env e({{2.0, 0.2f}, {0.0, 0.4f}, {0.0, 0.6f}, {10.0, 1.0f}}, false);
    // A segment of 2 samples advances by 1/2 of its length per sample. A zero time has no such
    // quotient, and the 1.1 set in its place takes the phase past 1 in a single sample.
    EXPECT_DOUBLE_EQ(e.getNode(1)->increment, 1.1);
    EXPECT_DOUBLE_EQ(e.getNode(0)->increment, 0.5);
    e.setPosition(0.0);
    // A call returns the value at the current phase and then advances. Phase 0 gives the start
    // value 0, phase 0.5 gives 0.2 * 0.5 = 0.1, and the second call leaves the phase at 1.0, the
    // end of segment 0.
    EXPECT_FLOAT_EQ(e.getNextValue(1), 0.0f);
    EXPECT_FLOAT_EQ(e.getNextValue(1), 0.1f);
    // The second step left segment 0; the first zero-time segment was passed over, the second was not.
    EXPECT_EQ(position(e), std::make_pair(2, 0.0f));
    EXPECT_FLOAT_EQ(e.getNextValue(1), 0.4f);  // segment 2 starts at point 1's value
    const auto [index, fraction] = position(e);
    EXPECT_EQ(index, 3);
    // Segment 2 went from phase 0 to 1.1, so 0.1 is left. It is carried as a plain phase and not
    // rescaled to the 10 samples of segment 3.
    EXPECT_NEAR(fraction, 0.1f, 1e-6f);  // the fraction beyond 1 carries over
}

TEST(NPointEnvelope, OpenEnvelopeHoldsItsLastValueAfterTheEnd) {
    Env e({{4.0, 1.0f}, {4.0, 0.5f}}, false);
    e.setStartValue(0.2f, true);
    EXPECT_FLOAT_EQ(e.getNextValue(1), 0.5f);  // not started: the last point's value
    e.setPosition(0.0);
    std::vector<float> got;
    // A length of 0 still advances by one sample. The first segment climbs from 0.2 in steps of
    // 0.8 / 4 = 0.2, the second falls from 1.0 in steps of 0.5 / 4 = 0.125, and the ninth call
    // already reads the held 0.5.
    for (int i = 0; i < 10; ++i) got.push_back(e.getNextValue(0));
    const std::vector<float> want = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    EXPECT_EQ(e.currentNode(), nullptr);
    EXPECT_EQ(position(e), std::make_pair(-1, -1.0f));
}

TEST(NPointEnvelope, LoopingListRestartsFromTheStartValue) {
    Env e({{2.0, 1.0f}, {2.0, 0.0f}}, true);
    e.setStartValue(0.5f, true);
    e.setPosition(0.0);
    std::vector<float> got;
    for (int i = 0; i < 6; ++i) got.push_back(e.getNextValue(1));
    // The fourth value is halfway from 1.0 down to 0.0. The fifth is the start value again: the
    // first segment of a new lap does not begin at the last point's 0.0.
    const std::vector<float> want = {0.5f, 0.75f, 1.0f, 0.5f, 0.5f, 0.75f};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
}

// A block returns its first value when it starts a segment, else its last, and
// always advances by its length, as the same samples taken one at a time do.
TEST(NPointEnvelope, BlocksAdvanceLikeSingleSamples) {
    struct Case {
        double start;
        int samples;
        bool firstValue;
    };
    // The points end at samples 10, 15 and 30. The blocks stay inside a segment (3+5), stop
    // exactly on a point (3+12), cross one (8+4), run a whole lap (2+30, back to 2) and pass the
    // loop end (28+9, on to 7).
    const Case cases[] = {{0, 5, true}, {3, 5, false},  {3, 12, false}, {8, 4, false},
                          {9, 3, true}, {2, 30, false}, {0, 2, true},   {28, 9, false}};
    for (const Case& c : cases) {
        Env block({{10.0, 1.0f}, {5.0, 0.2f}, {15.0, 0.8f}}, true);
        Env single({{10.0, 1.0f}, {5.0, 0.2f}, {15.0, 0.8f}}, true);
        // The bend goes in through the node, so updateAllPoints follows before anything is played.
        // With a curved middle segment, a block that interpolated in a straight line between
        // points would not match the single samples.
        block.getNode(1)->point.curve = 3.0f;
        single.getNode(1)->point.curve = 3.0f;
        block.updateAllPoints();
        single.updateAllPoints();
        block.setPosition(c.start);
        single.setPosition(c.start);
        std::vector<float> values;
        for (int i = 0; i < c.samples; ++i) values.push_back(single.getNextValue(1));
        const float got = block.getNextValue(c.samples);
        EXPECT_NEAR(got, c.firstValue ? values.front() : values.back(), 1e-5f) << c.start << "+" << c.samples;
        const auto a = position(block), b = position(single);
        EXPECT_EQ(a.first, b.first) << c.start << "+" << c.samples;
        // The phase is held far tighter than the value, because an error in the advance would add
        // up from block to block.
        EXPECT_NEAR(a.second, b.second, 1e-9f) << c.start << "+" << c.samples;
    }
}

TEST(NPointEnvelope, PositionsLandInTheirSegment) {
    Env open({{10.0, 1.0f}, {20.0, 0.0f}}, false);
    EXPECT_DOUBLE_EQ(open.getLengthInSamples(), 30.0);
    struct Case {
        double samples;
        int index;
        float phase;
    };
    // The length is 30, so -5 counts back from the end to 25 and 55 wraps to 25, which is (25 -
    // 10) / 20 = 0.75 into segment 1. A position exactly on a point stays in the segment it ends:
    // 10 is phase 1.0 of segment 0, and 11 is 1 / 20 of segment 1.
    for (const Case& c : {Case{25, 1, 0.75f}, Case{-5, 1, 0.75f}, Case{10, 0, 1.0f}, Case{11, 1, 0.05f},
                          Case{55, 1, 0.75f}, Case{0, 0, 0.0f}}) {
        open.setPosition(c.samples);
        const auto [index, phase] = position(open);
        EXPECT_EQ(index, c.index) << c.samples;
        EXPECT_NEAR(phase, c.phase, 1e-6f) << c.samples;
    }
    // Fractional leftovers: an open envelope has ended, a looping one wraps to the start.
    Env fractional({{10.5, 1.0f}}, false);
    fractional.setPosition(10.2);
    EXPECT_EQ(position(fractional).first, -1);
    fractional.setLoop(true);
    fractional.setPosition(10.2);
    const auto [index, phase] = position(fractional);
    EXPECT_EQ(index, 0);
    // 0.02 is the leftover 0.2 samples over 10 whole samples. Dividing by the full 10.5 would give
    // 0.019, outside the tolerance.
    EXPECT_NEAR(phase, 0.02f, 1e-5f);

    CNPointEnvelope empty;
    empty.setStartValue(0.3f, false);
    empty.setPosition(0.0);
    EXPECT_EQ(position(empty), std::make_pair(-1, -1.0f));
    // With no points there is no last value to hold, so the start value is returned.
    EXPECT_FLOAT_EQ(empty.getNextValue(4), 0.3f);
}

TEST(NPointEnvelope, LoopOfSegmentsShorterThanASampleStopsAfterOneLap) {
    Env zero({{0.0, 1.0f}, {0.0, 0.5f}, {0.0, 0.2f}}, true);
    // These segments use up none of the position, so a search that went round until the position
    // was spent would not end. Stopping at index 0, phase 0 after a lap is what makes the call
    // return.
    for (double at : {5.0, -3.0, 1e9}) {
        zero.setPosition(at);
        EXPECT_EQ(position(zero), std::make_pair(0, 0.0f)) << at;
    }
    // Sub-sample segments at the ping-pong base rate (2048 Hz, 0.4 ms).
    Env shorter({{0.4, 1.0f}, {0.3, 0.0f}}, true);
    shorter.setSampleRate(2048.0f);
    // At 2048 Hz the segments last about 0.82 and 0.61 samples, so 1.5 lies beyond the whole lap
    // of 1.43.
    shorter.setPosition(1.5);
    EXPECT_EQ(position(shorter), std::make_pair(0, 0.0f));
}

TEST(NPointEnvelope, InsertAndRemoveKeepLaterPointsInPlace) {
    Env e({{1000.0, 1.0f}}, false);
    // The later point must still sound at 1000 ms, so the new 300 is taken off its own time,
    // leaving 700. Removing the new point gives the 300 back.
    e.insertPoint(0, EnvelopePoint(300.0, 0.5f, 0.0f));
    ASSERT_EQ(e.getNumPoints(), 2);
    EXPECT_DOUBLE_EQ(e.getPoint(0)->timeMs, 300.0);
    EXPECT_DOUBLE_EQ(e.getPoint(1)->timeMs, 700.0);
    EXPECT_EQ(e.getPoint(1)->index, 1);
    e.removePoint(0);
    ASSERT_EQ(e.getNumPoints(), 1);
    EXPECT_DOUBLE_EQ(e.getPoint(0)->timeMs, 1000.0);
    EXPECT_EQ(e.getPoint(0)->index, 0);
    // Indices outside the list are ignored, leaving the count and the links alone.
    e.removePoint(5);
    e.removePoint(-1);
    EXPECT_EQ(e.getNumPoints(), 1);

    // Looping: the first point's time goes to the new first point, the last point's to nobody.
    Env loop({{100.0, 0.1f}, {200.0, 0.2f}, {300.0, 0.3f}}, true);
    loop.removePoint(0);
    // 100 + 200 = 300: the second point keeps its place in time although it is now first.
    EXPECT_DOUBLE_EQ(loop.getPoint(0)->timeMs, 300.0);
    loop.removePoint(1);
    ASSERT_EQ(loop.getNumPoints(), 1);
    EXPECT_DOUBLE_EQ(loop.getPoint(0)->timeMs, 300.0);
    EnvelopeNode* only = loop.getNode(0);
    // A ring of one links to itself both ways, so removing that node must empty the list and not
    // follow next to a freed node.
    EXPECT_EQ(only->next, only);
    EXPECT_EQ(only->prev, only);
    loop.removePoint(0);
    EXPECT_EQ(loop.getNumPoints(), 0);
    EXPECT_EQ(loop.getPoint(0), nullptr);
    EXPECT_DOUBLE_EQ(loop.getLengthInSamples(), 0.0);
}

TEST(NPointEnvelope, RemovingThePlayingPointMovesPlayOn) {
    Env e({{10.0, 1.0f}, {10.0, 0.0f}, {10.0, 0.5f}}, false);
    e.setPosition(15.0);
    e.removePoint(1);
    // The play position moves to the following node, whose index drops from 2 to 1. Its time
    // becomes 10 + 10 = 20. Removing that one as well leaves an open list with nothing after it,
    // hence -1.
    EXPECT_EQ(position(e).first, 1);  // the old third point, now second
    EXPECT_DOUBLE_EQ(e.getPoint(1)->timeMs, 20.0);
    e.removePoint(1);
    EXPECT_EQ(position(e).first, -1);
    e.removeAllPoints();
    EXPECT_EQ(e.getNumPoints(), 0);
    EXPECT_FLOAT_EQ(e.getNextValue(1), e.getStartValue());
}

TEST(NPointEnvelope, EditsAreClampedToTheBoundsAndSetLoopRelinks) {
    CNPointEnvelope e;
    // The bounds go in as value, time and curve pairs, low before high. They apply on insertion:
    // 500 ms becomes 100, 3 becomes 1, and -9 becomes -2.
    e.setRanges(-1.0f, 1.0f, 5.0f, 100.0f, -2.0f, 2.0f);
    e.insertPoint(-1, EnvelopePoint(500.0, 3.0f, -9.0f));
    e.insertPoint(-1, EnvelopePoint(1.0, -3.0f, 9.0f));
    const EnvelopePoint* p = e.getPoint(0);
    EXPECT_DOUBLE_EQ(p->timeMs, 100.0);
    EXPECT_EQ(p->value, 1.0f);
    EXPECT_EQ(p->curve, -2.0f);
    EXPECT_DOUBLE_EQ(e.getPoint(1)->timeMs, 5.0);
    // Written through the pointer, applied by updatePoint.
    e.getPoint(1)->value = 0.25f;
    e.getPoint(1)->timeMs = 50.0;
    e.updatePoint(1);
    const EnvelopeNode* n = e.getNode(1);
    // A segment starts at the previous point's value and stores the signed distance to its own:
    // 0.25 - 1.0 = -0.75. No rate was set, so the increment is for the default 44100 Hz: 50 ms is
    // 2205 samples.
    EXPECT_EQ(n->segmentStart, 1.0f);
    EXPECT_EQ(n->segmentRange, -0.75f);
    EXPECT_DOUBLE_EQ(n->increment, 1.0 / (44100.0 * 0.001 * 50.0));
    e.updatePoint(2);                             // ignored
    EXPECT_EQ(e.getNode(0)->prev, e.getNode(1));  // a new envelope loops
    e.setLoop(false);
    EXPECT_EQ(e.getNode(0)->prev, nullptr);
    EXPECT_EQ(e.getNode(1)->next, nullptr);
    // Times are multiplied by the second argument over the first, here 1 / 2.
    e.rescaleTimes(2.0f, 1.0f);
    EXPECT_DOUBLE_EQ(e.getPoint(0)->timeMs, 50.0);
    EXPECT_DOUBLE_EQ(e.getPoint(1)->timeMs, 25.0);
}

TEST(NPointEnvelope, TextsAndMappings) {
    CNPointEnvelope e;
    char text[CNPointEnvelope::kTextCapacity];
    EnvelopePoint p(250.0, 0.5f, -5.0f);
    e.formatTime(&p, 0.0f, text);
    EXPECT_STREQ(text, "250.00 ms");
    e.formatTime(&p, 100.0f, text);
    EXPECT_STREQ(text, "350.00 ms");
    e.formatValueText(0.5f, text);
    EXPECT_STREQ(text, "50.00%");
    e.formatValue(&p, text);
    EXPECT_STREQ(text, "50.00%");
    e.setStartValue(0.125f, false);
    // A null point stands for the start value.
    e.formatValue(nullptr, text);
    EXPECT_STREQ(text, "12.50%");
    e.formatCurve(&p, text);
    EXPECT_STREQ(text, "-50.00%");
    p.curve = 2.5f;
    e.formatCurve(&p, text);
    EXPECT_STREQ(text, "25.00%");

    // The default curve range is -10 to 10, so -5 maps to 5 / 20 = 0.25 and 0.75 maps back to 5.
    // Inputs outside a range are held to its ends.
    EXPECT_FLOAT_EQ(e.normalizeCurve(-5.0f), 0.25f);
    EXPECT_FLOAT_EQ(e.normalizeValue(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(e.denormalizeCurve(0.75f), 5.0f);
    EXPECT_FLOAT_EQ(e.denormalizeValue(-1.0f), 0.0f);
    // Zero-width ranges map to 0 and read 0.00%.
    e.setRanges(0.5f, 0.5f, 0.0f, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(e.normalizeValue(0.7f), 0.0f);
    EXPECT_EQ(e.normalizeCurve(0.0f), 0.0f);
    p.curve = 0.0f;
    e.formatCurve(&p, text);
    EXPECT_STREQ(text, "0.00%");
    e.setRanges(0.0f, 1.0f, 0.0f, 10.0f, -10.0f, 0.0f);
    e.formatCurve(&p, text);
    EXPECT_STREQ(text, "0.00%");
}

TEST(NPointEnvelope, CopyHasItsOwnPointsAndNoPlayPosition) {
    Env a({{10.0, 0.5f}, {20.0, 1.0f}}, false);
    // The flags and both pad fields get distinct values, so the memcmp below also catches a copy
    // that drops them.
    a.getPoint(1)->flags = 3;
    a.getPoint(1)->pad0 = 0x11;
    a.getPoint(1)->pad1 = 0x22;
    a.setDisplayFlags(1);
    a.setPosition(12.0);
    CNPointEnvelope b(a);
    ASSERT_EQ(b.getNumPoints(), 2);
    EXPECT_EQ(std::memcmp(b.getPoint(1), a.getPoint(1), sizeof(EnvelopePoint)), 0);
    EXPECT_EQ(b.getDisplayFlags(), 1);
    EXPECT_FALSE(b.getLoop());
    EXPECT_EQ(b.getSampleRate(), 1000.0f);
    EXPECT_EQ(position(b).first, -1);
    b.removePoint(0);
    EXPECT_EQ(a.getNumPoints(), 2);
    EXPECT_NE(a.getNode(0), b.getNode(0));
    EXPECT_EQ(b.getNode(0)->next, nullptr);
}

// The GUI thread edits the list while the audio thread plays it (under ASan a
// node freed under the reader shows up as a use after free).
TEST(NPointEnvelope, EditsWhilePlayingAreSafe) {
    Env e({{5.0, 1.0f}, {5.0, 0.0f}, {5.0, 0.5f}}, true);
    e.setPosition(0.0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        double at = 0;
        while (!stop.load()) {
            e.setPosition(at += 3);
            for (int i = 0; i < 8; ++i) (void)e.getNextValue(i);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        e.insertPoint(i % 3, EnvelopePoint(2.0, 0.3f, 1.0f));
        // The insert just before keeps the count at 1 or more, so the modulo does not divide by
        // zero. A round adds one point and removes one, and a reset puts back 3, so the count ends
        // at 3.
        e.removePoint((i * 7) % e.getNumPoints());
        if (i % 500 == 0) {
            e.removeAllPoints();
            for (int k = 0; k < 3; ++k) e.insertPoint(-1, EnvelopePoint(4.0, 0.2f * k, 0.0f));
        }
        // Switching between ring and open list relinks the end nodes while the other thread may be
        // crossing them.
        e.setLoop(i % 2 == 0);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(e.getNumPoints(), 3);
}
}  // namespace
