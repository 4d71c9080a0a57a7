// The effect chunk: "DECLICK" beside "PP_DATA", byte-identical round trips,
// chunks without De-Click or without a parameter as host chunks and as
// presets, the shapes reset by every load, pad IDs, and blobs that change
// nothing.
#include <string>
#include <utility>
#include <vector>

#include "effects/hushdoor/CFXHushdoorEditor.h"
#include "halyard/CPropertyManager.h"
#include "hushdoor_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/settings_blobs.h"

namespace hushdoor_test {
namespace {

using namespace Hushdoor;
using fuzz_support::chunkOf;
using qor_test::blobOf;
using qor_test::Bytes;
using qor_test::entryOf;

// Copies the integer as it lies in memory, so the expected entry has the byte order of the machine
// running the test.
Bytes intBytes(int32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    return Bytes(p, p + sizeof v);
}

// A parameter block storing only these IDs and plain values.
Bytes blockOf(const std::vector<std::pair<std::string, float>>& records) {
    // A real property manager writes the block, so the tests can leave out parameters and still
    // have a block in the true format.
    Halyard::CPropertyManager manager;
    int32_t code = 0;
    for (const auto& [id, value] : records) {
        const Halyard::ParameterDescriptor row{id, id, id, -1000, 1000, 0, 0, true, 0, 1, code++};
        manager.addParameter(row)->setValue(value);
    }
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveChunk(&block);
    // Copies the bytes while the manager still exists; the pointer from saveChunk is not used
    // after this function returns.
    return Bytes(block, block + length);
}

class HushdoorChunk : public HushdoorEffectTest {
protected:
    // Every row off its default, De-Click off.
    static void moveEverything(CFXHushdoor& fx) {
        // One value for each row, in row order. The host and preset test relies on Threshold 0.2,
        // Hold 90 and Sidechain 1 from this table.
        const float moved[kParameterCount] = {0.2f, 0.4f, 12.0f, 90.0f, 140.0f, 1.0f, 0.5f, -0.5f};
        for (int32_t i = 0; i < kParameterCount; ++i) set(fx, i, moved[i]);
        fx.setDeClick(false);
    }
    // Loads the chunk as a host does or, with preset set, between the begin and end calls of a
    // preset load. The end call also follows a refused chunk, so the effect does not stay in
    // preset mode.
    static bool load(CFXHushdoor& fx, const Bytes& chunk, bool preset) {
        if (preset) fx.beginPresetLoad();
        const bool taken = fx.readChunk(chunk.data(), int32_t(chunk.size()));
        if (preset) fx.endPresetLoad();
        return taken;
    }
};

TEST_F(HushdoorChunk, ChunksHoldDeClickAndTheParametersAndRoundTripByteForByte) {
    auto fx = makeEffect();
    const Bytes fresh = chunkOf(*fx);
    EXPECT_EQ(entryOf(fresh, "DECLICK"), intBytes(1));
    EXPECT_FALSE(entryOf(fresh, "PP_DATA").empty());
    moveEverything(*fx);
    const Bytes moved = chunkOf(*fx);
    EXPECT_EQ(entryOf(moved, "DECLICK"), intBytes(0));

    auto second = makeEffect();
    ASSERT_TRUE(second->readChunk(moved.data(), int32_t(moved.size())));
    // Saving the loaded state again must give the same bytes, which also covers entry order and
    // anything in the chunk that the value checks below do not read.
    EXPECT_EQ(chunkOf(*second), moved);
    EXPECT_FALSE(second->getDeClick());
    for (int32_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(value(*second, i), value(*fx, i)) << i;
    EXPECT_EQ(second->editor(), nullptr) << "a chunk load makes no editor view";
}

// Anything but exactly 1 reads as off, and so does a missing entry, for host chunks and presets
// alike.
TEST_F(HushdoorChunk, DeClickIsOnOnlyWhenTheEntryReadsOne) {
    struct Case {
        const char* what;
        Bytes chunk;
        bool deClick;
    };
    const Bytes block = blockOf({{"Mix", 0.5f}});
    const Case cases[] = {
        {"no entry", blobOf({{"PP_DATA", block}}), false},
        {"entry 1", blobOf({{"DECLICK", intBytes(1)}, {"PP_DATA", block}}), true},
        {"entry 0", blobOf({{"DECLICK", intBytes(0)}, {"PP_DATA", block}}), false},
        {"entry 2", blobOf({{"DECLICK", intBytes(2)}, {"PP_DATA", block}}), false},
    };
    for (bool preset : {false, true}) {
        for (const Case& c : cases) {
            auto fx = makeEffect();
            // Starts from the opposite state, so a load that leaves the switch alone fails.
            fx->setDeClick(!c.deClick);
            ASSERT_TRUE(load(*fx, c.chunk, preset)) << c.what;
            EXPECT_EQ(fx->getDeClick(), c.deClick) << c.what << " preset " << preset;
            // The ramps follow at once: Attack 0 opens in 4 samples with De-Click, else in 1.
            EXPECT_EQ(fx->engine()->getAttackStep(), c.deClick ? 0.125f : 0.5f) << c.what;
        }
    }
}

TEST_F(HushdoorChunk, AHostChunkResetsWhatItLacksAPresetKeepsItAndBothStraightenTheShapes) {
    // The block stores Mix alone, so every other parameter is one the chunk lacks.
    const Bytes chunk = blobOf({{"DECLICK", intBytes(1)}, {"PP_DATA", blockOf({{"#FX#kPad1FX0_Mix", 0.75f}})}});
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        moveEverything(*fx);
        ASSERT_TRUE(load(*fx, chunk, preset));
        EXPECT_EQ(value(*fx, kMix), 0.75f) << "the pad ID names Mix";
        EXPECT_EQ(value(*fx, kAttackShape), 0.0f) << preset;
        EXPECT_EQ(value(*fx, kReleaseShape), 0.0f) << preset;
        // 90 comes from moveEverything and survives a preset; 32 is the default that a host chunk
        // restores.
        EXPECT_EQ(value(*fx, kHold), preset ? 90.0f : 32.0f) << preset;
        EXPECT_EQ(value(*fx, kThreshold), preset ? 0.2f : kThresholdFloor) << preset;
        EXPECT_EQ(value(*fx, kSidechain), preset ? 1.0f : 0.0f) << preset;
    }
}

TEST_F(HushdoorChunk, BlobsThatHoldNoSettingsChangeNothing) {
    // Taken from an effect at its defaults, while the targets below have every row moved. If half
    // of it were applied, the state would visibly change.
    const Bytes good = [] {
        auto source = makeEffect();
        return chunkOf(*source);
    }();
    Bytes damagedBlock = blockOf({{"Mix", 0.5f}});
    damagedBlock.resize(damagedBlock.size() / 2);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The last case pairs a valid De-Click entry of 1 with a broken block, on an effect whose
    // De-Click is off. Applying the entry before the block has been checked would show up as a
    // changed chunk.
    const Case cases[] = {
        {"empty", {}},
        {"not a store", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'o', 'r', 'e'}},
        {"cut store", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"damaged parameter block", blobOf({{"DECLICK", intBytes(1)}, {"PP_DATA", damagedBlock}})},
    };
    for (bool preset : {false, true}) {
        for (const Case& c : cases) {
            auto fx = makeEffect();
            moveEverything(*fx);
            const Bytes before = chunkOf(*fx);
            EXPECT_FALSE(load(*fx, c.bytes, preset)) << c.what;
            EXPECT_EQ(chunkOf(*fx), before) << c.what;
            EXPECT_EQ(fx->editor(), nullptr) << c.what;
        }
    }
    auto fx = makeEffect();
    // A null pointer with a size above zero must be refused without reading the 40 bytes it
    // claims.
    EXPECT_FALSE(fx->setChunk(nullptr, 40));
}

}  // namespace
}  // namespace hushdoor_test
