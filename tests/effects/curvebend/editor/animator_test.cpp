// The animator on the shared timer, its clock advanced by the tests: easing,
// turning around, jumps, text at the ends, delays mirrored, table limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "effects/curvebend/CAnimator.h"

namespace {

using namespace Velum;

// Drives the animator through a replaced timer clock and checks what it does to its targets and
// whom it notifies. Target keeps the last value received for each property and counts updates,
// while Client logs the start and finish of a run in order. The fixture's advance moves the clock
// and calls the timer procedure by hand, so no real time passes and each step is repeatable. Tests
// add records with a state A and a state B, start the animator, advance, and read the targets; a
// further start runs the other way.
class Target : public CAnimationObject {
public:
    void animSetPosition(const CPoint& p) override { position = p; }
    void animSetWidth(float w) override { width = w; }
    void animSetAlpha(float a) override { alpha = a; }
    void animSetEnabled(bool e) override { enabled = e; }
    void animSetText(const char* t) override { text = t; }
    void animUpdate() override { ++updates; }
    CPoint position;
    float width = -1.0f;
    float alpha = -1.0f;
    bool enabled = true;
    std::string text;
    int updates = 0;
};

class Client : public CAnimationClient {
public:
    void animationStarted(CAnimator*) override { events.push_back("started"); }
    void animationTick(CAnimator*) override { ++ticks; }
    void animationFinished(CAnimator*) override { events.push_back("finished"); }
    std::vector<std::string> events;
    int ticks = 0;
};

// Kept at namespace scope so that the captureless function installed as the timer clock can read
// it.
DWORD gClock = 1000;

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gClock = 1000;
        qor_platform::setTimerClock([] { return gClock; });
    }
    void TearDown() override {
        // Clients leave the timer before the test clock is withdrawn, and nothing registered
        // carries over into the next test.
        clearTimerClients(true);
        qor_platform::setTimerClock(nullptr);
    }
    // Advances the stand-in clock by ms in timer steps of stepMs.
    static void advance(int ms, int stepMs = 2) {
        // The clock moves in whole steps, so an amount that is no multiple of stepMs rounds up:
        // advance(1) with the default step moves it by 2 ms.
        for (int t = 0; t < ms; t += stepMs) {
            gClock += DWORD(stepMs);
            timerProc(nullptr, WM_TIMER, 0, 0);
        }
    }
    AnimationRecord* add(CAnimator& a, Target& t, int32_t id, float duration = 250.0f, float delay = 0.0f) {
        AnimationRecord* r = a.addAnimation(&t, id, duration, -1.5f, delay, true);
        // A record added with true as the last argument starts without kinds, so without this line
        // the target would get updates but no values.
        r->kinds = kAnimPosition | kAnimWidth | kAnimAlpha | kAnimEnabled | kAnimText;
        // Position runs from 10 to 195 and width from 165 to 350. Both span 185, so one eased
        // fraction can be checked against either.
        r->stateA = AnimationState{10.0, 20.0, 165.0f, 0.0f, 1.0f, true, {}};
        r->stateB = AnimationState{195.0, 20.0, 350.0f, 0.0f, 0.0f, false, {}};
        r->stateA.setText("<- Pos   Neg ->");
        r->stateB.setText("Pos + Neg");
        return r;
    }
};

TEST_F(AnimatorTest, EasingOfBothDirectionsMirrorsInTime) {
    EXPECT_NEAR(CAnimator::ease(0.5f, -1.5f, false), 0.714, 5e-4);
    EXPECT_FLOAT_EQ(CAnimator::ease(0.3f, 0.0f, false), 0.3f);
    // The reverse easing is the forward one played backwards: at t = 0.5 and curve -1.5 it gives 1
    // - 0.714 = 0.286.
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f})
        for (float k : {-1.5f, 2.0f})
            EXPECT_NEAR(CAnimator::ease(t, k, true), 1.0f - CAnimator::ease(1.0f - t, k, false), 1e-6) << t << " " << k;
    EXPECT_LT(CAnimator::ease(0.5f, 2.0f, false), 0.5f) << "a positive curve starts slowly";
}

TEST_F(AnimatorTest, ARunEasesToExactlyStateBAndTextChangesOnlyAtTheEnd) {
    Client client;
    Target t;
    CAnimator animator(2.0f, &client);
    add(animator, t, animationId("LINK"));
    animator.start();
    EXPECT_EQ(client.events, std::vector<std::string>{"started"});
    EXPECT_EQ(timerBasePeriod(), 2);
    EXPECT_EQ(t.position.x, 10.0) << "the immediate call applies state A";
    advance(20);
    EXPECT_TRUE(t.enabled);
    advance(104);
    EXPECT_EQ(t.text, "<- Pos   Neg ->");
    advance(1);  // 125 ms
    // Recovers the eased fraction from the position. Near half of the 250 ms it is already about
    // 0.714, which puts x near 142 and the width near 297.
    const double e = (t.position.x - 10.0) / 185.0;
    EXPECT_NEAR(e, 0.714, 0.01);
    EXPECT_NEAR(t.width, 165.0 + 185.0 * e, 1e-3);
    EXPECT_FALSE(t.enabled) << "the eased flag passed its middle";
    EXPECT_EQ(t.text, "<- Pos   Neg ->");
    // Takes the run past its 250 ms, so the exact comparisons below also show that the values do
    // not overshoot state B.
    advance(130);
    EXPECT_EQ(t.position.x, 195.0);
    EXPECT_EQ(t.width, 350.0f);
    EXPECT_EQ(t.alpha, 0.0f);
    EXPECT_FALSE(t.enabled);
    EXPECT_EQ(t.text, "Pos + Neg");
    // Two more timer steps give the animator room to report the finish and leave the timer before
    // both are checked.
    advance(4);
    EXPECT_EQ(client.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(timerBasePeriod(), 0) << "the animator left the timer";

    // The next start runs back; the text returns only at the end.
    animator.start();
    // 200 of 250 ms: the reverse run is still under way, so the text must still be that of state
    // B.
    advance(200);
    EXPECT_GT(t.position.x, 10.0);
    EXPECT_EQ(t.text, "Pos + Neg");
    advance(60);
    EXPECT_EQ(t.position.x, 10.0);
    EXPECT_EQ(t.text, "<- Pos   Neg ->");
    EXPECT_TRUE(t.enabled);
}

TEST_F(AnimatorTest, StartingTwiceTurnsBackFromTheBEnd) {
    Client client;
    Target t;
    CAnimator animator(2.0f, &client);
    add(animator, t, animationId("DSPP"));
    animator.start();
    advance(100);
    const double midway = t.position.x;
    ASSERT_GT(midway, 10.0);
    ASSERT_LT(midway, 195.0);
    animator.start();
    // The position jumps from midway to B; the reverse run does not continue from where the
    // forward run was interrupted.
    EXPECT_EQ(t.position.x, 195.0) << "the reverse run begins with the B values";
    advance(50);
    EXPECT_LT(t.position.x, 195.0);
    // 50 + 210 = 260 ms counted from the second start, enough for a full reverse run.
    advance(210);
    EXPECT_EQ(t.position.x, 10.0);
    advance(4);
    // The second start falls inside a run already announced, so it adds no further started event.
    EXPECT_EQ(client.events, (std::vector<std::string>{"started", "finished"})) << "one run announced once";
}

TEST_F(AnimatorTest, JumpToPlacesEveryTargetAndTheNextStartRunsBack) {
    Target a, b;
    CAnimator animator(2.0f, nullptr);
    add(animator, a, 1);
    add(animator, b, 2);
    // Jumping applies state B at once, including the text, without a running animation, and also
    // decides the direction of the next start.
    animator.jumpTo(true);
    EXPECT_EQ(a.position.x, 195.0);
    EXPECT_EQ(b.text, "Pos + Neg");
    EXPECT_FALSE(animator.isAnyActive());
    animator.start();
    EXPECT_EQ(a.position.x, 195.0);
    advance(260);
    EXPECT_EQ(a.position.x, 10.0);
    EXPECT_EQ(b.width, 165.0f);
    animator.jumpTo(false);
    EXPECT_EQ(a.text, "<- Pos   Neg ->");
}

TEST_F(AnimatorTest, EmptyKindsStillUpdateAndDelaysMirrorInTheReverseRun) {
    Target plain, late;
    CAnimator animator(2.0f, nullptr);
    AnimationRecord* r = animator.addAnimation(&plain, 1, 250.0f, 0.0f, 0.0f, true);
    ASSERT_NE(r, nullptr);
    // The last argument of addAnimation chooses the initial kinds: true gives none, false gives
    // all.
    EXPECT_EQ(r->kinds, 0);
    EXPECT_EQ(animator.addAnimation(&plain, 9, 250.0f, 0.0f, 0.0f, false)->kinds, kAnimAll);
    add(animator, late, 2, 250.0f, 100.0f);
    // The length is the latest end among the records: 100 ms delay plus 250 ms duration.
    EXPECT_EQ(animator.getTotalLength(), 350.0f);
    animator.start();
    advance(50);
    // 50 ms in 2 ms steps make 25 timer calls, so more than 20 updates means practically one on
    // each.
    EXPECT_GT(plain.updates, 20) << "animUpdate on every step without kinds";
    EXPECT_EQ(late.updates, 0) << "waiting for its delay";
    advance(310);
    EXPECT_EQ(late.position.x, 195.0);
    EXPECT_FALSE(animator.isAnyActive());
    const int before = late.updates;
    animator.start();
    // Mirrored in 350 ms, the late record's delay becomes 350 - 100 - 250 = 0, while a record
    // without delay would wait 100 ms.
    EXPECT_GT(late.updates, before) << "the reverse run of a late record starts at once";
    advance(10);
    EXPECT_LT(late.position.x, 195.0);
}

TEST_F(AnimatorTest, AddAnimationRefusesShortRunsNullTargetsAndAFullTable) {
    Target t;
    CAnimator animator(2.0f, nullptr);
    // Half a millisecond is refused, whereas the loop below shows that 1 ms is accepted.
    EXPECT_EQ(animator.addAnimation(&t, 1, 0.5f, 0.0f, 0.0f, true), nullptr);
    EXPECT_EQ(animator.addAnimation(nullptr, 1, 250.0f, 0.0f, 0.0f, true), nullptr);
    for (int i = 0; i < CAnimator::kMaxAnimations; ++i)
        ASSERT_NE(animator.addAnimation(&t, i, 1.0f, 0.0f, 0.0f, true), nullptr) << i;
    EXPECT_EQ(animator.addAnimation(&t, 64, 250.0f, 0.0f, 0.0f, true), nullptr);
    // The count equals the table size, so neither the early refusals nor the one on the full table
    // took up a slot.
    EXPECT_EQ(animator.getCount(), 64);
}

}  // namespace
