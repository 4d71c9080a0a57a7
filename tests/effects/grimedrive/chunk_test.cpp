// The effect chunk: round trips, stored IDs through the converter, blocks that
// lack rows in host chunks and presets, and blobs that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grimedrive_fixture.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "tests/fuzz/fuzz_support.h"

namespace grimedrive_test {
namespace {

using fuzz_support::chunkOf;

std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// A chunk whose block stores the rows under the given IDs with the given values.
std::vector<uint8_t> chunkStoring(const std::vector<std::pair<std::string, float>>& rows) {
    Halyard::CPropertyManager manager;
    for (const auto& [id, v] : rows) {
        Halyard::ParameterDescriptor d = kGrimedriveParameters[kFuzz];
        d.id = id;
        d.minimum = -100.0f;
        d.maximum = 20000.0f;
        manager.addParameter(d)->setValue(v);
    }
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveChunk(&block);
    CSettingStore store;
    store.addData(kParameterEntry, block, length);
    return blobOf(store);
}

bool load(CFXGrimedrive& fx, const std::vector<uint8_t>& blob, bool preset) {
    if (preset) fx.beginPresetLoad();
    const bool taken = fx.readChunk(blob.data(), int32_t(blob.size()));
    if (preset) fx.endPresetLoad();
    return taken;
}

TEST_F(GrimedriveTest, ChunkRoundTripsByteForByte) {
    auto a = makeEffect();
    set(*a, kFuzz, 123.0f);
    set(*a, kEQ2Freq, 777.0f);
    set(*a, kEQ1Gain, -6.5f);
    set(*a, kMix, 0.25f);
    const std::vector<uint8_t> chunk = chunkOf(*a);
    auto b = makeEffect();
    ASSERT_TRUE(load(*b, chunk, false));
    EXPECT_EQ(chunkOf(*b), chunk);
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(value(*b, i), value(*a, i)) << i;
    // The loaded values reached the DSP's targets: the blend settles at 0.25.
    runEffect(*b, Stereo(44100));
    EXPECT_FLOAT_EQ(b->dsp()->mix(), 0.25f);
    EXPECT_FLOAT_EQ(b->dsp()->fuzz(), 123.0f);
    EXPECT_NE(b->editor(), nullptr) << "a load makes the editor it marks";
}

TEST_F(GrimedriveTest, StoredIdsPassTheConverter) {
    struct Case {
        const char* stored;
        bool drop;
        const char* id;
    };
    const Case cases[] = {{"Mix", false, "Mix"},
                          {"#FX#kPad1FX0_Mix", false, "Mix"},
                          {"#FX#kPad%iFX1_EQ2Gain", true, "EQ2Gain"},
                          {"#FX#kPad1FX0Mix", false, "#FX#kPad1FX0Mix"},
                          {"_kInputGain", true, ""},
                          {"_kInputGain", false, "_kInputGain"}};
    for (const Case& c : cases) {
        CGrimedriveConverter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
    auto fx = makeEffect();
    ASSERT_TRUE(load(*fx, chunkStoring({{"#FX#kPad1FX0_Mix", 0.3f}, {"#FX#kPad1FX0Fuzz", 400.0f}}), false));
    EXPECT_FLOAT_EQ(value(*fx, kMix), 0.3f);
    EXPECT_EQ(value(*fx, kFuzz), 0.0f) << "an ID without '_' matches nothing";
}

TEST_F(GrimedriveTest, RowsAChunkLacksResetInHostChunksAndStayInPresets) {
    const std::vector<uint8_t> partial = chunkStoring({{"Fuzz", 250.0f}});
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        set(*fx, kEQ1Freq, 1234.0f);
        ASSERT_TRUE(load(*fx, partial, preset));
        EXPECT_EQ(value(*fx, kFuzz), 250.0f) << preset;
        EXPECT_EQ(value(*fx, kEQ1Freq), preset ? 1234.0f : 500.0f) << preset;
    }
    // No block at all: a host chunk resets, a preset keeps.
    CSettingStore store;
    store.addInt("OTHER", 1);
    const std::vector<uint8_t> bare = blobOf(store);
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        set(*fx, kMix, 0.5f);
        ASSERT_TRUE(load(*fx, bare, preset));
        EXPECT_EQ(value(*fx, kMix), preset ? 0.5f : 1.0f) << preset;
    }
}

TEST_F(GrimedriveTest, BlobsThatAreNoSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kFuzz, 77.0f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() - 5);
    CSettingStore store;
    const uint8_t junk[16] = {1, 2, 3};
    store.addData(kParameterEntry, junk, 16);
    const std::vector<uint8_t> cases[] = {{}, {0x49, 0x44}, std::vector<uint8_t>(300, 0xAB), cut, blobOf(store)};
    for (const auto& blob : cases) {
        EXPECT_FALSE(fx->readChunk(blob.empty() ? nullptr : blob.data(), int32_t(blob.size()))) << blob.size();
        EXPECT_EQ(chunkOf(*fx), before) << blob.size();
    }
    EXPECT_EQ(fx->editor(), nullptr) << "a refused blob makes no editor";
}

}  // namespace
}  // namespace grimedrive_test
