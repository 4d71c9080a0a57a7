// The effect chunk: the envelope entries' layout, round trips, the refusals
// that leave an envelope as it was, the active page and the time offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "halyard/CSettingStore.h"
#include "mouthform_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/effect_chunks.h"

namespace mouthform_test {
namespace {

using fuzz_support::chunkOf;
using qor_test::entryOf;

// Copies the bytes out because an offset need not be aligned for T. Nothing checks the range:
// offset + sizeof(T) must lie within bytes, which is why the layout test asserts the entry's size
// before reading.
template <typename T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Overwrites in place and never grows the vector. T decides how many bytes are written, so callers
// name it: put<float> writes 4 bytes and put<double> 8, whatever type the value had before.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// A chunk of the effect's parameters with these envelope entries and page.
std::vector<uint8_t> chunkWith(CFXMouthform& fx, const std::vector<uint8_t>& envelope1, int32_t page = -1) {
    // Only the parameter block is taken from fx. Its own Envelope1 is replaced by the argument,
    // and no Envelope2 entry is written.
    const std::vector<uint8_t> own = chunkOf(fx);
    const std::vector<uint8_t> block = entryOf(own, "PP_DATA");
    CSettingStore store;
    store.addData("PP_DATA", block.data(), int32_t(block.size()));
    store.addData("Envelope1", envelope1.data(), int32_t(envelope1.size()));
    // A negative page leaves the entry out altogether, so a stored -1 cannot be made with this
    // helper.
    if (page >= 0) store.addInt("ACTIVE_DISPLAY", page);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    // The bytes are copied while the store is alive, so the result does not depend on the buffer
    // serialize points to.
    return std::vector<uint8_t>(blob, blob + size);
}

// Times, values and curves differ between points, so swapped fields or records show up. The times
// do not rise from point to point (249.5 follows 500.5), and setEnvelope accepts that. The middle
// point leaves its flags at the default.
const EnvelopePoint kPoints[] = {EnvelopePoint(250.0, 0.75f, -3.5f, 2), EnvelopePoint(500.5, 0.25f, 6.0f),
                                 EnvelopePoint(249.5, 0.0f, 0.0f, 1)};

TEST_F(MouthformTest, EnvelopeEntriesHoldTheirHeaderAndPointRecords) {
    auto fx = makeEffect();
    ASSERT_TRUE(fx->setEnvelope(0, 0.4f, kPoints, 3, 2));
    const std::vector<uint8_t> e = entryOf(chunkOf(*fx), "Envelope1");
    // The header is six 4-byte fields, 24 bytes; a record is 8 + 8 + 4 × 4 = 32 bytes. Three
    // points make 120 bytes. Saved chunks depend on these offsets, so a moved field would misread
    // them.
    ASSERT_EQ(e.size(), 24u + 32u * 3u);
    EXPECT_EQ(at<int32_t>(e, 0), 3);
    EXPECT_EQ(at<int32_t>(e, 4), 32);
    // The length is not stored as the index given to setEnvelope: index 2 is written as 4.
    EXPECT_EQ(at<int32_t>(e, 8), 4);
    // The tempo is saved beside the times, so that a load at another tempo can rescale them.
    EXPECT_EQ(at<float>(e, 12), 120.0f);
    EXPECT_EQ(at<float>(e, 16), 0.4f);
    EXPECT_EQ(at<int32_t>(e, 20), 0);
    for (size_t k = 0; k < 3; ++k) {
        const size_t r = 24 + 32 * k;
        EXPECT_EQ(at<int64_t>(e, r), 0) << k;
        EXPECT_EQ(at<double>(e, r + 8), kPoints[k].timeMs) << k;
        EXPECT_EQ(at<float>(e, r + 16), kPoints[k].value) << k;
        EXPECT_EQ(at<float>(e, r + 20), kPoints[k].curve) << k;
        EXPECT_EQ(at<int32_t>(e, r + 24), kPoints[k].flags) << k;
        EXPECT_EQ(at<int32_t>(e, r + 28), 0) << k;
    }
    const std::vector<uint8_t> second = entryOf(chunkOf(*fx), "Envelope2");
    EXPECT_EQ(second.size(), 24u + 32u);
    EXPECT_EQ(at<int32_t>(second, 8), 2);
}

TEST_F(MouthformTest, ChunkRoundTripIsByteIdentical) {
    auto fx = makeEffect();
    ASSERT_TRUE(fx->setEnvelope(0, 0.4f, kPoints, 3, 2));
    // Starting at kPoints + 1 gives the second envelope the last two points, so the two envelopes
    // differ in count, start value and length, and a mix-up would change the bytes.
    ASSERT_TRUE(fx->setEnvelope(1, 1.0f, kPoints + 1, 2, 5));
    set(*fx, kEnv1ToFormant, -0.5f);
    set(*fx, kFollowerArea, 3000.0f);
    fx->setActivePage(1);
    const std::vector<uint8_t> saved = chunkOf(*fx);
    // The copy runs at another sample rate; equal bytes show that the rate does not leak into the
    // chunk.
    auto copy = makeEffect(48000.0f);
    EXPECT_TRUE(copy->setChunk(saved.data(), int32_t(saved.size())));
    EXPECT_EQ(chunkOf(*copy), saved);
    EXPECT_EQ(copy->envelope(0).getNumPoints(), 3);
    EXPECT_EQ(copy->envelope(0).getPoint(0)->flags, 2);
    EXPECT_EQ(copy->envelope(0).getPoint(2)->flags, 1);
    EXPECT_EQ(copy->envelope(0).getStartValue(), 0.4f);
    EXPECT_EQ(copy->getEnvelopeLengthIndex(1), 5);
    EXPECT_EQ(value(*copy, kEnv1ToFormant), -0.5f);
    EXPECT_EQ(copy->getActivePage(), 1);

    // Both speed rows come back as stored, whichever is active; a load mirrors neither.
    struct SpeedCase {
        float sync, speed;
    };
    for (const SpeedCase c : {SpeedCase{0.0f, 0.35f}, SpeedCase{1.0f, 7.3f}, SpeedCase{0.0f, 9.99f}}) {
        auto a = makeEffect();
        set(*a, kSpeedSync, c.sync);
        set(*a, kSpeed, c.speed);
        const std::vector<uint8_t> state = chunkOf(*a);
        auto b = makeEffect();
        set(*b, kSpeedSync, 1.0f - c.sync);
        // b starts with the opposite sync setting, so this load has to flip it. If the flip copied
        // one speed row into the other, as a change of setting may, one of the stored values would
        // be lost.
        EXPECT_TRUE(b->setChunk(state.data(), int32_t(state.size())));
        EXPECT_EQ(value(*b, kSpeed), value(*a, kSpeed)) << c.speed;
        EXPECT_EQ(value(*b, kSpeedSynced), value(*a, kSpeedSynced)) << c.speed;
        EXPECT_EQ(b->getEffectiveSpeed(), a->getEffectiveSpeed()) << c.speed;
        EXPECT_EQ(chunkOf(*b), state) << c.speed;
    }

    // Saved at 120 BPM, loaded at 60: the times double, the musical length stays.
    auto slow = makeEffect();
    slow->setTempo(60.0f);
    EXPECT_TRUE(slow->setChunk(saved.data(), int32_t(saved.size())));
    // The stored 500.5 ms is scaled by 120 / 60, giving 1001 ms.
    EXPECT_DOUBLE_EQ(slow->envelope(0).getPoint(1)->timeMs, 1001.0);
}

TEST_F(MouthformTest, DamagedEnvelopeEntriesLeaveThatEnvelope) {
    auto source = makeEffect();
    ASSERT_TRUE(source->setEnvelope(0, 0.2f, kPoints, 3, 2));
    const std::vector<uint8_t> good = entryOf(chunkOf(*source), "Envelope1");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        size_t offset;
        int kind;  // 0 int, 1 float, 2 double, 3 cut to size
        // A double holds each of the int32 values used here exactly, as well as NaN and infinity;
        // the kind selects the type it is cast to before writing.
        double value;
    };
    // Offsets count from the start of the entry: 24 + 32 + 8 is the time of the second point, 24 +
    // 64 + 16 the value of the third. A count of 4 would need 152 bytes where the entry has 120,
    // and the huge count times 32 does not fit in 32 bits, so a size check must not overflow.
    const Case cases[] = {
        {"record size 28", 4, 0, 28},
        {"count beyond the entry", 0, 0, 4},
        {"negative count", 0, 0, -1},
        {"huge count", 0, 0, 0x7fffffff},
        {"tempo 0", 12, 1, 0},
        {"NaN tempo", 12, 1, nan},
        {"NaN start", 16, 1, nan},
        {"NaN time", 24 + 32 + 8, 2, nan},
        {"negative time", 24 + 8, 2, -1},
        {"infinite value", 24 + 64 + 16, 1, INFINITY},
        {"NaN curve", 24 + 20, 1, nan},
        {"short header", 0, 3, 20},
        {"cut record", 0, 3, 24 + 32 * 2 + 10},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> e = good;
        if (c.kind == 0) put<int32_t>(e, c.offset, int32_t(c.value));
        if (c.kind == 1) put<float>(e, c.offset, float(c.value));
        if (c.kind == 2) put<double>(e, c.offset, c.value);
        // Cutting leaves the header's count at 3, so the loader has to compare the count with the
        // bytes that are there. With 98 bytes, two records are whole and the third is not.
        if (c.kind == 3) e.resize(size_t(c.value));
        auto fx = makeEffect();
        const double before = fx->envelope(0).getPoint(0)->timeMs;
        const std::vector<uint8_t> chunk = chunkWith(*source, e, 2);
        // A damaged envelope is not a failed load: setChunk still returns true, and only that
        // envelope is skipped.
        EXPECT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size()))) << c.what;
        // A new effect has one point and length index 1, while the source has three points and
        // index 2. Any part taken from the damaged entry would therefore show.
        EXPECT_EQ(fx->envelope(0).getNumPoints(), 1) << c.what;
        EXPECT_EQ(fx->envelope(0).getPoint(0)->timeMs, before) << c.what;
        EXPECT_EQ(fx->getEnvelopeLengthIndex(0), 1) << c.what;
        // The rest of the chunk still loads.
        EXPECT_EQ(fx->getActivePage(), 2) << c.what;
    }
    // The untouched entry loads.
    auto fx = makeEffect();
    const std::vector<uint8_t> chunk = chunkWith(*source, good);
    EXPECT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
    // Without this check the cases above would also pass if Envelope1 were never read at all.
    EXPECT_EQ(fx->envelope(0).getNumPoints(), 3);
}

TEST_F(MouthformTest, BlobsThatAreNoStoreOrLackTheBlockChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.9f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // This blob is a well-formed store with a valid envelope, so it is refused only for lacking
    // PP_DATA. The envelope must not be applied before that is known.
    const std::vector<uint8_t> envelopeOnly = qor_test::blobOf({{"Envelope1", entryOf(before, "Envelope1")}});
    for (const std::vector<uint8_t>& blob : {cut, std::vector<uint8_t>(junk, junk + 8), envelopeOnly}) {
        EXPECT_FALSE(fx->setChunk(blob.data(), int32_t(blob.size())));
        // Comparing whole chunks covers everything the effect saves, not only the parameter set
        // above.
        EXPECT_EQ(chunkOf(*fx), before);
    }
    // Null data with a size and valid data without one are refused separately; neither argument
    // vouches for the other.
    EXPECT_FALSE(fx->setChunk(nullptr, 10));
    EXPECT_FALSE(fx->setChunk(before.data(), 0));
    EXPECT_EQ(value(*fx, kMix), 0.9f);
}

TEST_F(MouthformTest, ActivePageOutsideTheTabsOpensTheFirst) {
    auto source = makeEffect();
    const std::vector<uint8_t> e = entryOf(chunkOf(*source), "Envelope1");
    struct Case {
        int32_t stored, page;
    };
    for (const Case c : {Case{2, 2}, Case{1, 1}, Case{7, 0}, Case{-1, 0}}) {
        auto fx = makeEffect();
        // Starting on page 1 tells a real fall back to 0 from a page that was simply never
        // touched.
        fx->setActivePage(1);
        const std::vector<uint8_t> block = entryOf(chunkOf(*source), "PP_DATA");
        CSettingStore store;
        store.addData("PP_DATA", block.data(), int32_t(block.size()));
        store.addData("Envelope1", e.data(), int32_t(e.size()));
        // The store is built by hand here because chunkWith would leave out the -1.
        store.addInt("ACTIVE_DISPLAY", c.stored);
        const uint8_t* blob = nullptr;
        int32_t size = 0;
        store.serialize(&blob, &size);
        EXPECT_TRUE(fx->setChunk(blob, size));
        EXPECT_EQ(fx->getActivePage(), c.page) << c.stored;
    }
    auto fx = makeEffect();
    fx->setActivePage(2);
    const std::vector<uint8_t> chunk = chunkWith(*source, e);
    EXPECT_TRUE(fx->setChunk(chunk.data(), int32_t(chunk.size())));
    // A chunk without the entry opens the first page too, rather than keeping page 2 from before
    // the load.
    EXPECT_EQ(fx->getActivePage(), 0);
}

TEST_F(MouthformTest, TimeOffsetBeyondTheOldRangeReloads) {
    auto fx = makeEffect();
    // The length has to come first: it widens the time offset's range, which ends at 4 in a new
    // effect and at 64 with index 5, so that 20 fits.
    fx->setEnvelopeLength(0, 5);
    set(*fx, kTimeOffset, 20.0f);
    const std::vector<uint8_t> saved = chunkOf(*fx);
    auto copy = makeEffect();
    EXPECT_EQ(copy->getParameter(kTimeOffset)->getMax(), 4.0f);
    EXPECT_TRUE(copy->setChunk(saved.data(), int32_t(saved.size())));
    // The copy's range still ended at 4 when the load began. A load that limited the value to that
    // range would give 4 instead of 20.
    EXPECT_EQ(value(*copy, kTimeOffset), 20.0f);
    EXPECT_EQ(copy->getParameterValue(kTimeOffset), 20.0f);
    EXPECT_EQ(copy->getParameter(kTimeOffset)->getMax(), 64.0f);
    EXPECT_EQ(copy->getEnvelopeLengthIndex(0), 5);
}

}  // namespace
}  // namespace mouthform_test

namespace mouthform_test {
namespace {

TEST_F(MouthformTest, StoredIdsLoseTheTwelveCharacterPrefix) {
    // The prefix "#FX#kPad1FX0" is twelve characters long. "Robotize" has none and must match as
    // it stands. The last two entries are edge cases: one is nothing but the prefix, the other is
    // shorter than it, so cutting twelve characters would run past its end.
    const qor_test::Bytes blob =
        qor_test::parameterChunkStoring(kMouthformParameters[kMix], {{"#FX#kPad1FX0Mix", 0.8f},
                                                                     {"#FX#kPad1FX0Env1ToFormant", -0.5f},
                                                                     {"Robotize", 9000.0f},
                                                                     {"#FX#kPad1FX0", 0.1f},
                                                                     {"#short", 0.2f}});
    for (const bool preset : {false, true}) {
        auto fx = makeEffect();
        EXPECT_TRUE(qor_test::loadChunk(*fx, blob, preset)) << preset;
        EXPECT_EQ(value(*fx, kMix), 0.8f) << preset;
        EXPECT_EQ(value(*fx, kEnv1ToFormant), -0.5f) << preset;
        EXPECT_EQ(value(*fx, kRobotize), 9000.0f) << preset;
        // No entry names this parameter, so it must come through the load without picking up the
        // 0.1 or 0.2 of the unmatched ones.
        EXPECT_EQ(value(*fx, kFormant), 0.5f) << preset;
    }
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in; a preset tells what it
// loads as it goes and nothing more at the end (the speed rows tell each other).
TEST_F(MouthformTest, ListenersHearALoadOnceAfterItsSteps) {
    // The helper gets a factory instead of an effect, so it can begin a load with a new effect
    // that has no earlier changes to report.
    EXPECT_EQ(qor_test::heardOfLoads([] { return makeEffect(); }, kMix, kFormant),
              (qor_test::HeardOfLoads{{1, 1, 1, 1}, {1, 1, 1, 2}}));
}

}  // namespace
}  // namespace mouthform_test
