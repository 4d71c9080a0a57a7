// The effect's chunk: one entry, byte-identical round trips, old prefixed IDs,
// and blobs that change nothing.
#include "blurwarp_fixture.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"

namespace blurwarp_test {
namespace {

using namespace Blurwarp;

// Saves effects to chunks, loads them back and compares both parameter values and raw bytes.
// chunkOf copies the chunk into a vector, so a later getChunk cannot change what a test compares
// with. Other blobs are built through CSettingStore, whose PP_DATA entry carries the parameter
// block. Comparing whole chunks before and after a load shows changes in any stored row, not just
// in the rows a test names.
std::vector<uint8_t> chunkOf(CFXBlurwarp& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

TEST_F(BlurwarpTest, ChunkHoldsTheParameterBlockAndRoundTripsByteForByte) {
    auto fx = makeEffect();
    set(*fx, kEQ1Gain, 7.5f);
    set(*fx, kSplitFrequency, 1234);
    set(*fx, kUpperTranspose, -5);
    const std::vector<uint8_t> written = chunkOf(*fx);
    CSettingStore store;
    ASSERT_TRUE(store.parse(written.data(), int32_t(written.size())));
    // PP_DATA must be the only entry, so anything added to the chunk fails here.
    EXPECT_EQ(store.getEntryCount(), 1);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));

    auto fresh = makeEffect();
    ASSERT_TRUE(fresh->readChunk(written.data(), int32_t(written.size())));
    EXPECT_EQ(value(*fresh, kEQ1Gain), 7.5f);
    EXPECT_EQ(value(*fresh, kSplitFrequency), 1234.0f);
    EXPECT_EQ(value(*fresh, kUpperTranspose), -5.0f);
    // Saving what was just loaded must give the same bytes, which also covers the rows left at
    // their defaults.
    EXPECT_EQ(chunkOf(*fresh), written);
    EXPECT_EQ(fresh->madeEditor(), nullptr) << "a loaded chunk makes no editor view";

    // Each band's solo comes back, though the other row, off, is loaded after it.
    for (int solo : {kLowerSolo, kUpperSolo}) {
        auto soloed = makeEffect();
        set(*soloed, solo, 1);
        const std::vector<uint8_t> withSolo = chunkOf(*soloed);
        auto again = makeEffect();
        ASSERT_TRUE(again->readChunk(withSolo.data(), int32_t(withSolo.size())));
        EXPECT_EQ(value(*again, solo), 1.0f) << solo;
        EXPECT_EQ(chunkOf(*again), withSolo) << solo;
    }
}

TEST_F(BlurwarpTest, PrefixedStoredIdLandsOnItsRow) {
    Halyard::CPropertyManager old;
    // A copy of the table row, so the changed id stays in this test while range and type remain
    // those of the real parameter.
    Halyard::ParameterDescriptor row = kBlurwarpParameters[kEQ1Gain];
    row.id = "#FX#kPad1FX0_EQ1Gain";
    old.addParameter(row)->setValue(-4.0f);
    const uint8_t* block = nullptr;
    const int32_t length = old.saveChunk(&block);
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    auto fx = makeEffect();
    // The value must reach kEQ1Gain although the stored id carries a prefix in front of EQ1Gain.
    ASSERT_TRUE(fx->readChunk(blob, size));
    EXPECT_EQ(value(*fx, kEQ1Gain), -4.0f);
}

TEST_F(BlurwarpTest, BlobsWithoutAValidParameterBlockChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kMix, 0.25f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    CSettingStore other;
    other.addInt("SOMETHING", 3);
    const uint8_t* withoutBlock = nullptr;
    int32_t withoutSize = 0;
    other.serialize(&withoutBlock, &withoutSize);
    // Copied out, so the bytes no longer depend on the buffer the store handed back.
    const std::vector<uint8_t> noBlock(withoutBlock, withoutBlock + withoutSize);
    CSettingStore damaged;
    // The entry name is right but the content is not; 11 is the length of the text without its
    // terminator.
    damaged.addData("PP_DATA", "not a block", 11);
    const uint8_t* damagedBlob = nullptr;
    int32_t damagedSize = 0;
    damaged.serialize(&damagedBlob, &damagedSize);
    const std::vector<uint8_t> badBlock(damagedBlob, damagedBlob + damagedSize);
    // The first half of a chunk that would load whole, so only the missing end can make it fail.
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    const std::string text = "hello";
    struct Case {
        const char* what;
        const void* data;
        int32_t size;
    };
    // Null comes with a size of 10 and empty with a valid pointer, so pointer and size are each
    // tested alone.
    for (const Case& c :
         {Case{"text", text.data(), int32_t(text.size())}, Case{"null", nullptr, 10}, Case{"empty", before.data(), 0},
          Case{"cut", cut.data(), int32_t(cut.size())}, Case{"no block", noBlock.data(), int32_t(noBlock.size())},
          Case{"bad block", badBlock.data(), int32_t(badBlock.size())}}) {
        EXPECT_FALSE(fx->readChunk(c.data, c.size)) << c.what;
        // Checked after each blob, so a partial load shows up at the case that caused it.
        EXPECT_EQ(chunkOf(*fx), before) << c.what;
    }
}

}  // namespace
}  // namespace blurwarp_test
