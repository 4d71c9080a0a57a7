// The effect chunk: the "QZ_SETTINGS" layout, round trips of both lanes,
// refusals, short and damaged entries, the Offset restore, a chunk without
// pattern, and stored-ID conversion.
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "chopstep_fixture.h"
#include "halyard/CSettingStore.h"
#include "halyard/LittleEndian.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/settings_blobs.h"
#include "tests/support/effect_chunks.h"

namespace chopstep_test {
namespace {

using fuzz_support::chunkOf;
using Halyard::readLE32;
using Halyard::readLEFloat;
using Halyard::readLEInt32;
using qor_test::blobOf;
using qor_test::Bytes;
using qor_test::entryOf;

// Tells which of the five known entries a chunk holds. The result follows this list's order, not
// the chunk's, and an empty entry counts as missing.
std::vector<std::string> entryNames(const Bytes& chunk) {
    std::vector<std::string> names;
    for (const char* n : {"PP_DATA", "Version", "QZ_SETTINGS", "QZ_SHUFFLE", "QZ_OFFSET"})
        if (!entryOf(chunk, n).empty()) names.push_back(n);
    return names;
}

// Reads through the setting store, so the two small entries are tested in the form that the
// loading code can look up by name.
float floatOf(const Bytes& chunk, const char* name) {
    CSettingStore store;
    store.parse(chunk.data(), int32_t(chunk.size()));
    return store.getFloat(name);
}

bool load(CFXChopstep& fx, const Bytes& chunk) { return fx.readChunk(chunk.data(), int32_t(chunk.size())); }

// A pattern with every field set apart in both lanes.
void markLanes(CGateEngine& e) {
    // Values stay inside the valid range so that a load corrects none of them: with lanes 0 and 1
    // the highest level is 0.89 + 0.1, and the chain level falls to 0.9 - 0.635 = 0.265. The lanes
    // differ in their on flags and levels, so a swap or a copy between them shows.
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i)
            e.setStep(lane, i,
                      GateStep{uint8_t((i + lane) % 3 != 0), 0.01f * float(i % 90) + 0.1f * float(lane),
                               0.5f + 0.001f * float(i), uint32_t(i % 5 == 1), 0.9f - 0.005f * float(i)});
}

class ChopstepChunkTest : public ChopstepEffectTest {};

TEST_F(ChopstepChunkTest, SettingsEntryLayout) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.75f);
    set(*fx, kContour, 0.4f);
    set(*fx, kWidth, 0.3f);
    set(*fx, kGate, 0.2f);
    set(*fx, kDecay, 0.1f);
    set(*fx, kMode, 1.0f);
    set(*fx, kLength, 12.0f);
    set(*fx, kSpeed, float(kSpeed1_16T));
    set(*fx, kShuffle, 0.6f);
    set(*fx, kOffset, -5.0f);
    CGateEngine& e = engineOf(*fx);
    // The first step of lane 1 and the last of lane 2 mark both ends of the step table, so a wrong
    // stride or lane start is caught.
    e.setStep(kLane1, 0, GateStep{1, 0.25f, 0.5f, 1, 0.75f});
    e.setStep(kLane2, 127, GateStep{0, 0.125f, 2.0f, 7, 0.375f});

    const Bytes chunk = chunkOf(*fx);
    EXPECT_EQ(entryNames(chunk),
              (std::vector<std::string>{"PP_DATA", "Version", "QZ_SETTINGS", "QZ_SHUFFLE", "QZ_OFFSET"}));
    EXPECT_STREQ(reinterpret_cast<const char*>(entryOf(chunk, "Version").data()), "1.5.0");
    const Bytes q = entryOf(chunk, "QZ_SETTINGS");
    // An 84-byte head and two lanes of 128 steps at 24 bytes: 84 + 2 * 3072 = 6228.
    ASSERT_EQ(q.size(), 6228u);
    EXPECT_EQ(std::memcmp(q.data(), "QZAT", 4), 0);
    EXPECT_EQ(readLEInt32(&q[4]), 128);
    EXPECT_EQ(readLEFloat(&q[8]), 0.75f);
    EXPECT_EQ(readLEFloat(&q[12]), 0.4f);
    EXPECT_EQ(readLEFloat(&q[16]), 0.3f);
    EXPECT_EQ(readLEFloat(&q[20]), 0.2f) << "the raw Gate value";
    EXPECT_EQ(readLEFloat(&q[24]), 0.1f);
    EXPECT_EQ(readLEInt32(&q[28]), 1);
    EXPECT_EQ(readLEInt32(&q[32]), 12);
    // The speed is stored by name in a 16-byte field padded with zeros. Two more such fields
    // follow at 52 and 68, and the steps begin at 84.
    const Bytes name(q.begin() + 36, q.begin() + 52);
    EXPECT_EQ(name, (Bytes{'1', '/', '1', '6', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(&q[52]), "Off");
    EXPECT_STREQ(reinterpret_cast<const char*>(&q[68]), "Off");
    // Spelled out in bytes to fix the little-endian layout: the on flag with three bytes of
    // padding, 0.25 as 00 00 80 3e, 0.5, the flag word, 0.75, and four zero bytes at the end.
    const Bytes first(q.begin() + 84, q.begin() + 108);
    EXPECT_EQ(first, (Bytes{1, 0, 0, 0, 0, 0, 0x80, 0x3e, 0, 0, 0, 0x3f, 1, 0, 0, 0, 0, 0, 0x40, 0x3f, 0, 0, 0, 0}));
    // Lane 2 begins after all 128 steps of lane 1, at 84 + 3072 = 3156. Its last step is at 6204
    // and ends with the entry.
    const uint8_t* last = &q[3156 + 127 * 24];
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(readLEFloat(last + 4), 0.125f);
    EXPECT_EQ(readLEFloat(last + 8), 2.0f);
    // The flag word comes back as the 7 that was set, not reduced to 0 or 1.
    EXPECT_EQ(readLE32(last + 12), 7u);
    EXPECT_EQ(readLEFloat(last + 16), 0.375f);
    // Shuffle and Offset have no field in the pattern entry; they travel in entries of their own.
    EXPECT_FLOAT_EQ(floatOf(chunk, "QZ_SHUFFLE"), 0.6f);
    EXPECT_EQ(floatOf(chunk, "QZ_OFFSET"), -5.0f);
}

TEST_F(ChopstepChunkTest, RoundTripRestoresBothLanesAndWritesTheSameChunk) {
    auto first = makeEffect();
    set(*first, kMode, 1.0f);
    set(*first, kSpeed, float(kSpeed1_4D));
    set(*first, kLength, 7.0f);
    set(*first, kOffset, 3.0f);
    set(*first, kShuffle, 0.35f);
    set(*first, kFreeRun, 1.0f);
    // The steps go straight into the engine, after Mode and Length are set, so that no parameter
    // change can touch them afterwards.
    markLanes(engineOf(*first));
    const Bytes chunk = chunkOf(*first);

    // A fresh effect with default settings, so whatever matches the first one came out of the
    // chunk.
    auto second = makeEffect();
    ASSERT_TRUE(load(*second, chunk));
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i)
            ASSERT_EQ(engineOf(*second).getStep(lane, i), engineOf(*first).getStep(lane, i)) << lane << " " << i;
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ(parameter(*second, row)->getValue(), parameter(*first, row)->getValue()) << row;
    EXPECT_EQ(float(engineOf(*second).shuffle), 0.35f);
    // Comparing the whole chunk also covers what the loops above do not look at, such as the name
    // fields and the padding.
    EXPECT_EQ(chunkOf(*second), chunk);
}

TEST_F(ChopstepChunkTest, BytesThatHoldNoSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.4f);
    markLanes(engineOf(*fx));
    const Bytes before = chunkOf(*fx);
    // The pattern entry is good but the parameter block is filled with junk. The load must be
    // refused as a whole, so the block has to be judged before any step is taken from the pattern.
    Bytes damagedBlock = blobOf({{"PP_DATA", Bytes(80, 0xEE)}, {"QZ_SETTINGS", entryOf(before, "QZ_SETTINGS")}});
    const Bytes cases[] = {Bytes(), Bytes(51, 0), Bytes{'I', 'D', '_', 'S'}, Bytes(before.begin(), before.begin() + 40),
                           damagedBlock};
    // Both ways in are tried: readChunk reports the refusal, while setChunk gives the host no
    // result, so the unchanged chunk is the proof for it.
    for (const Bytes& bytes : cases) {
        EXPECT_FALSE(load(*fx, bytes)) << bytes.size();
        fx->setChunk(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(chunkOf(*fx), before) << bytes.size();
    }
}

TEST_F(ChopstepChunkTest, ShortAndOddSettingsEntriesReadOnlyWhatTheyHold) {
    auto source = makeEffect();
    set(*source, kMode, 1.0f);
    markLanes(engineOf(*source));
    const Bytes full = entryOf(chunkOf(*source), "QZ_SETTINGS");

    // 10 whole steps per lane: lane 2 follows the tenth of lane 1.
    Bytes ten(full.begin(), full.begin() + 84 + 10 * 48);
    // The slice still holds steps 10 to 19 of lane 1 where lane 2 should now begin, at 84 + 240 =
    // 324, so lane 2's first ten steps are copied over them. The head still says 128 steps; the
    // reader must take the number from the length, (565 - 84) / 48 = 10.
    std::memcpy(&ten[84 + 10 * 24], &full[3156], 10 * 24);
    ten.push_back(0x55);  // a stray byte after them
    auto fx = makeEffect();
    ASSERT_TRUE(load(*fx, blobOf({{"QZ_SETTINGS", ten}})));
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i) {
            // Steps past the tenth must be plain default ones and not bytes read beyond the
            // entry's end.
            const GateStep expected = i < 10 ? engineOf(*source).getStep(lane, i) : GateStep{};
            ASSERT_EQ(engineOf(*fx).getStep(lane, i), expected) << lane << " " << i;
        }

    struct Case {
        int32_t count;
        size_t length;
        bool allOn;  // no step copied: all sounding as after a reset
    };
    // The count and the length each limit the steps: none for 0, -5 or a bare head, and no more
    // than the entry holds for 1000. The same effect is used throughout, so the last case must
    // also clear the steps that the third one loaded.
    for (const Case c : {Case{0, 6228, true}, Case{-5, 6228, true}, Case{1000, 6228, false}, Case{128, 84, true}}) {
        Bytes q(full.begin(), full.begin() + std::ptrdiff_t(c.length));
        Halyard::writeLEInt32(q.data() + 4, c.count);
        ASSERT_TRUE(load(*fx, blobOf({{"QZ_SETTINGS", q}})));
        EXPECT_EQ(engineOf(*fx).getStep(kLane1, 0), c.allOn ? GateStep{} : engineOf(*source).getStep(kLane1, 0))
            << c.count << " " << c.length;
    }

    // Under 84 bytes the entry counts as missing: the default pattern's steps.
    ASSERT_TRUE(load(*fx, blobOf({{"QZ_SETTINGS", Bytes(full.begin(), full.begin() + 83)}})));
    // This tells a missing entry from one without steps: the default pattern has step 1 off, while
    // an entry without steps would leave it on.
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 1).on, 0);
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 2).on, 1);

    // A name that fills its field without a terminator, or names no speed: "1/128".
    Bytes named = full;
    // Fills all three name fields up to the first step, so a reader that looks for a terminator
    // without stopping at 16 bytes would run on into the steps.
    std::memset(&named[36], 'x', 48);
    ASSERT_TRUE(load(*fx, blobOf({{"QZ_SETTINGS", named}})));
    EXPECT_EQ(parameter(*fx, kSpeed)->getValue(), float(kSpeed1_128));
}

TEST_F(ChopstepChunkTest, DamagedValuesNeverReachTheSound) {
    auto fx = makeEffect();
    // Starts from a valid entry and spoils single values, so that the load succeeds and each value
    // has to be put right by itself.
    Bytes q = entryOf(chunkOf(*fx), "QZ_SETTINGS");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Halyard::writeLEFloat(&q[8], nan);                   // mix
    Halyard::writeLEFloat(&q[84 + 4], nan);              // level
    Halyard::writeLEFloat(&q[84 + 24 + 4], 7.0f);        // level above 1
    Halyard::writeLEFloat(&q[84 + 48 + 16], -INFINITY);  // chain level
    Halyard::writeLEInt32(&q[32], 1000);                 // length
    // The four shuffle bytes are a little-endian quiet NaN, which reaches the parameter by another
    // entry than the mix does.
    ASSERT_TRUE(load(*fx, blobOf({{"QZ_SETTINGS", q}, {"QZ_SHUFFLE", Bytes{0, 0, 0xc0, 0x7f}}})));
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 1.0f);
    EXPECT_EQ(parameter(*fx, kShuffle)->getValue(), 0.0f);
    // A length out of range goes to the nearest limit, 1000 to 32, while a NaN takes a fixed
    // value: 1 for the mix, 0 for the shuffle.
    EXPECT_EQ(parameter(*fx, kLength)->getValue(), 32.0f);
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 0).level, 1.0f);
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 1).level, 1.0f);
    // Minus infinity becomes 1 and not the lower limit 0, so a value that is not finite is
    // replaced rather than clamped.
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 2).chainLevel, 1.0f);
    set(*fx, kSpeed, float(kSpeed1_128));
    // At 120 BPM and 44.1 kHz a 1/128 note lasts about 689 frames, so 4096 frames run through the
    // first five steps and with them the three damaged ones.
    std::vector<float> l(4096, 0.5f), r(4096, 0.5f);
    StereoBuffers io{l.data(), r.data()};
    const Halyard::TransportInfo t = playingAt(0.0);
    fx->process(io, io, &t, 4096);
    // Gains of at most 1 cannot lift the constant input of 0.5, so any larger sample would come
    // from a damaged level.
    for (float v : l) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 0.5f);
}

// Host automation leaves integer rows between their steps; the parameter
// block holds them so, and the pattern entry's rounded fields do not replace them.
TEST_F(ChopstepChunkTest, ValuesBetweenStepsComeBackAsTheHostLeftThem) {
    auto first = makeEffect();
    set(*first, kLength, 27.94f);
    set(*first, kSpeed, 12.7f);
    set(*first, kMode, 0.499f);
    set(*first, kOffset, 1.138f);
    const Bytes chunk = chunkOf(*first);
    // The pattern entry has whole numbers for the length, and the fraction is cut off: 27.94 is
    // written as 27, not 28.
    ASSERT_EQ(readLEInt32(entryOf(chunk, "QZ_SETTINGS").data() + 32), 27);

    auto second = makeEffect();
    ASSERT_TRUE(load(*second, chunk));
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ(parameter(*second, row)->getValue(), parameter(*first, row)->getValue()) << row;
    EXPECT_EQ(engineOf(*second).mode, kModeMono);
    // The parameter keeps 27.94 while the engine works with the 27 steps it makes of it. A Mode of
    // 0.499 likewise still means mono.
    EXPECT_EQ(engineOf(*second).stepCount, 27);
    EXPECT_EQ(chunkOf(*second), chunk);

    // Without a parameter block the pattern entry's fields are the settings.
    first->setPatternOnly(true);
    // Pattern-only chunks leave the parameter block out. The switch is put back at once so that it
    // does not affect a later save.
    const Bytes pattern = chunkOf(*first);
    first->setPatternOnly(false);
    auto third = makeEffect();
    ASSERT_TRUE(load(*third, pattern));
    EXPECT_EQ(parameter(*third, kLength)->getValue(), 27.0f);
    // Offset keeps its fraction even here because its own entry stores a float, unlike the length.
    EXPECT_EQ(parameter(*third, kOffset)->getValue(), 1.138f);
}

TEST_F(ChopstepChunkTest, AStoredOffsetIsNotClippedByTheLengthBefore) {
    auto source = makeEffect();
    set(*source, kOffset, 6.0f);
    const Bytes chunk = chunkOf(*source);
    auto fx = makeEffect();
    set(*fx, kLength, 2.0f);
    // Offset's maximum is half the length, so it is 1 now. If the load set Offset before Length,
    // the stored 6 would be cut to 1; with the source's length restored the limit is 8 and 6 fits.
    ASSERT_EQ(parameter(*fx, kOffset)->getMax(), 1.0f);
    ASSERT_TRUE(load(*fx, chunk));
    EXPECT_EQ(parameter(*fx, kOffset)->getValue(), 6.0f);
    EXPECT_EQ(parameter(*fx, kOffset)->getMax(), 8.0f);
    // The DSP object must have heard the final value too, not one clipped on the way.
    EXPECT_EQ(fx->getDsp()->getOffsetSteps(), 6);
}

TEST_F(ChopstepChunkTest, AChunkWithoutPatternKeepsItsParametersAndTakesTheDefaultSteps) {
    auto source = makeEffect();
    set(*source, kMix, 0.3f);
    set(*source, kDecay, 0.6f);
    const Bytes block = entryOf(chunkOf(*source), "PP_DATA");
    auto fx = makeEffect();
    // Marked steps make leftovers visible: without a pattern entry the load must replace the steps
    // instead of keeping the old ones.
    markLanes(engineOf(*fx));
    ASSERT_TRUE(load(*fx, blobOf({{"PP_DATA", block}})));
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 0.3f);
    EXPECT_EQ(parameter(*fx, kDecay)->getValue(), 0.6f);
    // The samples taken from the default pattern are steps 0 and 14, which sound, and 1 and 16,
    // which do not. Step 16 is the first after a bar of sixteen.
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 0), GateStep{});
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 1).on, 0);
    EXPECT_EQ(engineOf(*fx).getStep(kLane2, 14), GateStep{});
    EXPECT_EQ(engineOf(*fx).getStep(kLane2, 16).on, 0);

    // With a default file, its steps and none of its settings.
    auto other = makeEffect();
    set(*other, kMix, 0.9f);
    // Step 1 is off in the built-in pattern, so finding it on at level 0.2 proves that the steps
    // came from the default file.
    engineOf(*other).setStep(kLane1, 1, GateStep{1, 0.2f, 1.0f, 0, 0.2f});
    other->setPatternOnly(true);
    const Bytes pattern = chunkOf(*other);
    other->setPatternOnly(false);
    // The folder may not exist yet under the test's home, and fopen does not create it.
    std::filesystem::create_directories(std::filesystem::path(fx->defaultPresetPath()).parent_path());
    FILE* file = std::fopen(fx->defaultPresetPath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(pattern.data(), 1, pattern.size(), file);
    // Closing the file writes out what is still buffered, so it must come before the load that
    // reads it.
    std::fclose(file);
    ASSERT_TRUE(load(*fx, blobOf({{"PP_DATA", block}})));
    // The file was saved with a mix of 0.9. The chunk's own 0.3 must win, since the file gives its
    // steps alone.
    EXPECT_EQ(parameter(*fx, kMix)->getValue(), 0.3f);
    EXPECT_EQ(engineOf(*fx).getStep(kLane1, 1), (GateStep{1, 0.2f, 1.0f, 0, 0.2f}));
}

TEST_F(ChopstepChunkTest, AStereoChunkKeepsItsSecondLaneThroughTheOpenEditor) {
    auto source = makeEffect();
    set(*source, kMode, 1.0f);
    markLanes(engineOf(*source));
    const Bytes chunk = chunkOf(*source);
    auto fx = makeEffect();  // mono, its display made with it
    // The load turns a mono effect into a stereo one while it restores the steps. Lane 2 must come
    // out as stored, whatever the change of mode does to the lanes.
    ASSERT_TRUE(load(*fx, chunk));
    for (int32_t i = 0; i < kMaxSteps; ++i)
        ASSERT_EQ(engineOf(*fx).getStep(kLane2, i), engineOf(*source).getStep(kLane2, i)) << i;
}

TEST_F(ChopstepChunkTest, StoredIdsOfTheMultiEffectHostLoseTheirPrefix) {
    struct Case {
        const char* stored;
        bool dropFramework;
        const char* id;
    };
    // The prefix ends at the underscore after the pad and effect numbers, so an ID without one
    // stays whole. A framework ID becomes empty when dropFramework is set, and otherwise passes
    // unchanged.
    const Case cases[] = {
        {"Mix", false, "Mix"},
        {"#FX#kPad1FX0_Mix", false, "Mix"},
        {"_kInputGain", true, ""},
        {"_kInputGain", false, "_kInputGain"},
        {"#FX#kPad1FX0", false, "#FX#kPad1FX0"},
    };
    for (const Case& c : cases) {
        CInsertFX::CPadNameConverter converter(0, 0, c.dropFramework);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in, Offset also as its
// range widens before suspending and as its value comes back at the end; a
// preset tells what it loads as it goes, then every parameter once more.
TEST_F(ChopstepChunkTest, ListenersHearALoadOnceAfterItsSteps) {
    // Mix stands for an ordinary parameter and Offset for the one whose range moves with the
    // length. A change in these counts means that a step of the load was added, dropped or moved.
    EXPECT_EQ(qor_test::heardOfLoads([this] { return makeEffect(); }, kMix, kOffset),
              (qor_test::HeardOfLoads{{1, 3, 1, 1}, {2, 8, 2, 2}}));
}

}  // namespace
}  // namespace chopstep_test
