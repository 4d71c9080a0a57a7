// Tempo-synchronised envelope table: render, reading, positions and the cycle length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/libFXPingPongEnvelope.h"

namespace {
using libFX::libFXPingPongEnvelope;

// 120 BPM, a cycle of 4 beats, 44100 Hz: one cycle lasts 88200 samples.
struct Synced : libFXPingPongEnvelope {
    Synced() {
        setSampleRate(44100.0f);
        setTempo(120.0f);
        setLengthInBeats(4.0f);
    }
    float at(double position) {
        setPosition(position);
        return getNextValue(1);
    }
};

TEST(PingPongEnvelope, NewEnvelopeRendersOneRisingCycle) {
    Synced e;
    EXPECT_TRUE(e.isDirty());
    EXPECT_FLOAT_EQ(e.cycleRate, 0.5f);
    EXPECT_FLOAT_EQ(e.at(0.0), 0.0f);
    EXPECT_FALSE(e.isDirty());
    EXPECT_FLOAT_EQ(e.cycleSamplesAt1Hz, 44100.0f);
    EXPECT_FLOAT_EQ(e.cycleSamplesAt1Hz / e.cycleRate, 88200.0f);
    EXPECT_FLOAT_EQ(e.table[1024], 0.5f);
    EXPECT_FLOAT_EQ(e.table[2047], 2047.0f / 2048.0f);
    for (int i = 2048; i < libFXPingPongEnvelope::kTableEntries; ++i) EXPECT_EQ(e.table[i], 0.0f);
    EXPECT_EQ(e.lastValue, 1.0f);
    EXPECT_FLOAT_EQ(e.at(44100.0), 0.5f);
    EXPECT_FLOAT_EQ(e.at(88200.0 + 22050.0), 0.25f);  // looping: the next cycle
    EXPECT_EQ(e.getPassCount(), 1);
    EXPECT_FLOAT_EQ(e.at(-22050.0), 0.75f);  // counts back from the end of a cycle
    EXPECT_FLOAT_EQ(e.readPos, 1536.0f);
}

TEST(PingPongEnvelope, PingPongReadsEverySecondCycleBackward) {
    Synced e;
    e.pingPong = true;
    EXPECT_FLOAT_EQ(e.at(22050.0), 0.25f);
    EXPECT_FALSE(e.isReadingBackward());
    EXPECT_FLOAT_EQ(e.at(110250.0), 0.75f);
    EXPECT_TRUE(e.isReadingBackward());
    EXPECT_FLOAT_EQ(e.readPos, 1536.0f);
    EXPECT_EQ(e.getPassCount(), 0);  // a pass is a forward and a backward cycle
    e.at(176400.0 + 1.0);
    EXPECT_FALSE(e.isReadingBackward());
    EXPECT_EQ(e.getPassCount(), 1);
}

TEST(PingPongEnvelope, OpenEnvelopeHoldsAfterItsFirstPass) {
    struct Case {
        bool pingPong;
        double position;
        float want;
    };
    const Case cases[] = {{false, 44100.0, 0.5f},  {false, 88200.0, 1.0f}, {false, 500000.0, 1.0f},
                          {true, 110250.0, 0.75f}, {true, 176400.0, 0.0f}, {true, 200000.0, 0.0f}};
    for (const Case& c : cases) {
        Synced e;
        e.setLoop(false);
        e.pingPong = c.pingPong;
        EXPECT_FLOAT_EQ(e.at(c.position), c.want) << c.pingPong << " " << c.position;
    }
}

TEST(PingPongEnvelope, SamplesToNextStepCountsToTheCycleEnd) {
    Synced e;
    struct Case {
        double position;
        int want;
    };
    for (const Case& c : {Case{0, 0}, Case{22050, 66150}, Case{88200, 0}, Case{66150, 22050}, Case{-22050, 22050}})
        EXPECT_EQ(e.samplesToNextStep(c.position), c.want) << c.position;
}

// A tempo of 0 or a length of 0 beats leaves no usable cycle length.
TEST(PingPongEnvelope, DegenerateCycleLengthsReadFromTheStart) {
    for (int which = 0; which < 2; ++which) {
        Synced e;
        e.at(30000.0);
        if (which == 0)
            e.setTempo(0.0f);
        else
            e.setLengthInBeats(0.0f);
        EXPECT_EQ(e.samplesToNextStep(22050.0), 0) << which;
        e.setPosition(12345.0);
        EXPECT_EQ(e.readPos, 0.0f) << which;
        EXPECT_EQ(e.getPassCount(), 0) << which;
        EXPECT_EQ(e.getNextValue(1), 0.0f) << which;
    }
}

TEST(PingPongEnvelope, ReadPointsWrapIntoTheTable) {
    Synced e;
    e.renderTable();
    struct Case {
        float offset, readPos, want;
    };
    // A read point of exactly 2048 reads entry 0; the offset is added to the position.
    const Case cases[] = {{0.0f, 2048.0f, 0.0f},
                          {1.0f, 1.0f, 0.0f},
                          {0.5f, 0.0f, 1023.0f / 2048.0f},
                          {0.0f, 2047.5f, 2047.0f / 2048.0f},
                          {3.0f, 0.0f, 2045.0f / 2048.0f}};
    for (const Case& c : cases) {
        e.setPhaseOffset(c.offset);
        e.readPos = c.readPos;
        EXPECT_FLOAT_EQ(e.readForward(), c.want) << c.offset << " " << c.readPos;
    }
    e.setPhaseOffset(0.0f);
    e.readPos = 1024.5f;
    EXPECT_FLOAT_EQ(e.readBackward(), (1024.0f * 0.5f + 1023.0f * 0.5f) / 2048.0f);
    e.readPos = 0.5f;
    EXPECT_FLOAT_EQ(e.readBackward(), 0.0f);
    e.readPos = NAN;
    EXPECT_EQ(e.readForward(), 0.0f);
}

TEST(PingPongEnvelope, EditsRenderAgainAndOpenListsHold) {
    Synced e;
    e.at(0.0);
    // A circular list restarts from the start value after its last point.
    e.removeAllPoints();
    e.insertPoint(-1, EnvelopePoint(500.0, 1.0f, 0.0f));
    EXPECT_TRUE(e.isDirty());
    EXPECT_FLOAT_EQ(e.at(22050.0), 0.5f);
    EXPECT_FLOAT_EQ(e.table[1536], 0.5f);
    // An open list holds its last value for the rest of the table.
    e.removeAllPoints();
    e.CNPointEnvelope::setLoop(false);
    e.insertPoint(-1, EnvelopePoint(500.0, 0.8f, 0.0f));
    e.at(0.0);
    EXPECT_FLOAT_EQ(e.table[1536], 0.8f);
    EXPECT_FLOAT_EQ(e.lastValue, 0.8f);
    // Disabled: edits do not render.
    e.setEnabled(false);
    e.getPoint(0)->value = 0.1f;
    e.updatePoint(0);
    e.at(0.0);
    EXPECT_FLOAT_EQ(e.table[1536], 0.8f);
    e.setEnabled(true);
    e.at(0.0);
    EXPECT_FLOAT_EQ(e.table[1536], 0.1f);
    e.removeAllPoints();
    e.at(0.0);
    EXPECT_EQ(e.lastValue, 0.0f);
}

TEST(PingPongEnvelope, TextsTimesAndPosition) {
    Synced e;
    char text[libFXPingPongEnvelope::kTextCapacity];
    EnvelopePoint p(500.0, 0.75f, 0.0f);
    e.formatTime(&p, 0.0f, text);
    EXPECT_STREQ(text, "1000.00 ms");
    e.formatValueText(0.75f, text);
    EXPECT_STREQ(text, "75.00%");
    e.bipolarDisplay = true;
    e.formatValueText(0.75f, text);
    EXPECT_STREQ(text, "50.00%");
    e.rescaleTimes(2.0f, 1.0f);
    EXPECT_DOUBLE_EQ(e.getPoint(0)->timeMs, 1000.0);
    EXPECT_DOUBLE_EQ(e.getLengthInSamples(), 2048.0);

    e.at(44100.0);
    int index = -5;
    float fraction = -5.0f;
    e.getPosition(&index, &fraction);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // After the first pass of an open envelope nothing is written.
    e.setLoop(false);
    e.at(100000.0);
    index = -5;
    e.getPosition(&index, &fraction);
    EXPECT_EQ(index, -5);
}
}  // namespace

TEST(PingPongEnvelope, OffsetShiftsTheReadPointWithinTheTable) {
    Synced e;
    e.renderTable();
    struct Case {
        float offset;
        int32_t entries;
        float readPos, want;
    };
    // -1 reads one entry past the position (-2047 wraps to +1); not a number reads as no offset.
    const Case cases[] = {{1.0f, 2047, 0.0f, 2047.0f / 2048.0f}, {-1.0f, -2047, 0.0f, 1.0f / 2048.0f},
                          {-1.0f, -2047, 2047.0f, 0.0f},         {0.5f, 1023, 1025.0f, 0.0f},
                          {NAN, 0, 7.0f, 7.0f / 2048.0f},        {INFINITY, 0, 7.0f, 7.0f / 2048.0f}};
    for (const Case& c : cases) {
        e.setOffset(c.offset);
        EXPECT_EQ(e.phaseOffsetEntries, c.entries) << c.offset;
        e.readPos = c.readPos;
        EXPECT_FLOAT_EQ(e.readForward(), c.want) << c.offset << " " << c.readPos;
        EXPECT_FLOAT_EQ(e.readBackward(), c.want) << c.offset << " " << c.readPos;
    }
}

namespace {

TEST(PingPongEnvelope, DefaultShapeIsOneLinearRiseOverTheCycle) {
    Synced env;
    env.removeAllPoints();
    env.insertPoint(-1, EnvelopePoint(300.0, 0.2f, 3.0f, 0));
    env.insertPoint(-1, EnvelopePoint(700.0, 0.9f, -2.0f, 0));
    env.setStartValue(0.7f, true);
    env.setDefaultShape();
    ASSERT_EQ(env.getNumPoints(), 1);
    const EnvelopePoint* p = env.getPoint(0);
    EXPECT_EQ(p->index, 0);
    EXPECT_EQ(p->timeMs, 1000.0);
    EXPECT_EQ(p->value, 1.0f);
    EXPECT_EQ(p->curve, 0.0f);
    EXPECT_EQ(p->flags, 1);
    EXPECT_EQ(env.getStartValue(), 0.0f);
    EXPECT_TRUE(env.isDirty());
    // 88200 samples a cycle: a quarter and three quarters in.
    EXPECT_NEAR(env.at(22050.0), 0.25f, 1e-3f);
    EXPECT_NEAR(env.at(66150.0), 0.75f, 1e-3f);
}

}  // namespace

namespace {

// A plain copy of an envelope's list, rendered the long way: from the start, sample by sample.
struct PlainRender : DSP::CNPointEnvelope {
    explicit PlainRender(const DSP::CNPointEnvelope& from) : CNPointEnvelope(from) {}
    void render(float* out) {
        setPositionHeld(0.0);
        nextSamples(out, libFXPingPongEnvelope::kTableSize);
    }
};

// The default shape's table is made once for every envelope: each list must
// still get the table (and the play state) its own render would give it.
TEST(PingPongEnvelope, EveryListGetsTheTableItsOwnRenderGives) {
    struct Case {
        const char* what;
        void (*setUp)(Synced&);
    };
    const Case cases[] = {
        {"new", [](Synced&) {}},
        {"default shape again", [](Synced& e) { e.setDefaultShape(); }},
        {"open",
         [](Synced& e) {
             e.setLoop(false);
             e.setDefaultShape();
         }},
        {"level held by the range",
         [](Synced& e) {
             e.setRanges(0.0f, 0.5f, 0.0f, 50000.0f, -20.0f, 20.0f);
             e.setDefaultShape();
         }},
        {"raised start", [](Synced& e) { e.setStartValue(0.25f, true); }},
        {"bent",
         [](Synced& e) {
             e.getPoint(0)->curve = 3.0f;
             e.updatePoint(0);
         }},
        {"shorter",
         [](Synced& e) {
             e.getPoint(0)->timeMs = 600.0;
             e.updatePoint(0);
         }},
        {"two points", [](Synced& e) { e.insertPoint(-1, EnvelopePoint(400.0, 0.3f, -2.0f, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Synced e;
        c.setUp(e);
        PlainRender plain(e);
        float want[libFXPingPongEnvelope::kTableSize];
        plain.render(want);
        e.renderTable();
        ASSERT_FALSE(e.isDirty());
        EXPECT_EQ(std::memcmp(e.table, want, sizeof want), 0);
        // The list plays on from where the render left it.
        float next = -1.0f, wantNext = -2.0f;
        ASSERT_TRUE(e.tryNextValue(1, &next));
        ASSERT_TRUE(plain.tryNextValue(1, &wantNext));
        EXPECT_EQ(next, wantNext);
    }
}

}  // namespace
