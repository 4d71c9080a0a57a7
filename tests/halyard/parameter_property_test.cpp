/*
 * Checks how a ParameterProperty keeps a plain value inside its range, maps it to and from the
 * 0..1 scale through its skew, and tells its listeners about changes. The listener tests share a
 * fixture whose recorders write their names to one log, so the log's order and length show who was
 * called and how often. Table-driven tests build a fresh parameter per row and set the range
 * before the value, because a later range change can move the value. The last test puts a gate
 * between parameter and listener, which takes the change instead.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halyard/ParameterProperty.h"

using namespace Halyard;

namespace {

// Records which listener heard which change, in call order.
struct Recorder : ParameterChangeListener {
    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void parameterChanged(IPluginParameter*) override { log->push_back(name); }
    std::string name;
    // Borrowed, not owned: several recorders append to the same vector, which has to outlive them.
    std::vector<std::string>* log;
};

// The log comes first and p last, so p is destroyed before the recorders registered with it, and
// they before the log they write to.
struct ParameterListeners : ::testing::Test {
    std::vector<std::string> log;
    Recorder a{"A", &log}, b{"B", &log}, c{"C", &log};
    ParameterProperty p;
    // The false leaves out the immediate call that true would bring, so the log stays empty until
    // a test changes p.
    void addAll() {
        p.addListener(&a, false);
        p.addListener(&b, false);
        p.addListener(&c, false);
    }
};

}  // namespace

TEST(ParameterProperty, FreshParameterHasTheDocumentedDefaults) {
    ParameterProperty p;
    EXPECT_EQ(p.getMin(), 0.0f);
    EXPECT_EQ(p.getMax(), 1.0f);
    EXPECT_EQ(p.getValue(), 0.0f);
    EXPECT_EQ(p.getDefault(), 0.0f);
    EXPECT_EQ(p.getSkew(), 0.0f);
    EXPECT_EQ(p.getDisplayType(), 1);
    EXPECT_STREQ(p.getUnit(), "%");
    EXPECT_EQ(p.hostIndex, -1);
    EXPECT_TRUE(p.getHostFlag());
    EXPECT_TRUE(p.notifyFlag.load());
    EXPECT_EQ(p.getListenerCount(), 0);
    EXPECT_STREQ(p.getId(), "");
}

TEST(ParameterProperty, SkewMapsBothWays) {
    // The positive rows fit x / (1 + s * (1 - x)): s = 1 and x = 0.5 give 0.5 / 1.5 = 1/3, and s =
    // 30 gives 0.5 / 16 = 1/32 of 22050, which is 689.0625. The negative row is the mirror image:
    // -1 gives 1 - 1/3 = 2/3.
    struct Case {
        float skew, minimum, maximum, normalized, plain;
    } cases[] = {
        {0.0f, 0.0f, 100.0f, 0.25f, 25.0f},
        {1.0f, 0.0f, 1.0f, 0.5f, 1.0f / 3.0f},
        {-1.0f, 0.0f, 1.0f, 0.5f, 2.0f / 3.0f},
        {30.0f, 0.0f, 22050.0f, 0.5f, 689.0625f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.skew);
        ParameterProperty p;
        p.setMin(k.minimum);
        p.setMax(k.maximum);
        p.setSkew(k.skew);
        p.setNormalized(k.normalized);
        // Plain values get a relative tolerance, since a float near 689 is too coarse for the
        // absolute 1e-6 that suits the 0..1 scale.
        EXPECT_NEAR(p.getValue(), k.plain, std::fabs(k.plain) * 1e-6f);
        EXPECT_NEAR(p.getNormalizedValue(), k.normalized, 1e-6f);
        EXPECT_NEAR(p.getNormalized(), k.normalized, 1e-6);
        // The direct conversions take their input as an argument and must agree with the
        // set-and-read route above.
        EXPECT_NEAR(p.normalizedToPlain(k.normalized), k.plain, std::fabs(k.plain) * 1e-6);
        EXPECT_NEAR(p.plainToNormalized(k.plain), k.normalized, 1e-6);
    }
}

// Both 1/32 and 689.0625 have exact binary forms, so equality can be demanded here where the table
// above needs a tolerance.
TEST(ParameterProperty, SkewThirtyIsExact) {
    ParameterProperty p;
    p.setMax(22050.0f);
    p.setSkew(30.0f);
    p.setNormalized(0.5f);
    EXPECT_EQ(p.getValue(), 689.0625f);
    EXPECT_EQ(p.getNormalizedValue(), 0.5f);
}

TEST(ParameterProperty, NormalizedInputIsClampedButRangeMayBeReversed) {
    ParameterProperty p;
    p.setMin(-3.0f);
    p.setMax(7.0f);
    p.setSkew(2.0f);
    // 1.5 counts as 1, the end of the curve, where skew 2 has no effect, so the result is exactly
    // the maximum. In the same way -1 lands on the minimum.
    p.setNormalized(1.5f);
    EXPECT_EQ(p.getValue(), 7.0f);
    p.setNormalized(-1.0);
    EXPECT_EQ(p.getValue(), -3.0f);

    // With minimum 1 and maximum 0 the clamp must cope with swapped limits: 2 becomes 1 and -1
    // becomes 0. The mapping still runs from minimum to maximum, so 0.25 gives 1 + 0.25 * (0 - 1)
    // = 0.75.
    ParameterProperty r;
    r.setMin(1.0f);
    r.setMax(0.0f);
    r.setValue(2.0f);
    EXPECT_EQ(r.getValue(), 1.0f);
    r.setValue(-1.0f);
    EXPECT_EQ(r.getValue(), 0.0f);
    r.setNormalized(0.25f);
    EXPECT_EQ(r.getValue(), 0.75f);

    // A range narrowed to one value (as neighbouring limits can make it) reads
    // as 0 to a host, never as a value that is no number.
    ParameterProperty one;
    one.setMin(10.0f);
    one.setMax(10.0f);
    one.setSkew(0.5f);
    one.setValue(10.0f);
    // Dividing by the width of the range would be 0 / 0 here, so this case needs an answer of its
    // own.
    EXPECT_EQ(one.getNormalized(), 0.0);
    EXPECT_EQ(one.plainToNormalized(10.0), 0.0);
    EXPECT_EQ(one.getNormalizedDefault(), 0.0f);
    EXPECT_EQ(one.getModulatedValue(0.5f), 10.0f);
}

// Plain values that are no finite number (as a damaged chunk holds them) read
// as the default; normalised ones (a host's) change nothing; finite ones clamp.
TEST(ParameterProperty, NonFiniteValuesReadAsTheDefault) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Infinity is not treated as a very large number: a plain infinity gives the default 2.5,
    // while a finite 9 clamps to the maximum 7.
    const struct {
        float value;
        bool normalized;
        float expected;
    } cases[] = {
        {nan, false, 2.5f}, {inf, false, 2.5f}, {-inf, false, 2.5f}, {nan, true, 1.0f},
        {inf, true, 1.0f},  {-inf, true, 1.0f}, {9.0f, false, 7.0f}, {2.0f, true, 7.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.normalized ? " normalised" : " plain"));
        ParameterProperty p;
        p.setMin(-3.0f);
        p.setMax(7.0f);
        // The default 2.5 and the earlier value 1 differ from each other and from both limits, so
        // the result tells which rule was applied.
        p.setDefault(2.5f);
        p.setValue(1.0f);
        if (c.normalized)
            p.setNormalized(c.value);
        else
            p.setValue(c.value);
        EXPECT_EQ(p.getValue(), c.expected);
        EXPECT_TRUE(std::isfinite(p.getNormalized()));
    }
}

TEST_F(ParameterListeners, NewestFirstAndExceptSkipsOne) {
    addAll();
    p.setValue(0.3f);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
    log.clear();
    p.setValueExcept(&b, 0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "A"}));
    log.clear();
    // Being skipped lasts for one call: b hears this change again, while c is now left out.
    p.setNormalizedExcept(&c, 0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
    EXPECT_NEAR(p.getValue(), 0.1f, 1e-7f);
}

TEST_F(ParameterListeners, SetValueNotifiesEvenWithoutChangeAndClamps) {
    addAll();
    p.setValue(5.0f);
    EXPECT_EQ(p.getValue(), 1.0f);
    p.setValue(1.0f);
    // Three listeners times two calls. The second call stores the same 1 that the clamped 5 had
    // left, so a notification is no proof that the value differs.
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(ParameterListeners, NotifyFlagOffStoresSilently) {
    addAll();
    // The flag holds back the calls for value, normalised value and skew alike, while the stored
    // state still changes.
    p.notifyFlag = false;
    p.setValue(0.7f);
    p.setNormalized(0.2f);
    p.setSkew(3.0f);
    EXPECT_TRUE(log.empty());
    EXPECT_NEAR(p.getValue(), 0.2f, 1e-7f);
    EXPECT_EQ(p.getSkew(), 3.0f);
}

TEST_F(ParameterListeners, AddTwiceRegistersOnceRemoveKeepsOrder) {
    // true asks for an immediate call to the listener being added. It is made even if that
    // listener is already registered, hence two entries but a count of 1.
    p.addListener(&a, true);
    p.addListener(&a, true);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(p.getListenerCount(), 1);
    p.addListener(&b, false);
    p.addListener(&c, false);
    Recorder stranger{"X", &log};
    // Removing a listener that was never added changes nothing.
    p.removeListener(&stranger);
    EXPECT_EQ(p.getListenerCount(), 3);
    p.removeListener(&b);
    log.clear();
    p.setValue(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "A"}));
}

TEST_F(ParameterListeners, SetMinMovesValueWithOneNotificationOnlyWhenNeeded) {
    p.setValue(0.2f);
    addAll();
    p.setMin(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(p.getValue(), 0.2f);
    // 0.2 now lies below the range, so it moves up to 0.5 and the three listeners are called once
    // each.
    p.setMin(0.5f);
    EXPECT_EQ(p.getValue(), 0.5f);
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    p.setMax(0.4f);  // reversed range 0.5..0.4: value stays inside
    EXPECT_TRUE(log.empty());
    // 0.5 is still one end of the reversed range 0.5..0.3 and stays. The next call makes the range
    // 0.2..0.3 and pushes the value down to 0.3; the three log entries come from that move alone.
    p.setMax(0.3f);
    EXPECT_EQ(p.getValue(), 0.5f);
    p.setMin(0.2f);
    EXPECT_EQ(p.getValue(), 0.3f);
    EXPECT_EQ(log.size(), 3u);
}

TEST(ParameterProperty, DescriptorOrderClampsInitialKeepsDefault) {
    std::vector<std::string> log;
    struct SeesRange : ParameterChangeListener {
        // -1 is none of the expected results, so a notification that never came would show.
        float seenMin = -1, seenMax = -1, seenValue = -1;
        void parameterChanged(IPluginParameter* ip) override {
            // The cast holds because this listener is registered only with a ParameterProperty.
            auto* p = static_cast<ParameterProperty*>(ip);
            seenMin = p->getMin();
            seenMax = p->getMax();
            seenValue = p->getValue();
        }
    } listener;
    ParameterProperty p;
    p.addListener(&listener, false);
    // Initial value 9 and default 12 both lie above the maximum 4. Loading the row clamps the
    // value but keeps the default at 12; setDefault, called at the end, does clamp it to 4.
    ParameterDescriptor row{"Gain1", "Gain One", "G1", -2.0f, 4.0f, 9.0f, 12.0f, false, 0.5f, 4, 7};
    p.setFromDescriptor(&row);
    EXPECT_EQ(p.parameterCode, 7);
    EXPECT_STREQ(p.getId(), "Gain1");
    EXPECT_STREQ(p.getName(), "Gain One");
    EXPECT_STREQ(p.getShortName(), "G1");
    EXPECT_STREQ(p.getUnit(), "dB");
    EXPECT_EQ(p.getSkew(), 0.5f);
    EXPECT_FALSE(p.getHostFlag());
    EXPECT_EQ(p.getDefault(), 12.0f);
    EXPECT_EQ(p.getValue(), 4.0f);
    // The one notification comes after the whole row is in place.
    EXPECT_EQ(listener.seenMin, -2.0f);
    EXPECT_EQ(listener.seenMax, 4.0f);
    EXPECT_EQ(listener.seenValue, 4.0f);
    p.setDefault(12.0f);
    EXPECT_EQ(p.getDefault(), 4.0f);
}

TEST(ParameterProperty, TextsAreCutToTheirCapacity) {
    ParameterProperty p;
    const std::string longText(300, 'x');
    p.setId(longText.c_str());
    p.setName(longText.c_str());
    p.setShortName(longText.c_str());
    // The limits leave room for the terminator: 64 bytes for id and short name, 128 for the name.
    EXPECT_EQ(std::string(p.getId()).size(), 63u);
    EXPECT_EQ(std::string(p.getName()).size(), 127u);
    EXPECT_EQ(std::string(p.getShortName()).size(), 63u);
    // copyName is given no size, so the array must have room for the longest name and its
    // terminator.
    char name[128];
    p.copyName(name);
    EXPECT_EQ(std::string(name), std::string(127, 'x'));
}

TEST(ParameterProperty, DisplayTypeSetsUnit) {
    const struct {
        int type;
        // Types without a unit, and 99, give an empty string rather than null.
        const char* unit;
    } cases[] = {{0, "ms"}, {1, "%"}, {2, "%"}, {3, "dB"}, {4, "dB"}, {5, "Hz"}, {7, ""}, {8, ""}, {15, ""}, {99, ""}};
    for (auto& k : cases) {
        ParameterProperty p;
        p.setDisplayType(k.type);
        EXPECT_STREQ(p.getUnit(), k.unit) << k.type;
    }
}

TEST(ParameterProperty, IntBoolAndModulatedValues) {
    ParameterProperty p;
    p.setMin(-10.0f);
    p.setMax(10.0f);
    const struct {
        float v;
        // The fraction is cut off toward zero unless the value is just short of the next whole
        // number. The rows put that margin between 0.01 and 0.03: 2.99 counts as 3 but 2.97 as 2,
        // with the negative rows mirrored.
        int whole;
    } ints[] = {{2.99f, 3}, {-2.99f, -3}, {2.97f, 2}, {-2.97f, -2}};
    for (auto& k : ints) {
        p.setValue(k.v);
        EXPECT_EQ(p.getIntValue(), k.whole) << k.v;
    }
    // The switch point is 0.5 as a plain value, not the middle of the range, which is 0 here.
    p.setValue(0.5f);
    EXPECT_TRUE(p.getBoolValue());
    p.setValue(0.49f);
    EXPECT_FALSE(p.getBoolValue());

    ParameterProperty m;
    m.setMax(10.0f);
    m.setValue(4.0f);
    // Modulation covers a share of the distance left to the limit: 4 + 0.5 * (10 - 4) = 7 upward
    // and 4 - 0.5 * (4 - 0) = 2 downward. The stored value stays 4.
    EXPECT_FLOAT_EQ(m.getModulatedValue(0.5f), 7.0f);
    EXPECT_FLOAT_EQ(m.getModulatedValue(-0.5f), 2.0f);
    EXPECT_EQ(m.getValue(), 4.0f);
}

TEST(ParameterProperty, AssignmentCopiesSettingsAndNotifiesOwnListeners) {
    std::vector<std::string> log;
    Recorder own{"own", &log}, theirs{"theirs", &log};
    ParameterProperty src;
    src.addListener(&theirs, false);
    ParameterDescriptor row{"Freq", "Frequency", "Frq", 20.0f, 20000.0f, 440.0f, 1000.0f, false, 3.0f, 5, 4};
    src.setFromDescriptor(&row);
    // 9 differs from a fresh parameter's -1, so the check below shows that hostIndex stays with
    // its object while parameterCode is copied.
    src.hostIndex = 9;
    // Loading the row has already notified "theirs"; without clearing, the log could not show that
    // the assignment calls only dst's own listener.
    log.clear();

    ParameterProperty dst;
    dst.addListener(&own, false);
    dst = src;
    EXPECT_EQ(log, std::vector<std::string>{"own"});
    EXPECT_STREQ(dst.getId(), "Freq");
    EXPECT_STREQ(dst.getUnit(), "Hz");
    EXPECT_EQ(dst.getValue(), 440.0f);
    EXPECT_EQ(dst.getDefault(), 1000.0f);
    EXPECT_EQ(dst.getSkew(), 3.0f);
    EXPECT_EQ(dst.parameterCode, 4);
    EXPECT_EQ(dst.hostIndex, -1);
    EXPECT_FALSE(dst.getHostFlag());
    EXPECT_EQ(dst.getListenerCount(), 1);
}

namespace {

// A gate that takes every change for later and counts the parameters it hears.
struct CountingGate : ParameterChangeGate {
    // The counter is raised before the comparison, so the result is true and the listener is not
    // called directly.
    bool takeChange(IPluginParameter*) override { return ++taken > 0; }
    void listening(IPluginParameter*, bool on) override { heard += on ? 1 : -1; }
    int taken = 0;
    // Registrations minus removals, so it returns to 0 once each has been undone.
    int heard = 0;
};

CountingGate g_gate;
// The finder is a plain function pointer that receives only the listener, so the one to match and
// the call count live in globals.
ParameterChangeListener* g_gated = nullptr;
int g_asked = 0;

ParameterChangeGate* findGate(ParameterChangeListener* l) {
    ++g_asked;
    return l == g_gated ? &g_gate : nullptr;
}

}  // namespace

// The finder is asked once per listener: a gate it gives stays with the
// listener, and a listener it had none for is not asked about again.
TEST(ParameterProperty, GateFinderIsAskedOncePerListener) {
    std::vector<std::string> log;
    Recorder gated{"G", &log}, plain{"P", &log};
    g_gated = &gated;
    g_asked = 0;
    setListenerGateFinder(&findGate);
    ParameterProperty params[3];
    for (ParameterProperty& p : params) {
        p.addListener(&plain, false);
        p.addListener(&gated, false);
    }
    // Removes the finder from the shared setting; the gate already attached to the listener stays
    // in use, as the setValue below shows.
    setListenerGateFinder(nullptr);
    // Six registrations but two listeners, so two questions: a null answer is remembered too.
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(gated.changeGate.load(), &g_gate);
    EXPECT_EQ(plain.changeGate.load(), nullptr);
    EXPECT_EQ(g_gate.heard, 3);
    params[0].setValue(0.5f);
    EXPECT_EQ(log, std::vector<std::string>{"P"});
    EXPECT_EQ(g_gate.taken, 1);
    for (ParameterProperty& p : params) p.removeListener(&gated);
    EXPECT_EQ(g_gate.heard, 0);
}
