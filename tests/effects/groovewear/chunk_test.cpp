// The effect chunk: its two entries and the auto-off entry's bytes, round
// trips, host chunks against presets, stored IDs of the multi-effect host,
// auto-off times no chunk should hold, and bytes that are no chunk at all.
#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

#include "halyard/CSettingStore.h"
#include "halyard/LittleEndian.h"
#include "halyard/ParameterChunk.h"
#include "tests/effects/groovewear/groovewear_fixture.h"
#include "tests/fuzz/fuzz_support.h"

namespace groovewear_test {
namespace {

using Halyard::readLEFloat;
using Halyard::readLEInt32;

using fuzz_support::chunkOf;

// A chunk of the given "ppCh" block (when given) and auto-off time (when given).
std::vector<uint8_t> chunkWith(const uint8_t* block, int32_t length, const float* seconds) {
    // The time is added before the parameter block, the same order the effect's own chunk has. A
    // null argument leaves its entry out, which gives the tests their incomplete chunks.
    CSettingStore store;
    if (seconds) store.addFloat(CFXVinylSimulator::kAutoOffEntry, *seconds);
    if (block) store.addData(Halyard::kParameterChunkEntry, block, length);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    // The bytes are copied while the store still exists, so the caller has a vector of its own.
    return std::vector<uint8_t>(blob, blob + size);
}

// A "ppCh" block of stand-alone parameters (ID, value).
std::vector<uint8_t> blockOf(const std::vector<std::pair<const char*, float>>& values) {
    // owned keeps the parameters alive while list hands plain pointers to them, in the same order,
    // to saveParameters.
    std::vector<std::unique_ptr<Halyard::ParameterProperty>> owned;
    std::vector<Halyard::ParameterProperty*> list;
    for (const auto& [id, value] : values) {
        owned.push_back(std::make_unique<Halyard::ParameterProperty>());
        owned.back()->setId(id);
        // The range is set before the value and is wide enough not to limit any value the tests
        // store.
        owned.back()->setMin(-10000.0f);
        owned.back()->setMax(10000.0f);
        owned.back()->setValue(value);
        list.push_back(owned.back().get());
    }
    Halyard::CPropertyManager manager;
    const uint8_t* block = nullptr;
    const int32_t length = manager.saveParameters(list, &block);
    return std::vector<uint8_t>(block, block + length);
}

using ChunkTest = GroovewearTest;

TEST_F(ChunkTest, HoldsTheAutoOffTimeInItsOwnEntryThenTheParameterBlock) {
    CFXVinylSimulator fx;
    fx.setAutoOffTime(1.25f);
    const std::vector<uint8_t> chunk = chunkOf(fx);
    ASSERT_GT(chunk.size(), size_t(CSettingStore::kHeaderSize));
    // Compares the 17 characters without a terminating zero.
    EXPECT_EQ(std::memcmp(chunk.data(), "ID_STORED_SETTING", 17), 0);
    EXPECT_EQ(readLEInt32(chunk.data() + 48), 2) << "two entries";
    ASSERT_EQ(readLEInt32(chunk.data() + 44), 1) << "compressed";
    // The header gives the unpacked size at offset 40, the compression flag at 44 and the number
    // of entries at 48; the packed entries follow the header.
    std::vector<uint8_t> raw(size_t(readLEInt32(chunk.data() + 40)));
    uLongf length = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &length, chunk.data() + CSettingStore::kHeaderSize,
                         uLong(chunk.size() - CSettingStore::kHeaderSize)),
              Z_OK);
    // An entry starts with a 20-byte head: the tag, a zero, the entry's full size, the size of the
    // name field and the size of the data. The name starts at 20 and the data at 20 + 64 = 84, so
    // four bytes of data make 88.
    const uint8_t* e = raw.data();
    EXPECT_EQ(std::memcmp(e, "CSET", 4), 0);
    EXPECT_EQ(readLEInt32(e + 4), 0);
    EXPECT_EQ(readLEInt32(e + 8), 88);
    EXPECT_EQ(readLEInt32(e + 12), 64);
    EXPECT_EQ(readLEInt32(e + 16), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 20), "AUTOOFFTIME");
    // The name takes 11 characters; the rest of its 64-byte field, offsets 31 to 83, must be zero
    // so that equal settings give equal bytes.
    for (int i = 20 + 11; i < 84; ++i) EXPECT_EQ(e[i], 0) << i;
    EXPECT_EQ(readLEFloat(e + 84), 1.25f);
    // The second entry begins where the first ends, at 88, with its name and data at the same
    // offsets inside it.
    EXPECT_STREQ(reinterpret_cast<const char*>(e + 88 + 20), "PP_DATA");
    EXPECT_EQ(std::memcmp(e + 88 + 84, "ppCh", 4), 0);
}

TEST_F(ChunkTest, RoundTripRestoresParametersAndTimeByteForByte) {
    CFXVinylSimulator first, second;
    set(first, kCrackleAmount, 0.4f);
    set(first, kScratchType, 2.0f);
    set(first, kAgeOffset, -0.6f);
    set(first, kRumbleType, 0.0f);
    set(first, kCrackleLowCut, 1777.0f);
    first.setAutoOffTime(3.5f);
    const std::vector<uint8_t> chunk = chunkOf(first);
    EXPECT_TRUE(second.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(chunkOf(second), chunk);
    EXPECT_EQ(second.getAutoOffTime(), 3.5f);
    for (int i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(second.getParameter(i)->getValue(), first.getParameter(i)->getValue()) << i;
    // The engine holds its own value for the row, so a load has to reach it as well as the
    // parameter.
    EXPECT_EQ(second.engine()->parameterValue(kAgeOffset), -0.6f);
}

TEST_F(ChunkTest, AHostChunkResetsWhatItLacksAndAPresetKeepsIt) {
    // The block holds just the Tone row; Horn is the row that is missing.
    const std::vector<uint8_t> block = blockOf({{"Tone", 0.3f}});
    const float seconds = 2.0f;
    const std::vector<uint8_t> chunk = chunkWith(block.data(), int32_t(block.size()), &seconds);
    for (bool preset : {false, true}) {
        CFXVinylSimulator fx;
        set(fx, kHorn, 0.7f);
        // readChunk has no argument for presets: the load counts as one while it stands between
        // these two calls.
        if (preset) fx.beginPresetLoad();
        EXPECT_TRUE(fx.readChunk(chunk.data(), int32_t(chunk.size())));
        if (preset) fx.endPresetLoad();
        EXPECT_EQ(fx.getParameter(kTone)->getValue(), 0.3f) << preset;
        EXPECT_EQ(fx.getParameter(kHorn)->getValue(), preset ? 0.7f : 0.0f) << preset;
        EXPECT_EQ(fx.engine()->parameterValue(kHorn), preset ? 0.7f : 0.0f) << preset;
        EXPECT_EQ(fx.getAutoOffTime(), 2.0f) << preset;
    }
}

TEST_F(ChunkTest, IdsOfTheMultiEffectHostLoadIntoTheirRows) {
    // The second ID fits no row once its prefix is off. It is passed over, and the chunk still
    // loads.
    const std::vector<uint8_t> block = blockOf({{"#FX#kPad1FX0_HumAmount", 0.65f}, {"#FX#kPad1FX0_Nothing", 0.5f}});
    const float seconds = 0.5f;
    const std::vector<uint8_t> chunk = chunkWith(block.data(), int32_t(block.size()), &seconds);
    CFXVinylSimulator fx;
    EXPECT_TRUE(fx.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx.getParameter(kHumAmount)->getValue(), 0.65f);
    CInsertFX::CPadNameConverter converter(0, 0, false);
    // An ID without a pad prefix comes through as it is.
    EXPECT_STREQ(converter.convertId("HumAmount"), "HumAmount");
    EXPECT_STREQ(converter.convertId("#FX#kPad1FX0_Rumble"), "Rumble");
}

TEST_F(ChunkTest, AutoOffTimesNoChunkShouldHoldLeaveFiniteLengths) {
    struct Case {
        float stored;
        float expected;
    };
    // Values that are not finite are refused, so the 1.5 set beforehand stays. Finite ones are
    // held within 0 to 5 seconds: -1 becomes 0 and 1e30 becomes 5.
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.5f},
                          {-1.0f, 0.0f},
                          {1e30f, 5.0f},
                          {-std::numeric_limits<float>::infinity(), 1.5f}};
    const std::vector<uint8_t> mix = blockOf({{"Mix", 0.5f}});
    for (const Case& c : cases) {
        CFXVinylSimulator fx;
        fx.setSampleRate(48000.0f);
        fx.setAutoOffTime(1.5f);
        const std::vector<uint8_t> chunk = chunkWith(mix.data(), int32_t(mix.size()), &c.stored);
        EXPECT_TRUE(fx.readChunk(chunk.data(), int32_t(chunk.size())));
        EXPECT_EQ(fx.getAutoOffTime(), c.expected) << c.stored;
        // The engine counts in samples: 1.5 seconds at 48000 Hz are 72000, the upper limit of 5
        // seconds 240000.
        EXPECT_EQ(fx.engine()->autoOffLength(), int32_t(48000.0f * c.expected)) << c.stored;
    }
    // A chunk without the entry sets 0 seconds.
    CFXVinylSimulator fx;
    const std::vector<uint8_t> block = blockOf({{"Mix", 0.5f}});
    const std::vector<uint8_t> chunk = chunkWith(block.data(), int32_t(block.size()), nullptr);
    EXPECT_TRUE(fx.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx.getAutoOffTime(), 0.0f);
    EXPECT_EQ(fx.getParameter(kMix)->getValue(), 0.5f);
}

TEST_F(ChunkTest, BytesThatAreNoChunkChangeNothing) {
    CFXVinylSimulator fx;
    set(fx, kVintage, 0.3f);
    fx.setAutoOffTime(1.0f);
    const std::vector<uint8_t> before = chunkOf(fx);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> damaged = before;
    // Flips the bits of one byte inside the packed data, behind an intact header.
    damaged[CSettingStore::kHeaderSize + 3] ^= 0xFF;
    std::vector<uint8_t> junk(300, 0x41);
    std::vector<uint8_t> block = blockOf({{"Mix", 0.5f}});
    // Spoils the block's first tag byte before it is packed, so the container is valid and only
    // the block inside is not.
    block[0] ^= 0xFF;
    const float seconds = 2.0f;
    std::vector<uint8_t> badBlock = chunkWith(block.data(), int32_t(block.size()), &seconds);
    // An auto-off time alone is not enough: a chunk without a parameter block is refused.
    std::vector<uint8_t> noBlock = chunkWith(nullptr, 0, &seconds);
    for (const std::vector<uint8_t>* bytes : {&cut, &damaged, &junk, &badBlock, &noBlock}) {
        EXPECT_FALSE(fx.readChunk(bytes->data(), int32_t(bytes->size())));
        // badBlock and noBlock carry a valid time of 2 seconds. The unchanged bytes show that it
        // is not taken over when the parameters are refused.
        EXPECT_EQ(chunkOf(fx), before);
    }
    // A null pointer with a length, then real bytes with length 0: either one alone is enough to
    // refuse.
    EXPECT_FALSE(fx.readChunk(nullptr, 100));
    EXPECT_FALSE(fx.readChunk(before.data(), 0));
    EXPECT_EQ(fx.getParameter(kVintage)->getValue(), 0.3f);
    EXPECT_EQ(fx.getAutoOffTime(), 1.0f);
    EXPECT_EQ(fx.madeEditor(), nullptr) << "nothing was read";
}

TEST_F(ChunkTest, ReadingAChunkMakesNoEditorView) {
    CFXVinylSimulator source, fx;
    const std::vector<uint8_t> chunk = chunkOf(source);
    // Makes sure that no view exists beforehand, so that the check after the load says something
    // about the load.
    ASSERT_EQ(fx.madeEditor(), nullptr);
    EXPECT_TRUE(fx.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(fx.madeEditor(), nullptr);
}

}  // namespace
}  // namespace groovewear_test
