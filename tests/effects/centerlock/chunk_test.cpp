// The effect chunk: round trips, stored IDs through the converter, blocks that
// lack rows in host chunks and presets, the reset a load brings, and blobs
// that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "centerlock_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/effect_chunks.h"

namespace centerlock_test {
namespace {

using fuzz_support::chunkOf;

using qor_test::loadChunk;

// Takes the stored IDs as free text rather than row indices, so a test can write prefixed IDs or
// ones that match no row. Rows not listed are simply absent from the chunk.
std::vector<uint8_t> chunkStoring(const std::vector<std::pair<std::string, float>>& rows) {
    return qor_test::parameterChunkStoring(kCenterlockParameters[kSplitFreq], rows);
}

TEST_F(CenterlockTest, ChunkRoundTripsByteForByteAndTheSplitJumps) {
    auto a = makeEffect();
    set(*a, kSplitFreq, 640.0f);
    set(*a, kSlope, 2.0f);
    set(*a, kListenMono, 1.0f);
    set(*a, kStereoLevel, 1.25f);
    set(*a, kMix, 0.5f);
    const std::vector<uint8_t> chunk = chunkOf(*a);
    auto b = makeEffect();
    ASSERT_TRUE(loadChunk(*b, chunk, false));
    EXPECT_EQ(chunkOf(*b), chunk);
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(value(*b, i), value(*a, i)) << i;
    // The load resets: the next block starts at the loaded values without a glide.
    applyPosted(*b);
    // The left crossover's running frequency must equal the target exactly. A glide from the fresh
    // effect's split towards 640 Hz would leave the two apart.
    EXPECT_EQ(b->dsp().pair().left.frequency, double(b->dsp().splitFrequency()));
    EXPECT_FLOAT_EQ(b->dsp().splitFrequency(), 640.0f);
    // The slope is stored as a step, not an order: step 2 gives order 4.
    EXPECT_EQ(b->dsp().pair().left.order, 4);
    EXPECT_EQ(b->dsp().level(), 1.25f);
    EXPECT_EQ(b->dsp().mix(), 0.5f);
    EXPECT_TRUE(b->dsp().isListeningMono());
    EXPECT_EQ(b->madeEditor(), nullptr) << "a load makes no editor view";
}

TEST_F(CenterlockTest, StoredIdsLoseTwelveCharactersAfterAHash) {
    struct Case {
        const char* stored;
        bool drop;
        const char* id;
    };
    // "#FX#kPad1FX0" is twelve characters, the hash included. The "%i" form has thirteen before
    // "Mix", where a flat cut of twelve would leave "0Mix". An ID shorter than the prefix becomes
    // empty, and a leading underscore matters only when the drop flag is set.
    const Case cases[] = {{"SplitFreq", false, "SplitFreq"},
                          {"#FX#kPad1FX0SplitFreq", false, "SplitFreq"},
                          {"#FX#kPad1FX0_SplitFreq", false, "_SplitFreq"},
                          {"#FX#kPad%iFX0Mix", true, "Mix"},
                          {"#short", false, ""},
                          {"_kOutputGain", true, ""},
                          {"_kOutputGain", false, "_kOutputGain"}};
    for (const Case& c : cases) {
        CInsertFX::CPadPrefixConverter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
    auto fx = makeEffect();
    ASSERT_TRUE(loadChunk(*fx, chunkStoring({{"#FX#kPad1FX0SplitFreq", 333.0f}}), false));
    EXPECT_EQ(value(*fx, kSplitFreq), 333.0f);
    // Here the underscore survives the cut, unlike with Blurwarp's CPadNameConverter, so the ID
    // finds no row. The 333 from the load before shows that neither 444 nor a reset got through.
    EXPECT_FALSE(loadChunk(*fx, chunkStoring({{"#FX#kPad1FX0_SplitFreq", 444.0f}}), false));
    EXPECT_EQ(value(*fx, kSplitFreq), 333.0f) << "\"_SplitFreq\" matches nothing: refused, nothing reset";
}

TEST_F(CenterlockTest, RowsAChunkLacksResetInHostChunksAndStayInPresets) {
    const std::vector<uint8_t> partial = chunkStoring({{"SplitFreq", 90.0f}});
    // A fresh effect for each pass, since the first load changes the values the second would start
    // from. The chunk stores only the split: as a host chunk it sends the stereo level from 0.3
    // back to 1.0, as a preset it leaves 0.3 alone.
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        set(*fx, kStereoLevel, 0.3f);
        ASSERT_TRUE(loadChunk(*fx, partial, preset));
        EXPECT_EQ(value(*fx, kSplitFreq), 90.0f) << preset;
        EXPECT_EQ(value(*fx, kStereoLevel), preset ? 0.3f : 1.0f) << preset;
    }
}

TEST_F(CenterlockTest, BlobsThatAreNoSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kSplitFreq, 123.0f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    // This blob does carry a parameter entry, but one of 20 zero bytes, so the refusal has to come
    // from the entry's content.
    const qor_test::Bytes junk = qor_test::blobOf({{kParameterEntry, qor_test::Bytes(20, 0)}});
    const std::vector<uint8_t> cases[] = {{}, {0x49}, std::vector<uint8_t>(64, 0xAB), cut, junk};
    for (const auto& blob : cases) {
        // The empty case passes null explicitly, because data() on an empty vector may or may not
        // be null.
        EXPECT_FALSE(fx->readChunk(blob.empty() ? nullptr : blob.data(), int32_t(blob.size()))) << blob.size();
        // Checked after every blob on the same effect, so a partly applied load shows up at the
        // blob that caused it.
        EXPECT_EQ(chunkOf(*fx), before) << blob.size();
    }
    EXPECT_EQ(fx->madeEditor(), nullptr);
}

}  // namespace
}  // namespace centerlock_test
