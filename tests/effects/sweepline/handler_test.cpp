/*
 * The tests drive CModHandler from outside, once with plain floats as its sources and destinations
 * and once through the two handlers inside a whole effect. Slot calls describe the routes,
 * update() computes them, and the tests then read the destination floats or the handler's getters.
 * The record tests save a handler into a byte vector, patch or cut the bytes, load them into
 * another handler and compare slots by name, because the two handlers of an effect offer different
 * sources. Nearly every test builds its own handler or effect, so no slots carry over between
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "effects/sweepline/CModHandler.h"
#include "tests/effects/sweepline/sweepline_fixture.h"

namespace sweepline_test {
namespace {

// A handler with two sources at 1.0 and two destinations of its own.
struct SmallMatrix {
    // The handler works on the addresses of these floats, so they stand ahead of it: members are
    // built in this order and destroyed in reverse, which keeps them alive as long as the handler.
    // Copying the struct would leave the copy's handler pointing at the old floats.
    float a = 1.0f, b = 1.0f, d = 0.0f, e = 0.0f;
    CModHandler h{1};
    SmallMatrix(int32_t slots = 5) {
        h.setMinSlots(slots);
        // Entry 0 of both lists is the "empty" one, so the entries added here count from 1: A and
        // D are 1, B and E are 2. The tests pass these numbers directly.
        h.addSource(newModSource("A", "Source A", &a, nullptr, -1, nullptr), nullptr);
        h.addSource(newModSource("B", "Source B", &b, nullptr, -1, nullptr), nullptr);
        h.addDestination(newModDestination("D", "Dest D", &d, nullptr, -1, nullptr), nullptr);
        h.addDestination(newModDestination("E", "Dest E", &e, nullptr, -1, nullptr), "Other");
        // Puts both ends of the slot on entry 0. That is not the same as having no entry at all,
        // which is index -1 and gives an empty name.
        for (int32_t s = 0; s < slots; ++s) h.setSlotSource(s, 0), h.setSlotDestination(s, 0);
    }
    void route(int32_t slot, int32_t source, int32_t destination, float amount) {
        h.setSlotSource(slot, source);
        h.setSlotDestination(slot, destination);
        h.setSlotAmount(slot, amount);
    }
    // Leaves the amount as it was. On the last slot above the minimum this also shortens the list.
    void empty(int32_t slot) {
        h.setSlotSource(slot, 0);
        h.setSlotDestination(slot, 0);
    }
};

TEST(ModHandler, EngineHandlersStartWithFiveEmptySlotsAndTheirNames) {
    auto engine = std::make_unique<libFXSweepline>();
    for (int32_t k = 0; k < 2; ++k) {
        CModHandler& h = *engine->getModHandler(k);
        EXPECT_EQ(h.getNumSlots(), 5);
        // The list shows one spare row after the slots, here row 5.
        EXPECT_EQ(h.getNumRows(), 6);
        for (int32_t row = 0; row < 6; ++row) {
            EXPECT_STREQ(h.getSlotSourceLabel(row), "---") << row;
            EXPECT_STREQ(h.getSlotDestinationLabel(row), "---") << row;
        }
        // A slot with both ends on "---" does not count as a route.
        EXPECT_EQ(h.getRouteCount(), 0);
        ASSERT_EQ(h.getNumSources(), 6);
        ASSERT_EQ(h.getNumDestinations(), 15);
        // The handlers differ in one source: index 1 is "LFO 2" in handler 0 and "LFO 1" in
        // handler 1. An index taken from one therefore means something else in the other, and the
        // load tests below build on that.
        EXPECT_EQ(h.findSource(k == 0 ? "LFO 2" : "LFO 1"), 1);
        EXPECT_EQ(h.findSource(k == 0 ? "LFO 1" : "LFO 2"), -1);
        EXPECT_EQ(h.findSource("Aut 2"), 5);
        EXPECT_EQ(h.findDestination("LFO Speed"), 1);
        EXPECT_EQ(h.findDestination("LFO Offset"), 2);
        EXPECT_EQ(h.findDestination("LFO To LPF Cut"), 3);
        EXPECT_EQ(h.findDestination("LFO To EQ2 Q"), 14);
        ASSERT_EQ(h.getNumSourceGroups(), 1);
        EXPECT_STREQ(h.getSourceGroup(0)->name, "NO_GROUP");
        EXPECT_STREQ(h.getSourceLabel(0, 2), "Envelope 1");
        // A position past the end of a group gives null for the label, and a group that does not
        // exist gives -1 for the index.
        EXPECT_EQ(h.getSourceLabel(0, 6), nullptr);
        EXPECT_EQ(h.getSourceIndex(1, 0), -1);
    }
    // A handler index that is too large is answered with handler 1, not with null.
    EXPECT_EQ(engine->getModHandler(7), engine->getModHandler(1));
}

TEST(ModHandler, TheSpareRowGrowsTheListAndAnEmptiedLastSlotTrimsIt) {
    auto engine = std::make_unique<libFXSweepline>();
    CModHandler& h = *engine->getModHandler(0);
    // Row 5 is the spare row. Writing to it turns it into slot 5, and a new spare row 6 follows.
    h.setSlotSource(5, h.findSource("Envelope 1"));
    EXPECT_EQ(h.getNumSlots(), 6);
    EXPECT_EQ(h.getNumRows(), 7);
    // The new spare row has no entry set, so its label is an empty string where the first six rows
    // show "---".
    EXPECT_STREQ(h.getSlotSourceLabel(6), "");
    EXPECT_STREQ(h.getSlotDestinationLabel(6), "");
    // The destination of slot 5 was still "---", so clearing the source alone leaves the slot
    // empty and the list goes back to five.
    h.setSlotSource(5, 0);
    EXPECT_EQ(h.getNumSlots(), 5);
    // Never beyond 30 slots, and then no spare row.
    for (int32_t s = 5; s < 32; ++s) h.setSlotSource(s, 2);
    // The loop also wrote to slots 30 and 31, and neither raised the count.
    EXPECT_EQ(h.getNumSlots(), 30);
    EXPECT_EQ(h.getNumRows(), 30);
}

TEST(ModHandler, TrimLooksAtTheLastSlotOnly) {
    struct Case {
        std::vector<int32_t> emptied;
        int32_t slots;
    };
    // Emptying slot 6 of eight trims nothing, since slot 7 is last. Emptying 7 and then 6 takes
    // away one slot each time, 8 to 7 to 6. Emptying 6 and then 7 takes away slot 7 only, and the
    // empty slot 6 stays as the new last one.
    for (const Case& c : {Case{{6}, 8}, Case{{7, 6}, 6}, Case{{6, 7}, 7}}) {
        SmallMatrix m;
        for (int32_t s = 0; s < 8; ++s) m.route(s, 1, 1, 0.1f);
        ASSERT_EQ(m.h.getNumSlots(), 8);
        for (int32_t s : c.emptied) m.empty(s);
        EXPECT_EQ(m.h.getNumSlots(), c.slots) << c.emptied.size();
    }
}

TEST(ModHandler, RoutesSumAmountTimesSourceWithEffectiveAmountsHeldToOne) {
    SmallMatrix m;
    m.route(0, 1, 1, 0.5f);
    m.route(1, 2, 1, 0.75f);
    m.h.update(32);
    // 0.5 * 1 + 0.75 * 1 = 1.25: each amount is held to 1, the sum in the destination is not.
    EXPECT_FLOAT_EQ(m.d, 1.25f);
    // The setter returns the amount as it will be applied, while getSlotAmount below still gives
    // the 1.5 that was set.
    EXPECT_EQ(m.h.setSlotAmount(2, 1.5f), 1.0f);
    m.route(2, 1, 2, 1.5f);
    EXPECT_EQ(m.h.getSlotAmount(2), 1.5f);
    EXPECT_EQ(m.h.getEffectiveAmount(2), 1.0f);
    EXPECT_EQ(m.h.setSlotAmount(3, -4.0f), -1.0f);
    // Sources are read at each update, so a changed float needs no call to the handler.
    m.a = 0.5f;
    m.h.update(32);
    // Slot 2 applies 1.0 and not 1.5, so E gets 1.0 * 0.5 = 0.5 rather than 0.75.
    EXPECT_FLOAT_EQ(m.e, 0.5f);
    EXPECT_FLOAT_EQ(m.d, 0.25f + 0.75f);
    // Slot 3 has an amount but both ends on entry 0, so it is not among the three.
    EXPECT_EQ(m.h.getRouteCount(), 3);
}

TEST(ModHandler, EndingARouteBringsItsDestinationToZero) {
    struct Case {
        const char* how;
        // A plain function pointer is enough, because the lambdas below capture nothing and get
        // the matrix as an argument.
        void (*end)(SmallMatrix&);
    };
    const Case cases[] = {
        {"source ---", [](SmallMatrix& m) { m.h.setSlotSource(0, 0); }},
        {"no source", [](SmallMatrix& m) { m.h.setSlotSource(0, -1); }},
        {"destination changed", [](SmallMatrix& m) { m.h.setSlotDestination(0, 2); }},
        {"disabled", [](SmallMatrix& m) { m.h.setSlotEnabled(0, false); }},
        {"reset", [](SmallMatrix& m) { m.h.resetSlots(); }},
    };
    for (const Case& c : cases) {
        SmallMatrix m;
        m.route(0, 1, 1, 0.5f);
        m.route(1, 2, 2, 0.25f);
        m.h.update(16);
        ASSERT_EQ(m.d, 0.5f) << c.how;
        c.end(m);
        // The zero has to be there at once, before another update. A destination without a route
        // is no longer written, so it would otherwise keep its last value. The second check shows
        // that update() does not bring the old value back.
        EXPECT_EQ(m.d, 0.0f) << c.how;
        m.h.update(16);
        EXPECT_EQ(m.d, 0.0f) << c.how;
    }
}

TEST(ModHandler, SwitchedOffItZeroesItsDestinationsOnceThenLeavesThem) {
    SmallMatrix m;
    m.route(0, 1, 1, 0.5f);
    m.h.update(16);
    m.h.setOff(true);
    m.h.update(16);
    EXPECT_EQ(m.d, 0.0f);
    // 7 marks the float: if an update while switched off still wrote to it, the mark would be
    // gone.
    m.d = 7.0f;
    m.h.update(16);
    EXPECT_EQ(m.d, 7.0f);
    m.h.setOff(false);
    m.h.update(16);
    // The route itself outlived the switch, and the first update after it overwrites the mark with
    // 0.5 * 1.
    EXPECT_EQ(m.d, 0.5f);
}

TEST(ModHandler, ResetSlotsZeroesAmountsSoANewRouteContributesNothing) {
    SmallMatrix m;
    m.route(0, 1, 1, 0.5f);
    m.h.resetSlots();
    EXPECT_EQ(m.h.getSlotAmount(0), 0.0f);
    EXPECT_EQ(m.h.getEffectiveAmount(0), 0.0f);
    EXPECT_EQ(m.h.getNumSlots(), 5);
    // The route is made again without an amount. Had the reset kept the old 0.5, D would become
    // 0.5 at the next update.
    m.h.setSlotSource(0, 1);
    m.h.setSlotDestination(0, 1);
    m.h.update(16);
    EXPECT_EQ(m.d, 0.0f);
}

TEST(ModHandler, GroupsAndRemovalRenumberTheLists) {
    SmallMatrix m;
    // D was added without a group name and shares group 0 with entry 0. "Other" made group 1,
    // where E is at position 0 although its index in the whole list is 2.
    EXPECT_EQ(m.h.getNumDestinationGroups(), 2);
    EXPECT_EQ(m.h.getNumDestinationsInGroup(1), 1);
    EXPECT_STREQ(m.h.getDestinationName(1, 0), "E");
    m.route(0, 2, 2, 1.0f);
    m.h.update(8);
    ASSERT_EQ(m.e, 1.0f);
    m.h.removeSource("A");
    // With A gone, B moves from index 2 to 1. Slot 0 follows the source and not the number, so it
    // still names B.
    EXPECT_EQ(m.h.findSource("B"), 1);
    EXPECT_EQ(m.h.getSourceIndex(0, 1), 1);
    EXPECT_STREQ(m.h.getSlotSourceName(0), "B");
    m.h.removeDestination("E");
    // The slot loses its destination, E is zeroed without an update, and the emptied group stays
    // in the list with no members.
    EXPECT_STREQ(m.h.getSlotDestinationName(0), "");
    EXPECT_EQ(m.h.getNumDestinationsInGroup(1), 0);
    EXPECT_EQ(m.e, 0.0f);
    EXPECT_EQ(m.h.getRouteCount(), 0);
}

TEST(ModHandler, StrengthDestinationsAddToTheirSlotsAmount) {
    CModHandler h(5, nullptr, true);
    // No destination was added here: the 31 fit entry 0 and one strength entry for each of the 30
    // possible slots. Positions in group 1 equal slot numbers, counted from 0.
    ASSERT_EQ(h.getNumDestinations(), 31);
    EXPECT_STREQ(h.getDestinationName(1, 3), "MMX_SLOT_3_STRENGTH");
    EXPECT_STREQ(h.getDestinationGroup(1)->name, "Mod Matrix");
    float one = 1.0f;
    h.addSource(newModSource("One", "One", &one, nullptr, -1, nullptr), nullptr);
    h.setSlotAmount(3, 0.25f);
    h.setSlotSource(0, h.findSource("One"));
    h.setSlotDestination(0, h.findDestination("MMX_SLOT_3_STRENGTH"));
    h.setSlotAmount(0, 0.5f);
    // The strength arrives through an update like any other destination: 0.25 of slot 3's own plus
    // 0.5 * 1 from slot 0 makes 0.75. Slot 3 needs no route of its own for this.
    h.update(8);
    EXPECT_FLOAT_EQ(h.getEffectiveAmount(3), 0.75f);
}

// --- the stored record ---

int32_t intAt(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    // Copies the bytes in the machine's own order. A cast of the byte pointer to int32_t* would
    // break the aliasing and alignment rules.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float floatAt(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::vector<uint8_t> saved(const CModHandler& h) {
    // The fill makes each byte that saveState leaves unwritten show up as 0xAB where the layout
    // test expects zero.
    std::vector<uint8_t> b(kModStateSize, 0xAB);
    h.saveState(b.data());
    return b;
}

TEST(ModHandlerState, RecordLayout) {
    auto engine = std::make_unique<libFXSweepline>();
    CModHandler& h = *engine->getModHandler(0);
    h.setSlotSource(2, h.findSource("Envelope 1"));
    h.setSlotDestination(2, h.findDestination("LFO Offset"));
    h.setSlotAmount(2, -0.25f);
    h.setSlotEnabled(2, false);
    h.setOff(true);
    const std::vector<uint8_t> b = saved(h);
    // 4088 = 8 bytes of header + 30 records of 136. A record is the enabled flag (4), the source
    // name (64), the destination name (64) and the amount (4).
    ASSERT_EQ(b.size(), 4088u);
    EXPECT_EQ(intAt(b, 0), 5);
    // The second header field says "on", so a handler that is switched off stores 0.
    EXPECT_EQ(intAt(b, 4), 0);
    const size_t r2 = 8 + 136 * 2;
    EXPECT_EQ(intAt(b, r2), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + r2 + 4), "Envelope 1");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + r2 + 68), "LFO Offset");
    EXPECT_EQ(floatAt(b, r2 + 132), -0.25f);
    // Slots on the "empty" entries keep those names; records from n on are zero.
    EXPECT_EQ(intAt(b, 8), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 8 + 4), "empty");
    // The unused records begin at 8 + 680 = 688. ASSERT stops at the first wrong byte instead of
    // reporting thousands.
    for (size_t i = 8 + 136 * 5; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
}

struct LoadCase {
    const char* what;
    std::vector<int32_t> emptied;  // of seven used slots, set back to "empty"
    int32_t storedSlots;           // when not 0: the count field replaced
    int32_t length;                // bytes handed to the loader
    int32_t slotsAfter;
    int32_t routesAfter;
};

TEST(ModHandlerState, LoadsExactlyWhatWasStored) {
    // Slot 0 never becomes a route, because its source is unknown to the loading handler, so seven
    // used slots give six routes. The cut record has 415 bytes and two whole records, which leaves
    // slot 1 as the single route, and the slot count falls to the minimum of five. A count of 99
    // reads 30 records, whose empty tail is trimmed back to seven slots.
    const LoadCase cases[] = {
        {"seven used", {}, 0, kModStateSize, 7, 6},
        {"slot 5 emptied before slot 6", {5}, 0, kModStateSize, 7, 5},
        {"last slot emptied", {6}, 0, kModStateSize, 6, 5},
        {"five stored over eight used", {}, 5, kModStateSize, 5, 4},
        {"cut inside the third record", {}, 0, 8 + 136 * 2 + 135, 5, 1},
        {"count below 1 reads as 1", {}, -3, kModStateSize, 5, 0},
        {"count above 30 reads as 30", {}, 99, kModStateSize, 7, 6},
    };
    for (const LoadCase& c : cases) {
        auto engine = std::make_unique<libFXSweepline>();
        CModHandler& from = *engine->getModHandler(1);
        // Slot 0 from "LFO 1", which handler 0 does not offer.
        for (int32_t s = 0; s < 7; ++s) {
            // Indices 2 to 5 stand for the same names in both handlers, so only slot 0 fails to
            // find its source.
            from.setSlotSource(s, s == 0 ? 1 : 2 + s % 4);
            from.setSlotDestination(s, 1 + s);
            from.setSlotAmount(s, 0.1f * float(s));
        }
        for (int32_t s : c.emptied) from.setSlotSource(s, 0), from.setSlotDestination(s, 0);
        std::vector<uint8_t> b = saved(from);
        if (c.storedSlots) std::memcpy(b.data(), &c.storedSlots, 4);

        CModHandler& to = *engine->getModHandler(0);
        // Eight routed slots in the target, one more than are stored, let anything that survives
        // the load show up below.
        for (int32_t s = 0; s < 8; ++s) to.setSlotSource(s, 2), to.setSlotDestination(s, 3);
        ASSERT_EQ(to.getNumSlots(), 8);
        to.loadState(b.data(), c.length);
        EXPECT_EQ(to.getNumSlots(), c.slotsAfter) << c.what;
        // Sources are looked up by name. Loading by index would have turned "LFO 1" into handler
        // 0's "LFO 2".
        EXPECT_STREQ(to.getSlotSourceName(0), "") << c.what;
        EXPECT_EQ(to.getRouteCount(), c.routesAfter) << c.what;
        const int32_t count = c.storedSlots ? std::clamp(c.storedSlots, 1, 30) : from.getNumSlots();
        // The slots worth comparing are limited by the count as read, by the whole records within
        // the length and by the seven filled above. For the cut record, (415 - 8) / 136 gives 2.
        const int32_t present = std::min({count, (c.length - 8) / 136, 7});
        for (int32_t s = 1; s < present; ++s) {
            EXPECT_STREQ(to.getSlotSourceName(s), from.getSlotSourceName(s)) << c.what << s;
            EXPECT_STREQ(to.getSlotDestinationName(s), from.getSlotDestinationName(s)) << c.what << s;
            EXPECT_EQ(to.getSlotAmount(s), from.getSlotAmount(s)) << c.what << s;
        }
        // Slots not stored, stored as zero or cut off are empty, whatever they held before.
        for (int32_t s = std::max(present, 1); s < 30; ++s)
            EXPECT_STREQ(to.getSlotDestinationName(s), "") << c.what << s;
    }
}

TEST(ModHandlerState, ADisabledSlotRoundTripsAndShortRecordsChangeNothing) {
    auto engine = std::make_unique<libFXSweepline>();
    CModHandler& h = *engine->getModHandler(0);
    for (int32_t s : {0, 4}) {
        // The handler is used for both passes, so the slot of the first pass must be cleared
        // before the second.
        h.resetSlots();
        h.setSlotSource(s, h.findSource("Envelope 1"));
        h.setSlotDestination(s, h.findDestination("LFO Offset"));
        h.setSlotAmount(s, -0.25f);
        h.setSlotEnabled(s, false);
        // An amount beyond 1 on a slot without a route, so that the byte comparison below covers
        // this case too.
        h.setSlotAmount(1, 1.5f);
        const std::vector<uint8_t> b = saved(h);
        auto other = std::make_unique<libFXSweepline>();
        CModHandler& to = *other->getModHandler(0);
        to.loadState(b.data(), int32_t(b.size()));
        EXPECT_FALSE(to.isSlotEnabled(s));
        EXPECT_EQ(to.getSlotAmount(s), -0.25f);
        EXPECT_STREQ(to.getSlotDestinationName(s), "LFO Offset");
        EXPECT_EQ(to.getRouteCount(), 0);
        EXPECT_EQ(saved(to), b);
        // Under the header: nothing at all changes.
        to.setOff(true);
        // One byte less than the header. The record says "on", so a load that got as far as the
        // header would undo the setOff just before.
        to.loadState(b.data(), 7);
        to.loadState(nullptr, 4088);
        EXPECT_TRUE(to.isOff());
        EXPECT_EQ(to.getSlotAmount(s), -0.25f);
    }
}

// A record whose slot names a source but no destination there is, after the
// last whole slot: the slot loads as the empty slot a save writes for it, so
// that what is saved then loads and saves the same again.
TEST(ModHandlerState, ASlotLackingAnEndLoadsAsTheEmptySlotItIsSavedAs) {
    auto engine = std::make_unique<libFXSweepline>();
    CModHandler& from = *engine->getModHandler(0);
    // Six slots, because slot 5 lies above the minimum of five and can be trimmed once it loads as
    // empty.
    for (int32_t s = 0; s < 6; ++s) {
        from.setSlotSource(s, from.findSource("Envelope 1"));
        from.setSlotDestination(s, from.findDestination("LFO Offset"));
        from.setSlotAmount(s, 0.5f);
    }
    std::vector<uint8_t> b = saved(from);
    ASSERT_EQ(intAt(b, 0), 6);
    const size_t r5 = 8 + 136 * 5;
    // Clearing the field first ends the new name: the copy brings 19 characters and no terminator.
    std::memset(b.data() + r5 + 68, 0, 64);
    std::memcpy(b.data() + r5 + 68, "No Such Destination", 19);
    std::memset(b.data() + r5, 0, 4);  // off

    CModHandler& to = *engine->getModHandler(1);
    to.loadState(b.data(), int32_t(b.size()));
    EXPECT_EQ(to.getNumSlots(), 5);
    EXPECT_STREQ(to.getSlotSourceName(5), "");
    // The record said off and 0.5. Both are dropped along with the names, since a later save would
    // not store them for an empty slot.
    EXPECT_TRUE(to.isSlotEnabled(5));
    EXPECT_EQ(to.getSlotAmount(5), 0.0f);
    const std::vector<uint8_t> once = saved(to);
    to.loadState(once.data(), int32_t(once.size()));
    // One load settles the state: saving, loading and saving again gives the same bytes.
    EXPECT_EQ(saved(to), once);
}

TEST(ModHandlerState, NamesAreReadWithinTheirSixtyFourBytes) {
    auto engine = std::make_unique<libFXSweepline>();
    CModHandler& h = *engine->getModHandler(0);
    std::vector<uint8_t> b(kModStateSize, 0);
    const int32_t n = 1, on = 1;
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, &on, 4);
    std::memset(b.data() + 8, 'x', 136);  // no terminator anywhere in the record
    h.loadState(b.data(), 8 + 136);
    // The 64 bytes of x match no entry, so the slot has no source, and the stored count of 1 is
    // raised to the minimum of five.
    EXPECT_STREQ(h.getSlotSourceName(0), "");
    EXPECT_EQ(h.getNumSlots(), 5);
}

}  // namespace
}  // namespace sweepline_test
