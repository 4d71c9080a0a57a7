// The effect chunk: round trips, Send Mode in host chunks and presets, blocks
// that lack rows, stored IDs with prefixes, and blobs that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hallspace_fixture.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterChunk.h"
#include "tests/fuzz/fuzz_support.h"

namespace hallspace_test {
namespace {

using namespace Hallspace;
using fuzz_support::chunkOf;

// The bytes are copied into the vector, so the result outlives a store that goes out of scope on
// return, as the one in chunkWithout does.
std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// A chunk of the effect's rows but `skipped`, at their defaults but Decay, with a
// Send Mode entry unless it is below 0.
std::vector<uint8_t> chunkWithout(std::initializer_list<int32_t> skipped, float decay, int32_t sendMode) {
    // A manager of its own, without an effect, lets a block be written that really lacks rows. An
    // effect's own chunk could not stand in for one saved with fewer parameters.
    Halyard::CPropertyManager manager;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (std::find(skipped.begin(), skipped.end(), i) == skipped.end())
            manager.addParameter(kHallspaceParameters[i]);
    manager.getParameter(kDecay)->setValue(decay);
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveChunk(&block);
    CSettingStore store;
    store.addData(Halyard::kParameterChunkEntry, block, length);
    // 0 and 1 are both written; only a negative value leaves the entry out. The tests depend on
    // the difference between a stored "off" and nothing stored.
    if (sendMode >= 0) store.addInt(kSendModeEntry, sendMode);
    return blobOf(store);
}

// The begin and end calls around readChunk are what make the same bytes count as a preset. The
// result is held until after endPresetLoad, so a refused blob does not leave the effect in preset
// loading.
bool load(CFXHallspace& fx, const std::vector<uint8_t>& blob, bool preset) {
    if (preset) fx.beginPresetLoad();
    const bool taken = fx.readChunk(blob.data(), int32_t(blob.size()));
    if (preset) fx.endPresetLoad();
    return taken;
}

// Saving the second effect must give the same bytes as the first, which also covers rows that are
// not checked one by one below.
TEST_F(HallspaceTest, ChunkRoundTripsByteForByte) {
    auto a = makeEffect();
    set(*a, kDecay, 7.25f);
    set(*a, kPreDelaySync, 1.0f);
    set(*a, kModType, 0.0f);
    set(*a, kWetGain, -2.0f);
    a->getSendModeProperty()->setValue(1.0f);
    const std::vector<uint8_t> chunk = chunkOf(*a);
    auto b = makeEffect();
    ASSERT_TRUE(load(*b, chunk, false));
    EXPECT_EQ(chunkOf(*b), chunk);
    EXPECT_TRUE(b->isSendModeOn());
    EXPECT_EQ(value(*b, kDecay), 7.25f);
    // Mix was never set here: Send Mode holds it at 1.
    EXPECT_EQ(value(*b, kMix), 1.0f);
    EXPECT_EQ(value(*b, kPreDelaySynced), value(*a, kPreDelaySynced));
}

// The same bytes are loaded both ways, so the difference can only come from the preset bracket. A
// preset that carries the entry still leaves a fresh effect with Send Mode off.
TEST_F(HallspaceTest, SendModeComesWithHostChunksOnly) {
    const std::vector<uint8_t> on = chunkWithout({}, 3.5f, 1);
    auto host = makeEffect();
    ASSERT_TRUE(load(*host, on, false));
    EXPECT_TRUE(host->isSendModeOn());
    auto preset = makeEffect();
    ASSERT_TRUE(load(*preset, on, true));
    EXPECT_FALSE(preset->isSendModeOn());
    // Without the entry a host chunk leaves Send Mode as it is.
    ASSERT_TRUE(load(*host, chunkWithout({}, 3.5f, -1), false));
    EXPECT_TRUE(host->isSendModeOn());
}

// A host chunk that switches Send Mode off keeps its own Mix, which is also
// what Send Mode gives back after, exactly.
TEST_F(HallspaceTest, AChunkLoadedInSendModeKeepsItsMix) {
    auto source = makeEffect();
    set(*source, kMix, 0.35f);
    const std::vector<uint8_t> chunk = chunkOf(*source);
    auto fx = makeEffect();
    set(*fx, kMix, 0.2f);
    // Switching Send Mode on puts Mix at 1 and sets 0.2 aside. The chunk then switches it off, and
    // the 0.2 given back must not overwrite the 0.35 just loaded.
    fx->getSendModeProperty()->setValue(1.0f);
    ASSERT_EQ(value(*fx, kMix), 1.0f);
    ASSERT_TRUE(load(*fx, chunk, false));
    EXPECT_FALSE(fx->isSendModeOn());
    EXPECT_EQ(value(*fx, kMix), 0.35f);
    EXPECT_EQ(chunkOf(*fx), chunk);
    // One more turn on and off shows that the value set aside is now the chunk's 0.35 and no
    // longer the earlier 0.2.
    fx->getSendModeProperty()->setValue(1.0f);
    fx->getSendModeProperty()->setValue(0.0f);
    EXPECT_EQ(value(*fx, kMix), 0.35f);
    EXPECT_EQ(chunkOf(*fx), chunk);
}

// Wet Gain and Mod Type are moved off their defaults before a block without them is loaded. They
// return to 0 and 1 instead of keeping 4 and 0, for host chunks and presets alike, so the result
// does not depend on what the effect held before.
TEST_F(HallspaceTest, RowsTheBlockLacksKeepTheirDefaultsOrValues) {
    const std::vector<uint8_t> older = chunkWithout({kWetGain, kModType}, 9.0f, -1);
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        set(*fx, kWetGain, 4.0f);
        set(*fx, kModType, 0.0f);
        set(*fx, kSize, 0.2f);
        ASSERT_TRUE(load(*fx, older, preset));
        EXPECT_EQ(value(*fx, kWetGain), 0.0f) << preset;
        EXPECT_EQ(value(*fx, kModType), 1.0f) << preset;
        EXPECT_EQ(value(*fx, kDecay), 9.0f) << preset;
        EXPECT_EQ(value(*fx, kSize), 0.9f) << preset;  // stored at its default
    }
}

// A refused blob must change nothing, not even in part. The whole chunk is compared after each
// one, since a load that stopped halfway could leave a single row moved.
TEST_F(HallspaceTest, BlobsThatAreNoSettingsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kDecay, 12.0f);
    fx->getSendModeProperty()->setValue(1.0f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    std::vector<uint8_t> damaged = chunkWithout({}, 2.0f, 0);
    // Decay 2 and Send Mode 0 both differ from the effect's state, so anything applied from this
    // shortened blob before it was refused would be noticed.
    damaged.resize(damaged.size() - 7);
    CSettingStore store;
    const uint8_t junk[16] = {1, 2, 3};
    // The store itself is well formed here and only its parameter entry is junk, so the refusal
    // has to come from the block inside.
    store.addData(Halyard::kParameterChunkEntry, junk, 16);
    CSettingStore sendModeOnly;
    // An entry for Send Mode without a parameter block is no settings chunk; if it were applied
    // first, Send Mode would end up off.
    sendModeOnly.addInt(kSendModeEntry, 0);
    const std::vector<uint8_t> cases[] = {{},      {0x49, 0x44},  std::vector<uint8_t>(300, 0xAB),
                                          damaged, blobOf(store), blobOf(sendModeOnly)};
    for (const auto& blob : cases) {
        EXPECT_FALSE(fx->readChunk(blob.empty() ? nullptr : blob.data(), int32_t(blob.size()))) << blob.size();
        EXPECT_EQ(chunkOf(*fx), before) << blob.size();
    }
    EXPECT_TRUE(fx->isSendModeOn());
}

// A stored ID may carry a pad and slot prefix, with a number or with a literal %i, and what
// follows it is the ID. The flag decides names like _kInputGain: with it they become empty,
// without it they stay whole.
TEST(HallspaceConverter, StoredIds) {
    struct Case {
        const char* stored;
        bool drop;
        const char* id;
    };
    const Case cases[] = {{"Decay", false, "Decay"},
                          {"#FX#kPad3FX2_Decay", false, "Decay"},
                          {"#FX#kPad%iFX1_Mix", true, "Mix"},
                          {"_kInputGain", true, ""},
                          {"_kInputGain", false, "_kInputGain"}};
    for (const Case& c : cases) {
        CInsertFX::CPadNameConverter converter(c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
}

}  // namespace
}  // namespace hallspace_test
