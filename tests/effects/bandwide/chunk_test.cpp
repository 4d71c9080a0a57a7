// The effect chunk: its one entry, round trips, split values beyond the ranges
// of the moment, preset loads, the ID converter and blobs that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bandwide_fixture.h"
#include "effects/bandwide/CFXBandwide.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/CSettingStore.h"
#include "tests/support/test_support.h"

namespace bandwide_test {
namespace {

using Bandwide::CFXBandwide;
using namespace Bandwide;

// Copies the bytes out, so chunks taken at different moments can be compared whole.
std::vector<uint8_t> chunkOf(CInsertFX& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// Two plug-in objects under one callback: the tests mostly save from the first and load into the
// second, so a value can only arrive by way of the chunk.
class BandwideChunk : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        a_ = std::make_unique<CKeystone_HalyardPlugin>(&callback_);
        b_ = std::make_unique<CKeystone_HalyardPlugin>(&callback_);
    }
    // The plug-ins go before the base class takes down the surroundings they were made in.
    void TearDown() override {
        a_.reset();
        b_.reset();
        HomeTest::TearDown();
    }
    // The cast is unchecked and relies on the plug-in's effect being a CFXBandwide.
    static CFXBandwide& fx(CKeystone_HalyardPlugin& plugin) { return *static_cast<CFXBandwide*>(plugin.getEffect()); }
    static void set(CFXBandwide& f, int row, float v) { f.getParameter(row)->setValue(v); }
    static float value(CFXBandwide& f, int row) { return f.getParameter(row)->getValue(); }
    // Framework parameters such as the output gain are not among the effect's rows and are looked
    // up by their ID.
    static Halyard::ParameterProperty* framework(CKeystone_HalyardPlugin& plugin, const char* id) {
        return plugin.getEffect()->getPropertyManager()->findParameterByName(id);
    }
    // Every row away from its default, splits in order for four bands.
    static void shape(CFXBandwide& f) {
        set(f, kSlope, 2);
        set(f, kMix, 0.4f);
        set(f, kSplitFreq1, 180.0f);
        set(f, kSplitFreq2, 2200.0f);
        set(f, kSplitFreq3, 9100.0f);
        // Each band gets different numbers, so swapped bands would show: the gains are -6, -1.5, 3
        // and 7.5 dB, the side levels 0.5 to 3.5.
        for (int b = 0; b < kBands; ++b) {
            set(f, sideLevelRow(b), 0.5f + float(b));
            set(f, midLevelRow(b), 1.5f + 0.5f * float(b));
            set(f, gainRow(b), -6.0f + 4.5f * float(b));
        }
    }

    // Declared before the plug-ins that hold its address, so it is destroyed after them.
    Halyard::HalyardCallback callback_;
    std::unique_ptr<CKeystone_HalyardPlugin> a_, b_;
};

TEST_F(BandwideChunk, OneEntryRoundTripsEveryParameterByteForByte) {
    CFXBandwide& first = fx(*a_);
    shape(first);
    framework(*a_, "_kOutputGain")->setValue(0.5f);
    // The first pair of arguments is a band to mute and its state, the second a band to solo; -1
    // leaves that half alone. This solos band 3.
    first.setSoloMute(-1, false, 2, true);
    const std::vector<uint8_t> chunk = chunkOf(first);

    CSettingStore store;
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(store.getEntryCount(), 1);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));

    CFXBandwide& second = fx(*b_);
    // The target starts with a mute of its own, so the load has something to clear.
    second.setSoloMute(0, true, -1, false);
    ASSERT_TRUE(second.readChunk(chunk.data(), int32_t(chunk.size())));
    for (int row = 0; row < kParameterCount; ++row)
        EXPECT_EQ(value(second, row), value(first, row)) << kBandwideParameters[row].id;
    EXPECT_EQ(framework(*b_, "_kOutputGain")->getValue(), 0.5f);
    // Saving again must give the same bytes, which also catches a stored field that the value
    // comparison above does not look at.
    EXPECT_EQ(chunkOf(second), chunk);
    // A load leaves no band soloed or muted and makes no editor view.
    bool mute[4], solo[4];
    second.getSoloMute(mute, solo);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(mute[k] || solo[k]);
    EXPECT_EQ(second.madeEditor(), nullptr);
    // The values reached the processor.
    settle(second.processor());
    // Slope row 2 shows in the crossover as order 4, and band 4's 7.5 dB as a linear gain of
    // 10^0.375, about 2.37. The block run by settle comes first so the processor can take the new
    // settings over.
    EXPECT_EQ(second.processor().crossover().subPairs[1].left.order, 4);
    EXPECT_NEAR(second.processor().band(3).gainTarget.load(), std::pow(10.0f, 0.05f * 7.5f), 1e-5f);

    // The host chunk of the plug-in object too.
    const void* host = nullptr;
    // The plug-in's own getChunk returns the size and setChunk takes it back; this chunk too must
    // come out of the second object unchanged.
    const int32_t size = a_->getChunk(&host);
    const std::vector<uint8_t> hostChunk(static_cast<const uint8_t*>(host), static_cast<const uint8_t*>(host) + size);
    b_->setChunk(hostChunk.data(), int32_t(hostChunk.size()));
    const void* again = nullptr;
    const int32_t againSize = b_->getChunk(&again);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(again), static_cast<const uint8_t*>(again) + againSize),
              hostChunk);
}

TEST_F(BandwideChunk, SplitsOutsideTheCurrentRangesRestoreExactly) {
    // One band with split 1 at 20000 Hz: one band sets no range.
    CFXBandwide& first = fx(*a_);
    set(first, kBandCount, 0);
    // The maximum is raised before the value is set, so 20000 Hz lies inside the range; the
    // assertion below confirms that it went in whole.
    first.getParameter(kSplitFreq1)->setMax(22050.0f);
    set(first, kSplitFreq1, 20000.0f);
    ASSERT_EQ(value(first, kSplitFreq1), 20000.0f);
    const std::vector<uint8_t> chunk = chunkOf(first);

    CFXBandwide& second = fx(*b_);
    ASSERT_EQ(second.currentBandCount(), 4);
    // The receiver still has four bands and a maximum of 3000 Hz, so a load that kept to the
    // present range could not give 20000.
    ASSERT_EQ(second.getParameter(kSplitFreq1)->getMax(), 3000.0f);
    ASSERT_TRUE(second.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(value(second, kSplitFreq1), 20000.0f);
    EXPECT_EQ(second.currentBandCount(), 1);

    // Four bands come back with their ranges by the stored splits.
    shape(first);
    set(first, kBandCount, 3);
    const std::vector<uint8_t> four = chunkOf(first);
    ASSERT_TRUE(second.readChunk(four.data(), int32_t(four.size())));
    EXPECT_EQ(value(second, kSplitFreq1), 180.0f);
    // The neighbouring split at 2200 Hz sets both limits: split 1 may go up to 2200 less a
    // quarter, 1650 Hz, and split 3 down to 2200 plus a third, about 2933 Hz.
    EXPECT_EQ(second.getParameter(kSplitFreq1)->getMax(), float(2200.0 - 0.25 * 2200.0));
    EXPECT_EQ(second.getParameter(kSplitFreq3)->getMin(), float(2200.0 + 0.333333 * 2200.0));
}

TEST_F(BandwideChunk, PresetLoadKeepsTheFrameworkParameters) {
    CFXBandwide& first = fx(*a_);
    shape(first);
    framework(*a_, "_kOutputGain")->setValue(0.5f);
    const std::vector<uint8_t> chunk = chunkOf(first);

    CFXBandwide& second = fx(*b_);
    framework(*b_, "_kOutputGain")->setValue(1.5f);
    // Between the begin and end calls a load takes the effect's rows but leaves the framework
    // parameters, so the gain stays at 1.5 though the chunk holds 0.5.
    second.beginPresetLoad();
    ASSERT_TRUE(second.readChunk(chunk.data(), int32_t(chunk.size())));
    second.endPresetLoad();
    EXPECT_EQ(framework(*b_, "_kOutputGain")->getValue(), 1.5f);
    for (int row = 0; row < kParameterCount; ++row) EXPECT_EQ(value(second, row), value(first, row));
    // A host load restores them.
    ASSERT_TRUE(second.readChunk(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(framework(*b_, "_kOutputGain")->getValue(), 0.5f);
}

TEST_F(BandwideChunk, ConverterTakesPadIdsAndDropsFrameworkIdsOfPresets) {
    struct Case {
        const char* stored;
        bool drop;
        const char* want;
    };
    // The prefix goes together with its pad and slot numbers, however many digits the slot has:
    // FX12Gain4 gives Gain4, and the name's own last digit stays. An ID with nothing after the
    // prefix gives an empty one, and a framework ID is emptied only when dropping is asked for.
    for (const Case c :
         {Case{"Mix", false, "Mix"}, Case{"#FX#kPad3FX2SplitFreq1", false, "SplitFreq1"},
          Case{"#FX#kPad1FX12Gain4", false, "Gain4"}, Case{"_kOutputGain", true, ""},
          Case{"_kOutputGain", false, "_kOutputGain"}, Case{"#FX", false, ""}, Case{"#FX#kPad1FX", false, ""}}) {
        CInsertFX::CPadPrefixConverter converter(0, 0, c.drop);
        EXPECT_STREQ(converter.convertId(c.stored), c.want) << c.stored;
    }

    // A block stored by the multi-effect host loads into the plain rows.
    Halyard::ParameterProperty split, gain;
    // The range is set before the value so that 5000 Hz and, below, -9 dB lie within it.
    split.setId("#FX#kPad2FX1SplitFreq2");
    split.setMin(10.0f);
    split.setMax(22050.0f);
    split.setValue(5000.0f);
    gain.setId("#FX#kPad2FX1Gain3");
    gain.setMin(-24.0f);
    gain.setMax(24.0f);
    gain.setValue(-9.0f);
    Halyard::CPropertyManager manager;
    const uint8_t* block = nullptr;
    // The block is built as a store entry by hand, because the effect itself saves the plain IDs.
    const int32_t length = manager.saveParameters({&split, &gain}, &block);
    CSettingStore store;
    store.addData("PP_DATA", block, length);
    const std::vector<uint8_t> blob = blobOf(store);
    CFXBandwide& f = fx(*a_);
    ASSERT_TRUE(f.readChunk(blob.data(), int32_t(blob.size())));
    EXPECT_EQ(value(f, kSplitFreq2), 5000.0f);
    EXPECT_EQ(value(f, kGain3), -9.0f);
}

// Refused in host and preset loads alike; the solos and mutes stay too.
TEST_F(BandwideChunk, BlobsThatDoNotParseOrLackTheBlockChangeNothing) {
    CFXBandwide& f = fx(*a_);
    shape(f);
    f.setSoloMute(-1, false, 1, true);
    const std::vector<uint8_t> before = chunkOf(f);

    // A sound store that merely has no PP_DATA entry.
    CSettingStore other;
    other.addInt("Something", 3);
    const std::vector<uint8_t> withoutBlock = blobOf(other);

    // Here the store is sound and has the entry, but its content is no parameter block.
    CSettingStore damaged;
    std::vector<uint8_t> notABlock(300, 0x5A);
    damaged.addData("PP_DATA", notABlock.data(), int32_t(notABlock.size()));
    const std::vector<uint8_t> damagedBlob = blobOf(damaged);
    std::vector<uint8_t> cut = before;
    cut.resize(cut.size() / 2);
    std::vector<uint8_t> flipped = before;
    // Flipping all bits of one byte near the end leaves the length right, so only the content can
    // give the damage away.
    flipped[flipped.size() - 5] ^= 0xFF;
    const std::vector<uint8_t> garbage(200, 0x33);

    const std::vector<uint8_t>* refused[] = {&withoutBlock, &damagedBlob, &cut, &flipped, &garbage};
    for (bool preset : {false, true})
        for (const std::vector<uint8_t>* blob : refused) {
            if (preset) f.beginPresetLoad();
            EXPECT_FALSE(f.readChunk(blob->data(), int32_t(blob->size())));
            if (preset) f.endPresetLoad();
            // Compared after each blob, so a load that applied some values before refusing would
            // be seen at once.
            EXPECT_EQ(chunkOf(f), before);
        }
    // A null pointer with a length, and real data with a zero or negative length, are refused as
    // well.
    EXPECT_FALSE(f.readChunk(nullptr, 100));
    EXPECT_FALSE(f.readChunk(before.data(), 0));
    EXPECT_FALSE(f.readChunk(before.data(), -4));
    EXPECT_EQ(chunkOf(f), before);
    bool mute[4], solo[4];
    f.getSoloMute(mute, solo);
    // Solos and mutes do not show in the chunk bytes, as the round trip above proves, so they are
    // checked apart: the solo of band 2 still mutes the other three.
    EXPECT_TRUE(solo[1] && mute[0] && mute[2] && mute[3]);
}

}  // namespace
}  // namespace bandwide_test
