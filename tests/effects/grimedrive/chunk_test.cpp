// The effect chunk: round trips, stored IDs through the converter, blocks that
// lack rows in host chunks and presets, and blobs that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grimedrive_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/effect_chunks.h"

namespace grimedrive_test {
namespace {

using fuzz_support::chunkOf;

using qor_test::loadChunk;

// Drives the effect's settings through their stored form: a chunk is written or built by hand,
// read into an effect, and the parameters or a newly written chunk are compared. This helper
// builds chunks that hold just the given rows, which is how the tests get partial blocks and
// foreign IDs. The last argument of loadChunk chooses between a host chunk (false) and a preset
// (true), and the two differ in what happens to rows the chunk lacks.
std::vector<uint8_t> chunkStoring(const std::vector<std::pair<std::string, float>>& rows) {
    return qor_test::parameterChunkStoring(kGrimedriveParameters[kFuzz], rows);
}

TEST_F(GrimedriveTest, ChunkRoundTripsByteForByte) {
    auto a = makeEffect();
    set(*a, kFuzz, 123.0f);
    set(*a, kEQ2Freq, 777.0f);
    set(*a, kEQ1Gain, -6.5f);
    set(*a, kMix, 0.25f);
    const std::vector<uint8_t> chunk = chunkOf(*a);
    auto b = makeEffect();
    ASSERT_TRUE(loadChunk(*b, chunk, false));
    // Writing the chunk again and comparing bytes covers the whole stored form, while the loop
    // below names the row that differs.
    EXPECT_EQ(chunkOf(*b), chunk);
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(value(*b, i), value(*a, i)) << i;
    // The loaded values reached the DSP's targets: the blend settles at 0.25.
    runEffect(*b, Stereo(44100));
    EXPECT_FLOAT_EQ(b->dsp()->mix(), 0.25f);
    EXPECT_FLOAT_EQ(b->dsp()->fuzz(), 123.0f);
    EXPECT_EQ(b->madeEditor(), nullptr) << "a load makes no editor view";
}

TEST_F(GrimedriveTest, StoredIdsPassTheConverter) {
    struct Case {
        const char* stored;
        bool drop;
        const char* id;
    };
    // With a pad prefix, what follows the '_' is the ID; without that '_' the text stays whole.
    // The flag decides about an ID such as "_kInputGain": true turns it into an empty ID, false
    // leaves it alone.
    const Case cases[] = {{"Mix", false, "Mix"},
                          {"#FX#kPad1FX0_Mix", false, "Mix"},
                          {"#FX#kPad%iFX1_EQ2Gain", true, "EQ2Gain"},
                          {"#FX#kPad1FX0Mix", false, "#FX#kPad1FX0Mix"},
                          {"_kInputGain", true, ""},
                          {"_kInputGain", false, "_kInputGain"}};
    for (const Case& c : cases) {
        CInsertFX::CPadNameConverter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
    auto fx = makeEffect();
    ASSERT_TRUE(loadChunk(*fx, chunkStoring({{"#FX#kPad1FX0_Mix", 0.3f}, {"#FX#kPad1FX0Fuzz", 400.0f}}), false));
    EXPECT_FLOAT_EQ(value(*fx, kMix), 0.3f);
    EXPECT_EQ(value(*fx, kFuzz), 0.0f) << "an ID without '_' matches nothing";
}

TEST_F(GrimedriveTest, RowsAChunkLacksResetInHostChunksAndStayInPresets) {
    const std::vector<uint8_t> partial = chunkStoring({{"Fuzz", 250.0f}});
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        set(*fx, kEQ1Freq, 1234.0f);
        ASSERT_TRUE(loadChunk(*fx, partial, preset));
        EXPECT_EQ(value(*fx, kFuzz), 250.0f) << preset;
        // 1234 was set before the load and the chunk has no such row: a preset keeps it, a host
        // chunk puts back the default of 500.
        EXPECT_EQ(value(*fx, kEQ1Freq), preset ? 1234.0f : 500.0f) << preset;
    }
}

TEST_F(GrimedriveTest, BlobsThatAreNoSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kFuzz, 77.0f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() - 5);
    // Here the container is well formed and just the contents are wrong: junk has a parameter
    // entry of 16 zero bytes, bare has no parameter entry.
    const qor_test::Bytes junk = qor_test::blobOf({{kParameterEntry, qor_test::Bytes(16, 0)}});
    const qor_test::Bytes bare = qor_test::blobOf({{"OTHER", {1, 0, 0, 0}}});
    const std::vector<uint8_t> cases[] = {{}, {0x49, 0x44}, std::vector<uint8_t>(300, 0xAB), cut, junk, bare};
    for (const auto& blob : cases) {
        // The empty case is passed as a null pointer with length 0.
        EXPECT_FALSE(fx->readChunk(blob.empty() ? nullptr : blob.data(), int32_t(blob.size()))) << blob.size();
        EXPECT_EQ(chunkOf(*fx), before) << blob.size();
    }
    EXPECT_EQ(fx->madeEditor(), nullptr) << "a refused blob makes no editor";
}

}  // namespace
}  // namespace grimedrive_test
