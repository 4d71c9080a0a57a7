// The effect: its table and link switches, solo exclusion, boost links, the
// chunk with its link entries, preset loads, the stored-ID converter, the
// factory presets and blocks that allocate nothing while settings change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "effects/punchband/CFXPunchbandEditor.h"
#include "effects/punchband/PunchbandResources.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "modules/kit/ModuleKit.h"
#include "punchband_fixture.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/plugin_blocks.h"

namespace punchband_test {
namespace {

using Halyard::ParameterProperty;

// Drives the effect through parameter writes by row, chunks in both directions and the two link
// switches, then checks what the parameters, the property manager and the DSP hold afterwards.
// Most tests work on a bare effect that has been given a rate, a block size and a reset; the
// framework parameter and allocation tests take theirs from a hosting plugin. A chunk is copied
// into a vector as soon as it is fetched, so a saved state can be compared with a later one after
// the effect has moved on. The same bytes can be loaded as a host chunk or as a preset, and the
// two must treat framework parameters differently.
std::vector<uint8_t> chunkOf(CFXPunchband& fx) {
    const void* data = nullptr;
    uint32_t size = 0;
    fx.getChunk(&data, &size);
    return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// The read's result is kept until endPresetLoad has run, so a refused chunk still closes the
// bracket. Without the bracket the same bytes count as a host chunk.
bool load(CFXPunchband& fx, const std::vector<uint8_t>& chunk, bool preset = false) {
    if (preset) fx.beginPresetLoad();
    const bool ok = fx.readChunk(chunk.data(), int32_t(chunk.size()));
    if (preset) fx.endPresetLoad();
    return ok;
}

TEST_F(PunchbandTest, HooksTableRowsAndLinkSwitches) {
    EXPECT_STREQ(getPluginName(), "QOR Punchband");
    EXPECT_EQ(getPluginUniqueID(), 0x51706368);
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    qor_test::expectParameterTable(*fx, "tests/effects/punchband/parameter_table.txt");
    ASSERT_EQ(fx->getParameterCount(), 11);
    // The manager counts the same eleven as the effect, and the name lookups below find neither
    // link in it.
    ASSERT_EQ(fx->getPropertyManager()->getParameterCount(), 11);
    EXPECT_EQ(std::string(fx->getEffectName()), "Punchband");
    EXPECT_EQ(fx->getLatency(), 0);
    for (int32_t i = 0; i < kParameterCount; ++i) {
        EXPECT_EQ(fx->getParameter(i)->getValue(), fx->getParameterDescriptor(i)->defaultValue) << i;
        EXPECT_EQ(fx->getParameter(i)->parameterCode, i);
    }
    EXPECT_EQ(fx->getPropertyManager()->findParameterByName("Mix"), nullptr);
    const char* links[] = {"Link Attack Boost", "Link Sustain Boost"};
    for (int k = 0; k < 2; ++k) {
        ParameterProperty* link = fx->getLinkParameter(k);
        ASSERT_NE(link, nullptr);
        EXPECT_STREQ(link->getId(), links[k]);
        EXPECT_STREQ(link->getName(), links[k]);
        // Link codes run downwards, -1 for link 0 and -2 for link 1, so they cannot meet a table
        // row, whose code is its index from 0 up.
        EXPECT_EQ(link->parameterCode, -1 - k);
        EXPECT_EQ(link->getDisplayType(), 8);
        EXPECT_FALSE(link->getHostFlag());
        EXPECT_EQ(fx->getPropertyManager()->findParameterByName(links[k]), nullptr);
    }
    // An index outside 0 and 1 gives null on either side.
    EXPECT_EQ(fx->getLinkParameter(2), nullptr);
    EXPECT_EQ(fx->getLinkParameter(-1), nullptr);

    CSettingStore store;
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    // One block for the parameters and one entry for each link, in this order, even when nothing
    // has been changed since construction.
    ASSERT_EQ(store.getEntryCount(), 3);
    EXPECT_STREQ(store.getEntryName(0), "PP_DATA");
    EXPECT_STREQ(store.getEntryName(1), "LINK_ATTACK_BOOST");
    EXPECT_STREQ(store.getEntryName(2), "LINK_SUSTAIN_BOOST");
}

TEST_F(PunchbandTest, SoloExclusionAndTheSavedSolo) {
    auto fx = makeEffect();
    set(*fx, kSplitFreq, 1000.0f);
    libFXPunchband& dsp = fx->dsp();
    set(*fx, kB1Solo, 1.0f);
    EXPECT_TRUE(dsp.isAudible(0));
    EXPECT_FALSE(dsp.isAudible(1));
    set(*fx, kB2Solo, 1.0f);
    // Exclusion must reach the parameter itself and not just the DSP flag, or the old solo would
    // still read as on.
    EXPECT_EQ(value(*fx, kB1Solo), 0.0f);
    EXPECT_EQ(value(*fx, kB2Solo), 1.0f);
    EXPECT_FALSE(dsp.isAudible(0));
    EXPECT_TRUE(dsp.isAudible(1));
    // The DSP hears band 2 alone: a low sine is mostly gone.
    fx->reset();
    // 60 Hz lies far below the 1000 Hz split, so nearly all of this tone belongs to band 1, which
    // the solo on band 2 mutes.
    const Stereo low = sine(44100, 60.0, 44100.0, 0.5f);
    const Stereo y = qor_test::runEffectBlocks(*fx, low, 512);
    // A tenth of the 0.5 that went in, so at least 20 dB down.
    EXPECT_LT(amplitudeAt(y.l, 22050, 60.0, 44100.0), 0.05);
    set(*fx, kB2Solo, 0.0f);
    EXPECT_TRUE(dsp.isAudible(0) && dsp.isAudible(1));

    // One band and back: the solo saved when band 2 went away returns.
    set(*fx, kB2Solo, 1.0f);
    set(*fx, kSplitFreq, 22050.0f);
    EXPECT_EQ(dsp.bandCount(), 1);
    // With a single band the solo on band 2 must not mute band 1, which is all there is to hear.
    EXPECT_TRUE(dsp.isAudible(0));
    EXPECT_FALSE(dsp.isAudible(1));
    // Written past the effect, straight to the DSP, so band 2's flag is off when the second band
    // returns. That isSolo(1) then reads true shows the saved solo being put back.
    dsp.setParameter(kB2Solo, 0.0f);  // the flags change with one band too
    set(*fx, kSplitFreq, 1000.0f);
    EXPECT_TRUE(dsp.isSolo(1));
    EXPECT_FALSE(dsp.isAudible(0));
    EXPECT_TRUE(dsp.isAudible(1));
}

TEST_F(PunchbandTest, LinksCopyAndFollowTheBoosts) {
    struct Case {
        int32_t link, first;
    };
    // Only band 1's row is named: the test needs band 2's boost to be the row directly after it.
    for (const Case& c : {Case{0, kB1AttackBoost}, Case{1, kB1SusBoost}}) {
        auto fx = makeEffect();
        set(*fx, c.first, 0.4f);
        set(*fx, c.first + 1, -0.3f);
        // Switching the link on copies from band 1 to band 2, so 0.4 replaces -0.3 and not the
        // other way round.
        fx->getLinkParameter(c.link)->setValue(1.0f);
        EXPECT_EQ(value(*fx, c.first + 1), value(*fx, c.first));
        EXPECT_FLOAT_EQ(value(*fx, c.first + 1), 0.4f);
        set(*fx, c.first + 1, 0.7f);
        // While linked, a write to either band moves both: band 2 was set to 0.7 and band 1 is
        // read here.
        const float linked = value(*fx, c.first);
        EXPECT_FLOAT_EQ(linked, 0.7f);
        EXPECT_EQ(value(*fx, c.first + 1), linked);
        const TransientDetector& band1 = fx->dsp().detector(0);
        // The DSP must follow as well: band 1's detector aims at the new value although only band
        // 2's row was written.
        EXPECT_EQ(c.link == 0 ? float(band1.attackBoost.target) : float(band1.sustainBoost.target), linked);
        // Unlinking moves nothing. Only the next write shows it, when band 1 goes to -0.2 and band
        // 2 stays at 0.7.
        fx->getLinkParameter(c.link)->setValue(0.0f);
        EXPECT_EQ(value(*fx, c.first), linked);
        EXPECT_EQ(value(*fx, c.first + 1), linked);
        set(*fx, c.first, -0.2f);
        EXPECT_EQ(value(*fx, c.first + 1), linked);
    }
}

TEST_F(PunchbandTest, ChunkRoundTripAndLinkEntries) {
    auto fx = makeEffect();
    set(*fx, kSplitFreq, 1234.5f);
    set(*fx, kB2Sense, 0.3f);
    set(*fx, kB1SusBoost, 0.4f);
    set(*fx, kB2SusBoost, -0.2f);
    fx->getLinkParameter(0)->setValue(1.0f);
    const std::vector<uint8_t> saved = chunkOf(*fx);
    auto other = makeEffect();
    ASSERT_TRUE(load(*other, saved));
    // Saving again must give the same bytes, which covers every stored value and both link entries
    // at once.
    EXPECT_EQ(chunkOf(*other), saved);
    EXPECT_TRUE(other->isAttackLinked());
    EXPECT_EQ(value(*other, kSplitFreq), 1234.5f);

    // A sustain link stored as 1: linked, band 1's boost copied after the load.
    CSettingStore store;
    // Builds a second chunk from the saved parameter block and a sustain link alone, leaving the
    // attack entry out.
    ASSERT_TRUE(store.parse(saved.data(), int32_t(saved.size())));
    const uint8_t* block = nullptr;
    int32_t length = 0;
    store.findData("PP_DATA", &block, &length);
    CSettingStore linked;
    linked.addData("PP_DATA", block, length);
    // The block still holds -0.2 for band 2's sustain boost. Were the link's copy made before the
    // block's values arrive, band 2 would end at -0.2 instead of 0.4.
    linked.addInt("LINK_SUSTAIN_BOOST", 1);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    linked.serialize(&blob, &size);
    auto third = makeEffect();
    // Switched on beforehand so that the missing entry has something to preserve; a load that took
    // missing for off would clear it.
    third->getLinkParameter(0)->setValue(1.0f);
    ASSERT_TRUE(third->readChunk(blob, size));
    EXPECT_TRUE(third->isSustainLinked());
    EXPECT_TRUE(third->isAttackLinked());  // no entry: left as it was
    EXPECT_EQ(value(*third, kB1SusBoost), 0.4f);
    EXPECT_EQ(value(*third, kB2SusBoost), 0.4f);
}

TEST_F(PunchbandTest, RefusedBlobsChangeNothing) {
    auto fx = makeEffect();
    set(*fx, kB1AttackBoost, 0.5f);
    const std::vector<uint8_t> before = chunkOf(*fx);
    // Half of a valid chunk: it begins correctly and then breaks off.
    std::vector<uint8_t> cut(before.begin(), before.begin() + long(before.size() / 2));
    const std::string text = "not a settings store";
    EXPECT_FALSE(fx->readChunk(text.data(), int32_t(text.size())));
    EXPECT_FALSE(load(*fx, cut));
    EXPECT_FALSE(fx->readChunk(nullptr, 10));
    CSettingStore damaged;
    // The store itself is well formed and the entry has the right name, so the refusal has to come
    // from reading its content.
    damaged.addString("PP_DATA", "ppCh but not a block");
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    damaged.serialize(&blob, &size);
    EXPECT_FALSE(fx->readChunk(blob, size));
    // Compared once after all four refusals, so a value applied before any of them was noticed
    // would show.
    EXPECT_EQ(chunkOf(*fx), before);
}

TEST_F(PunchbandTest, PresetKeepsFrameworkParametersAHostChunkRestoresThem) {
    // Hosted by the plugin because the test needs _kInputGain in the effect's property manager.
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    auto& fx = *static_cast<CFXPunchband*>(plugin.getEffect());
    Halyard::CPropertyManager& pm = *fx.getPropertyManager();
    ParameterProperty* gain = pm.findParameterByName("_kInputGain");
    ASSERT_NE(gain, nullptr);
    gain->setValue(1.5f);
    set(fx, kB1AttackBoost, 0.6f);
    const std::vector<uint8_t> saved = chunkOf(fx);
    // Moved away from the saved values, so that each load shows what it restores and what it
    // leaves.
    gain->setValue(0.7f);
    set(fx, kB1AttackBoost, -0.1f);
    set(fx, kB2Sense, 0.2f);
    ASSERT_TRUE(load(fx, saved, true));
    EXPECT_EQ(gain->getValue(), 0.7f);
    EXPECT_EQ(value(fx, kB1AttackBoost), 0.6f);
    // Band 2's sense had not been touched when the chunk was saved, so 0.75 is the value it had
    // then.
    EXPECT_EQ(value(fx, kB2Sense), 0.75f);
    // The same bytes without the preset bracket bring 1.5 back: the gain was in the chunk all
    // along and the preset load passed over it.
    ASSERT_TRUE(load(fx, saved));
    EXPECT_EQ(gain->getValue(), 1.5f);
}

TEST(PunchbandConverter, KeepsTheTextAfterTheFirstUnderscore) {
    struct Case {
        const char *stored, *id;
    };
    // The cut comes after the first underscore, whatever stands before it. An ID without one comes
    // back whole, even with the pad prefix.
    for (const Case& c : {Case{"#FX#kPad1FX0_SplitFreq", "SplitFreq"}, Case{"#FX#kPad%iFX0_B2Sense", "B2Sense"},
                          Case{"B1Solo", "B1Solo"}, Case{"#FX#kPad1FX0Split", "#FX#kPad1FX0Split"}}) {
        CInsertFX::CPadNameConverter converter(false);
        EXPECT_STREQ(converter.convertId(c.stored), c.id) << c.stored;
    }
    // With true, a name that starts with an underscore is an exception: the plain rule would have
    // returned kInputGain.
    CInsertFX::CPadNameConverter preset(true);
    EXPECT_STREQ(preset.convertId("_kInputGain"), "");
}

TEST_F(PunchbandTest, FactoryPresetsLoadWithTheirValues) {
    const ModuleKit::ModuleEntry& module = kModule;
    ASSERT_EQ(module.presets.size(), 12u);
    for (const ModuleKit::PresetEntry& preset : module.presets) {
        auto maker = makeEffect();
        std::string error;
        ASSERT_TRUE(ModuleKit::applyPreset(module, preset, *maker, &error)) << error;
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(ModuleKit::presetChunk(module, *maker, chunk, &error)) << error;
        // A second effect, so the values checked below come through the chunk and not from
        // applying the preset directly.
        auto fx = makeEffect();
        set(*fx, kB1Enabled, 0.0f);
        ASSERT_TRUE(load(*fx, chunk, true)) << preset.name;
        for (const ModuleKit::PresetSetting& s : preset.settings)
            EXPECT_EQ(fx->getPropertyManager()->findParameterByName(s.id)->getValue(), s.value) << preset.name;
        // The band was switched off before the load, so 1 can only come from the chunk.
        EXPECT_EQ(value(*fx, kB1Enabled), 1.0f);
        EXPECT_EQ(value(*fx, kB1Solo) + value(*fx, kB2Solo), 0.0f);
        // A preset may have no state; a null pointer stands for both links off.
        const auto* links = static_cast<const PresetLinks*>(preset.state);
        EXPECT_EQ(fx->isAttackLinked(), links && links->attack) << preset.name;
        EXPECT_EQ(fx->isSustainLinked(), links && links->sustain) << preset.name;
        // The loop above takes its expected values from the preset table itself, so a wrong number
        // there would pass. These are written out separately.
        if (std::string(preset.name) == "Dubstep Drums") {
            const float want[] = {1021.43f, 0.8634f, 0.1194f, 0.82f, 0.82f, -0.53f, 0.72f};
            const int32_t rows[] = {kSplitFreq,     kB1Sense,    kB2Sense,   kB1AttackBoost,
                                    kB2AttackBoost, kB1SusBoost, kB2SusBoost};
            for (int k = 0; k < 7; ++k) EXPECT_EQ(value(*fx, rows[k]), want[k]) << rows[k];
        }
    }
}

TEST_F(PunchbandTest, BlocksAllocateNothingWhileSettingsChange) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    plugin.setSampleRate(48000.0f);
    plugin.setBlockSize(512);
    plugin.reset();
    auto& fx = *static_cast<CFXPunchband*>(plugin.getEffect());
    // The editor stays open while the blocks run, so work done on its behalf falls under the same
    // limit.
    auto* editor = static_cast<CFXPunchbandEditor*>(fx.createEditor());
    editor->editorOpened();
    const Stereo x = qor_test::stereoNoise(96000, 0.8f, 5);
    Stereo y(x.size());
    // The differing periods mix the settings: the split stands at 22050 for two calls in three and
    // otherwise between 300 and 900, while solo and boosts change on cycles of four, five and
    // three.
    const long allocations = qor_test::allocationsInVaryingBlocks(plugin, x, y, [&](int k) {
        set(fx, kSplitFreq, k % 3 ? 22050.0f : 300.0f + 100.0f * float(k % 7));
        set(fx, kB1Solo, float(k % 4 == 1));
        set(fx, kB2AttackBoost, float(k % 5) * 0.4f - 0.8f);
        set(fx, kB1SusBoost, float(k % 3) * 0.9f - 0.9f);
        if (k % 7 == 0) plugin.reset();
        // Goes to 1024 at k = 0 and 256 at k = 9, so the size also rises above the 512 set at the
        // start.
        if (k % 9 == 0) plugin.setBlockSize(k % 2 ? 256 : 1024);
    });
    EXPECT_EQ(allocations, 0);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
    // Either counter may be back at zero when the run ends, so the sum is tested to show that the
    // history was fed.
    EXPECT_GT(fx.history(0).getWritePosition() + fx.history(0).getSampleCounter(), 0);
}

}  // namespace
}  // namespace punchband_test
