// The effect chunk: its two entries, byte-identical round trips, the
// anti-alias entry in host chunks and presets, stored IDs with prefixes, and
// blobs that change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/tonelift/CFXTonelift.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "halyard/ParameterChunk.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_support.h"
#include "tonelift_fixture.h"

namespace tonelift_test {
namespace {

using namespace Tonelift;

using fuzz_support::chunkOf;

// Copies the serialized bytes into a vector, so the result does not depend on the store, which in
// the callers is a local that is gone when they return.
std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// A store with the given parameter block (none when empty) and anti-alias entry (none below 0).
std::vector<uint8_t> chunkWith(const std::vector<uint8_t>& block, int32_t antiAlias) {
    CSettingStore store;
    // An empty block leaves the entry out altogether instead of storing one of length 0, so a test
    // can tell a missing parameter block from a damaged one.
    if (!block.empty()) store.addData(Halyard::kParameterChunkEntry, block.data(), int32_t(block.size()));
    // 0 is a real stored value (off), so absence needs a negative number; -1 and -5 both give a
    // chunk without this entry.
    if (antiAlias >= 0) store.addInt(kAntiAliasEntry, antiAlias);
    return blobOf(store);
}

// Writes the effect's own chunk, parses it again and cuts out the parameter entry. A test can then
// put a valid block next to an anti-alias entry of its choice, which chunkOf alone does not allow.
std::vector<uint8_t> parameterBlockOf(CInsertFX& fx) {
    CSettingStore store;
    const std::vector<uint8_t> chunk = chunkOf(fx);
    EXPECT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(Halyard::kParameterChunkEntry, &data, &length);
    return std::vector<uint8_t>(data, data + length);
}

class ToneliftChunk : public qor_test::HomeTest {
protected:
    static void set(CFXTonelift& fx, int row, float v) { fx.getParameter(row)->setValue(v); }
    static float value(CFXTonelift& fx, int row) { return fx.getParameter(row)->getValue(); }
    // Reads a blob as a host chunk or, with preset set, between beginPresetLoad and endPresetLoad.
    // The end call comes before the return, so a refused blob also leaves preset mode, and the
    // result is readChunk's own verdict.
    static bool load(CFXTonelift& fx, const std::vector<uint8_t>& blob, bool preset) {
        if (preset) fx.beginPresetLoad();
        const bool taken = fx.readChunk(blob.data(), int32_t(blob.size()));
        if (preset) fx.endPresetLoad();
        return taken;
    }
};

TEST_F(ToneliftChunk, TwoEntriesAndAByteIdenticalRoundTrip) {
    CFXTonelift fx;
    set(fx, kTranspose, -7.0f);
    set(fx, kFine, 0.3f);
    set(fx, kGrainSize, 60.0f);
    set(fx, kPitchMod, 2.5f);
    fx.setAntiAlias(false);
    const std::vector<uint8_t> written = chunkOf(fx);
    CSettingStore store;
    ASSERT_TRUE(store.parse(written.data(), int32_t(written.size())));
    // Exactly two entries: the block and the option. A third one would change the stored format
    // even if both of these still read back correctly.
    EXPECT_EQ(store.getEntryCount(), 2);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData("ANTI_ALIAS", &data, &length);
    // The option is stored as a 32-bit integer, so its entry is 4 bytes long; the one-byte entry
    // in the next test is read differently.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(store.getInt("ANTI_ALIAS"), 0);

    CFXTonelift fresh;
    EXPECT_EQ(fresh.madeEditor(), nullptr);
    ASSERT_TRUE(fresh.readChunk(written.data(), int32_t(written.size())));
    EXPECT_EQ(fresh.madeEditor(), nullptr) << "a chunk before any editor makes none";
    EXPECT_EQ(value(fresh, kTranspose), -7.0f);
    EXPECT_EQ(value(fresh, kGrainSize), 60.0f);
    EXPECT_EQ(value(fresh, kPitchMod), 2.5f);
    EXPECT_FALSE(fresh.isAntiAliasOn());
    // Comparing whole chunks also covers Fine, which was set to 0.3 above but is not compared by
    // value, and shows that reading and writing again loses no bits.
    EXPECT_EQ(chunkOf(fresh), written);
    fx.setAntiAlias(true);
    CSettingStore on;
    const std::vector<uint8_t> withOption = chunkOf(fx);
    ASSERT_TRUE(on.parse(withOption.data(), int32_t(withOption.size())));
    // The option is now written as 1, so the 0 seen earlier was the effect's state and not a
    // constant.
    EXPECT_EQ(on.getInt("ANTI_ALIAS"), 1);
}

// A host chunk turns the option on for a stored 1 and off for a stored 0 or 2, and leaves it alone
// when the entry is missing. A preset load leaves it alone whatever is stored. The block is the
// same valid one throughout, so the entry alone decides the outcome.
TEST_F(ToneliftChunk, AntiAliasEntryInHostChunksAndPresets) {
    CFXTonelift source;
    const std::vector<uint8_t> block = parameterBlockOf(source);
    struct Case {
        const char* what;
        bool before;
        int32_t stored;  // -1: no entry
        bool preset;
        bool after;
    };
    // In the rows that expect a change, before is the opposite of after: "host 2" starts on and
    // must end off. The preset rows store the opposite of before, so applying the entry by mistake
    // would show at once.
    for (const Case c : {Case{"host 1", false, 1, false, true}, Case{"host 2", true, 2, false, false},
                         Case{"host 0", true, 0, false, false}, Case{"host -5", true, -5, false, false},
                         Case{"host without", true, -1, false, true}, Case{"host without", false, -1, false, false},
                         Case{"preset 0", true, 0, true, true}, Case{"preset 1", false, 1, true, false}}) {
        CFXTonelift fx;
        fx.setAntiAlias(c.before);
        std::vector<uint8_t> blob = chunkWith(block, c.stored);
        // -5 is a marker for this test. chunkWith would drop the entry for it, so the blob is
        // built again by hand with an entry of the wrong length.
        if (c.stored == -5) {
            // An entry of one byte reads as 0: off.
            CSettingStore store;
            store.addData(Halyard::kParameterChunkEntry, block.data(), int32_t(block.size()));
            // The single byte is 1 on purpose: a reader that took short entries at face value
            // would leave the option on, while the row expects off.
            store.addData(kAntiAliasEntry, "\x01", 1);
            blob = blobOf(store);
        }
        ASSERT_TRUE(load(fx, blob, c.preset)) << c.what;
        EXPECT_EQ(fx.isAntiAliasOn(), c.after) << c.what;
    }
}

// The block holds a record for Mix and nothing else. As a host chunk it sets Mix to 0.3 and puts
// Transpose back from 5 to 0 and Feedback from 0.5 to 0; as a preset it sets Mix and keeps the 5
// and the 0.5.
TEST_F(ToneliftChunk, HostChunksResetWhatTheyLackPresetsKeepIt) {
    Halyard::CPropertyManager only;
    only.addParameter(kToneliftParameters[kMix])->setValue(0.3f);
    const uint8_t* data = nullptr;
    const int32_t length = only.saveChunk(&data);
    const std::vector<uint8_t> mixOnly(data, data + length);
    for (const bool preset : {false, true}) {
        CFXTonelift fx;
        set(fx, kTranspose, 5.0f);
        set(fx, kFeedback, 0.5f);
        ASSERT_TRUE(load(fx, chunkWith(mixOnly, 1), preset));
        EXPECT_EQ(value(fx, kMix), 0.3f) << preset;
        EXPECT_EQ(value(fx, kTranspose), preset ? 5.0f : 0.0f) << preset;
        EXPECT_EQ(value(fx, kFeedback), preset ? 0.5f : 0.0f) << preset;
    }
}

TEST_F(ToneliftChunk, PrefixedStoredIds) {
    struct Case {
        const char* stored;
        bool lands;
    };
    // The prefix is dropped up to and including the underscore, whatever its pad and slot digits
    // are. Without the underscore nothing is dropped, so "#FX#kPad1FX0Mix" matches no parameter,
    // and "mix" fails because IDs are compared with their case.
    for (const Case c : {Case{"#FX#kPad1FX0_Mix", true}, Case{"#FX#kPad3FX7_Mix", true}, Case{"#FX#kPad1FX0Mix", false},
                         Case{"Mix", true}, Case{"mix", false}}) {
        Halyard::CPropertyManager old;
        Halyard::ParameterDescriptor row = kToneliftParameters[kMix];
        // Changing the ID in a copy of the real descriptor keeps the range and type of Mix, so the
        // name is the one thing that can make the record fail.
        row.id = c.stored;
        old.addParameter(row)->setValue(0.35f);
        const uint8_t* data = nullptr;
        const int32_t length = old.saveChunk(&data);
        CFXTonelift fx;
        // A block whose one record names nothing here is another effect's: refused.
        ASSERT_EQ(load(fx, chunkWith(std::vector<uint8_t>(data, data + length), -1), false), c.lands) << c.stored;
        // When the block is refused, Mix stays at 1.0, the value a new effect has.
        EXPECT_EQ(value(fx, kMix), c.lands ? 0.35f : 1.0f) << c.stored;
    }
    CInsertFX::CPadNameConverter converter(false);
    EXPECT_STREQ(converter.convertId("#FX#kPad1FX0_Mix"), "Mix");
    EXPECT_STREQ(converter.convertId("#FX#kPad1FX0Mix"), "#FX#kPad1FX0Mix");
    // An ID that starts with the underscore is not treated as prefixed: it passes through whole
    // here, while the converter made with true turns it into an empty string.
    EXPECT_STREQ(converter.convertId("_kInputGain"), "_kInputGain");
    CInsertFX::CPadNameConverter dropping(true);
    EXPECT_STREQ(dropping.convertId("_kInputGain"), "");
}

// All cases run against one effect, and its chunk is compared with the one taken before them. A
// change let through by one blob would therefore show in that case and again in those after it.
TEST_F(ToneliftChunk, BlobsThatDoNotParseChangeNothing) {
    CFXTonelift fx;
    set(fx, kTranspose, 3.0f);
    fx.setAntiAlias(false);
    const std::vector<uint8_t> before = chunkOf(fx);
    CSettingStore damaged;
    damaged.addData(Halyard::kParameterChunkEntry, "not a block", 11);
    // The option is off in the effect and 1 in this blob and in noBlock. If it were applied before
    // the parameter block had been accepted, the option would come on although the load reports
    // failure.
    damaged.addInt(kAntiAliasEntry, 1);
    const std::vector<uint8_t> badBlock = blobOf(damaged);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> flipped = before;
    // XOR with a value other than 0 is certain to change the byte, so this blob differs from the
    // good one in one place while keeping its length.
    flipped[flipped.size() / 2] ^= 0x5A;
    const std::vector<uint8_t> noBlock = chunkWith({}, 1);
    const std::string text = "hello";
    struct Case {
        const char* what;
        const void* data;
        int32_t size;
    };
    // "empty" and "negative" pass a pointer to a good chunk, so the size alone has to refuse them;
    // "null" is the reverse, a plausible size with no data.
    for (const Case& c :
         {Case{"text", text.data(), int32_t(text.size())}, Case{"null", nullptr, 10}, Case{"empty", before.data(), 0},
          Case{"negative", before.data(), -4}, Case{"cut", cut.data(), int32_t(cut.size())},
          Case{"flipped", flipped.data(), int32_t(flipped.size())},
          Case{"bad block", badBlock.data(), int32_t(badBlock.size())},
          Case{"no block", noBlock.data(), int32_t(noBlock.size())}}) {
        EXPECT_FALSE(fx.readChunk(c.data, c.size)) << c.what;
        EXPECT_EQ(chunkOf(fx), before) << c.what;
        EXPECT_FALSE(fx.isAntiAliasOn()) << c.what;
    }
    EXPECT_EQ(fx.madeEditor(), nullptr);
}

}  // namespace
}  // namespace tonelift_test
