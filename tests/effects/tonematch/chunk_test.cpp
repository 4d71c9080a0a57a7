// The state chunk: its keys, byte-identical round trips, fallbacks for missing
// entries, refused blobs and preset loads under a locked current fingerprint.
#include "tonematch_fixture.h"
#include "tests/support/effect_chunks.h"

namespace tonematch_test {
namespace {

using namespace Tonematch;

// Compared whole with the names read back from a chunk, so an added, missing or moved entry fails
// the test.
const std::vector<std::string> kKeys = {
    "PP_DATA",         "CURRENT_FINGERPRINT", "TARGET_FINGERPRINT", "DELTA_FINGERPRINT", "CURRENT_HAS_DATA",
    "TARGET_HAS_DATA", "FINGERPRINT_FILE",    "AUTOGAIN",           "LOCK_CURRENT",      "DISPLAY_BUTTON_STATES"};

// A chunk of the default parameter block and the given entries.
Bytes chunkWith(const std::vector<std::pair<std::string, int32_t>>& ints, const FingerprintRecord* current = nullptr) {
    CSettingStore store;
    // The block goes into each chunk built here because readChunk refuses a chunk without PP_DATA,
    // and the fallbacks would then never be reached.
    const Bytes block = defaultBlock();
    store.addData("PP_DATA", block.data(), int32_t(block.size()));
    // A null current leaves the entry out altogether, which is how the tests get a chunk with no
    // fingerprint.
    if (current) {
        const Bytes blob = blobOf(*current);
        store.addData("CURRENT_FINGERPRINT", blob.data(), int32_t(blob.size()));
    }
    for (const auto& [key, value] : ints) store.addInt(key.c_str(), value);
    return serialized(store);
}

// The state is moved off its defaults before writing, so that an entry the reader ignores shows up
// as a difference. Comparing the rewritten bytes covers the entries as a whole; the checks after
// it name the value that was lost.
TEST_F(TonematchTest, ChunkKeysComeInOrderAndRoundTripByteForByte) {
    auto fx = makeEffect();
    record(*fx, noise(30000, 2));
    fx->loadTargetFingerprint(writeFingerprint("t.Fingerprint", -8.0f).c_str());
    set(*fx, kFingerprintMix, 0.75f);
    set(*fx, kNumBands, 4.0f);
    fx->setAutoGain(false);
    fx->setLockCurrent(true);
    const Bytes written = chunkOf(*fx);
    EXPECT_EQ(entryNames(written), kKeys) << "without an editor, the buttons an editor opens with";
    CSettingStore parsed;
    ASSERT_TRUE(parsed.parse(written.data(), int32_t(written.size())));
    // One bit per button: 1 + 2 + 4 = 7.
    EXPECT_EQ(parsed.getInt("DISPLAY_BUTTON_STATES"), 7) << "all three display buttons on";
    fx->createEditor();
    EXPECT_EQ(chunkOf(*fx), written) << "the editor's are the same";

    auto fresh = makeEffect();
    ASSERT_TRUE(fresh->readChunk(written.data(), int32_t(written.size())));
    EXPECT_EQ(chunkOf(*fresh), written);
    EXPECT_TRUE(fresh->currentHasData());
    EXPECT_TRUE(fresh->targetHasData());
    EXPECT_FALSE(fresh->isAutoGainEnabled());
    EXPECT_TRUE(fresh->isCurrentLocked());
    EXPECT_STREQ(fresh->getFingerprintLabel(), fx->getFingerprintLabel());
    EXPECT_EQ(fresh->getFingerprintMix(), 0.75f);
    // The parameter is a choice and not a count: the value 4 set above stands for 32 bands.
    EXPECT_EQ(fresh->getBandCount(), 32);
    for (int k = 0; k < kFFTSize; ++k) {
        ASSERT_EQ(fresh->currentRecord().magnitudes[k], fx->currentRecord().magnitudes[k]) << k;
        ASSERT_EQ(fresh->currentRecord().bandCurve[k], fx->currentRecord().bandCurve[k]) << k;
        ASSERT_EQ(fresh->targetRecord().bandCurve[k], fx->targetRecord().bandCurve[k]) << k;
    }
    for (int k = 0; k < kBinCount; ++k)
        ASSERT_EQ(fresh->deltaRecord().bandCurve[k], fx->deltaRecord().bandCurve[k]) << k;
    // AUTOGAIN carries only the switch, so the gain's value is compared on its own, even with the
    // switch off.
    EXPECT_EQ(fresh->getAutomaticGain(), fx->getAutomaticGain());
}

// A has-data flag can't make up for a missing fingerprint, while a fingerprint without the flag
// counts as data. An explicit 0 wins over a fingerprint, whose levels are loaded all the same.
// LOCK_CURRENT 2 reads as unlocked.
TEST_F(TonematchTest, MissingEntriesFallBack) {
    auto silent = makeRecord(-4.0f);
    struct Case {
        const char* what;
        Bytes chunk;
        bool currentData, autoGain, locked;
        float currentLevel;
    } cases[] = {
        {"nothing but an int", chunkWith({{"SOMETHING", 1}}), false, false, false, kSilence},
        {"has-data without a fingerprint", chunkWith({{"CURRENT_HAS_DATA", 1}, {"AUTOGAIN", 1}}), false, true, false,
         kSilence},
        {"fingerprint without has-data", chunkWith({{"LOCK_CURRENT", 1}}, silent.get()), true, false, true, -4.0f},
        {"fingerprint, has-data 0", chunkWith({{"CURRENT_HAS_DATA", 0}, {"LOCK_CURRENT", 2}}, silent.get()), false,
         false, false, -4.0f},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect();
        // A flat current and a target are put in first, so anything the chunk fails to replace
        // shows: a current left over would read 0 dB at bin 300 instead of kSilence or -4.
        fx->restoreFlatFingerprint();
        fx->loadTargetFingerprint(writeFingerprint("t.Fingerprint", -8.0f).c_str());
        ASSERT_TRUE(fx->readChunk(c.chunk.data(), int32_t(c.chunk.size()))) << c.what;
        EXPECT_EQ(fx->currentHasData(), c.currentData) << c.what;
        EXPECT_FALSE(fx->targetHasData()) << c.what;
        EXPECT_EQ(fx->isAutoGainEnabled(), c.autoGain) << c.what;
        EXPECT_EQ(fx->isCurrentLocked(), c.locked) << c.what;
        EXPECT_STREQ(fx->getFingerprintLabel(), "no fingerprint") << c.what;
        EXPECT_EQ(fx->targetRecord().magnitudes[300], kSilence) << c.what;
        EXPECT_EQ(fx->currentRecord().magnitudes[300], c.currentLevel) << c.what;
        // Without data on both sides nothing is matched.
        EXPECT_EQ(fx->deltaRecord().bandCurve[300], 0.0f) << c.what;
        EXPECT_EQ(fx->getAutomaticGain(), 0.0f) << c.what;
    }
}

// A refused chunk must leave the whole state alone, so the reader has to check the store and its
// parameter block before it applies any entry. The recording and the boost range give it something
// to lose.
TEST_F(TonematchTest, BlobsThatDoNotParseChangeNothing) {
    auto fx = makeEffect();
    record(*fx, noise(30000, 4));
    set(*fx, kBoostRange, 50.0f);
    const Bytes before = chunkOf(*fx);
    Bytes cut = before;
    cut.resize(cut.size() / 2);
    CSettingStore damaged;
    // 11 is the length of the text without its closing zero.
    damaged.addData("PP_DATA", "not a block", 11);
    const Bytes badBlock = serialized(damaged);
    // This store is well formed and holds a known key; the missing parameter block alone gets it
    // refused.
    CSettingStore unnamed;
    unnamed.addInt("AUTOGAIN", 0);
    const Bytes noBlock = serialized(unnamed);
    const std::string text = "hello";
    struct Case {
        const char* what;
        const void* data;
        int32_t size;
    } cases[] = {
        {"cut", cut.data(), int32_t(cut.size())},
        {"damaged parameter block", badBlock.data(), int32_t(badBlock.size())},
        {"no parameter block", noBlock.data(), int32_t(noBlock.size())},
        {"text", text.data(), int32_t(text.size())},
        {"null", nullptr, 10},
        {"empty", before.data(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(fx->readChunk(c.data, c.size)) << c.what;
        // One effect goes through all the cases, so the test stops at the first change, which
        // would otherwise spoil the comparisons after it.
        ASSERT_EQ(chunkOf(*fx), before) << c.what;
    }
}

// The lock shields the current fingerprint only; the target and the parameters still come from the
// preset. The source holds recorded noise and the effect a flat current, so bin 1000 tells which
// of the two survived.
TEST_F(TonematchTest, APresetLoadUnderLockKeepsCurrentAutoGainAndLock) {
    auto source = makeEffect();
    record(*source, noise(30000, 11));
    source->loadTargetFingerprint(writeFingerprint("t.Fingerprint", -8.0f).c_str());
    set(*source, kFingerprintMix, 0.4f);
    const Bytes preset = chunkOf(*source);

    auto fx = makeEffect();
    fx->restoreFlatFingerprint();
    fx->setLockCurrent(true);
    fx->setAutoGain(false);
    // The begin and end calls make setChunk a preset load. They must enclose it, since a chunk
    // read without them replaces the automatic gain switch and the lock with its own.
    fx->beginPresetLoad();
    fx->setChunk(preset.data(), int32_t(preset.size()));
    fx->endPresetLoad();
    EXPECT_TRUE(fx->currentHasData());
    EXPECT_EQ(fx->currentRecord().magnitudes[1000], 0.0f) << "the flat current stays";
    EXPECT_FALSE(fx->isAutoGainEnabled());
    EXPECT_TRUE(fx->isCurrentLocked());
    EXPECT_TRUE(fx->targetHasData());
    EXPECT_EQ(fx->targetRecord().bandCurve[1000], -8.0f);
    EXPECT_EQ(fx->getFingerprintMix(), 0.4f);

    // Without the lock the preset's current comes in.
    fx->setLockCurrent(false);
    fx->beginPresetLoad();
    fx->setChunk(preset.data(), int32_t(preset.size()));
    fx->endPresetLoad();
    // The same preset is loaded again with only the lock changed, so the lock alone decides
    // whether the flat 0 dB gives way to the source's level.
    EXPECT_EQ(fx->currentRecord().magnitudes[1000], source->currentRecord().magnitudes[1000]);
    EXPECT_FALSE(fx->isAutoGainEnabled()) << "a preset never sets the automatic gain";
}

// What listeners hear of a load, which pins the order of its steps: a host
// chunk tells each parameter once, after the block is in; a preset tells what it
// loads as it goes, then every parameter once more.
TEST_F(TonematchTest, ListenersHearALoadOnceAfterItsSteps) {
    // The first four counts belong to the host chunk and the other four to the preset, where each
    // 2 is one call while loading and one from the final round. The lambda lets the helper make
    // its own effects, so nothing heard earlier is counted.
    EXPECT_EQ(qor_test::heardOfLoads([] { return makeEffect(); }, kFingerprintMix, kBoostRange),
              (qor_test::HeardOfLoads{{1, 1, 1, 1}, {2, 2, 2, 2}}));
}

}  // namespace
}  // namespace tonematch_test
