// The effect class: identity, the parameter table, what each row sends to the
// processor, the option texts, the split ranges and the band solo state.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "bandwide_fixture.h"
#include "effects/bandwide/BandwideResources.h"
#include "effects/bandwide/CFXBandwide.h"
#include "modules/kit/ModuleKit.h"
#include "halyard/CInsertFX.h"
#include "tests/support/parameter_rows.h"
#include "tests/support/test_support.h"

namespace bandwide_test {
namespace {

using Bandwide::CFXBandwide;
using namespace Bandwide;

// Drives a Bandwide effect the way a host would and checks what comes out on the other side.
// Values go in through numbered parameter rows, and the tests read them back as processor targets,
// display texts, parameter ranges or listener calls. The fixture's static helpers wrap that row
// access, and the tests build their effects with makeEffect, so no state passes from one test to
// the next. Within a test the order of calls matters, because later steps start from the values,
// ranges and solo state that earlier ones left. The last two tests check the module's preset and
// image tables.
class BandwideEffect : public qor_test::HomeTest {
protected:
    static std::unique_ptr<CFXBandwide> makeEffect() {
        auto fx = std::make_unique<CFXBandwide>();
        fx->setBlockSize(512);
        fx->setSampleRate(48000.0f);
        settle(fx->processor());
        return fx;
    }
    static void set(CFXBandwide& fx, int row, float value) { fx.getParameter(row)->setValue(value); }
    static float value(CFXBandwide& fx, int row) { return fx.getParameter(row)->getValue(); }
    static float minOf(CFXBandwide& fx, int row) { return fx.getParameter(row)->getMin(); }
    static float maxOf(CFXBandwide& fx, int row) { return fx.getParameter(row)->getMax(); }
    static std::string text(CFXBandwide& fx, int row) {
        // Zero-filled, so the result is a terminated string even if the formatter writes nothing.
        // The return copies the text into a std::string before this local array goes away.
        char buffer[Halyard::kDisplayTextSize] = {};
        Halyard::ParameterProperty* p = fx.getParameter(row);
        p->formatValue(p->getValue(), buffer, 0);
        return buffer;
    }
};

TEST_F(BandwideEffect, IdentityAndEveryRowOfTheTable) {
    EXPECT_STREQ(getPluginName(), "QOR Bandwide");
    EXPECT_EQ(getPluginUniqueID(), 0x51776964);
    // The same id spelt as characters: 'Q' is 0x51, 'w' 0x77, 'i' 0x69 and 'd' 0x64. Shifts bind
    // tighter than |, so the four bytes land side by side as 0x51776964.
    EXPECT_EQ(getPluginUniqueID(), int32_t('Q') << 24 | 'w' << 16 | 'i' << 8 | 'd');
    EXPECT_FALSE(hasSidechainInput());
    auto fx = makeEffect();
    EXPECT_STREQ(fx->getEffectName(), "Bandwide");
    EXPECT_EQ(fx->getParameterCount(), 18);
    EXPECT_EQ(fx->getLatency(), 0);
    qor_test::expectParameterTable(*fx, "tests/effects/bandwide/parameter_table.txt");
    for (int row = 0; row < kParameterCount; ++row) {
        Halyard::ParameterProperty* p = fx->getParameter(row);
        ASSERT_NE(p, nullptr) << row;
        // The row number doubles as the parameter's code, which is what lets the helpers address a
        // parameter by its row constant.
        EXPECT_EQ(p->parameterCode, row);
        EXPECT_EQ(p->plainFormatter != nullptr, row == kBandCount || row == kSlope) << row;
        ASSERT_NE(fx->getModulationAmount(row), nullptr);
        EXPECT_EQ(*fx->getModulationAmount(row), 0.0f);
    }
    // The table has rows 0 to 17, so 18 is the first index past the end. Unknown rows must give
    // null from all three lookups rather than reach beyond the table.
    for (const int row : {18, -1, 0x62797073}) {
        EXPECT_EQ(fx->getParameter(row), nullptr) << row;
        EXPECT_EQ(fx->getParameterDescriptor(row), nullptr) << row;
        EXPECT_EQ(fx->getModulationAmount(row), nullptr) << row;
    }
}

TEST_F(BandwideEffect, RowsReachTheProcessorConverted) {
    auto fx = makeEffect();
    libFX::CBandwide& p = fx->processor();
    struct BandCase {
        float value;
        int bands;
    };
    // The value is a zero-based step and the processor gets a count, so step 3 means 4 bands. The
    // last two cases pin the conversion between steps: truncation would turn 2.99 into 3 bands,
    // and rounding to nearest would turn 1.97 into 3 bands. Neither is accepted.
    for (const BandCase c :
         {BandCase{0, 1}, BandCase{1, 2}, BandCase{2, 3}, BandCase{3, 4}, BandCase{2.99f, 4}, BandCase{1.97f, 2}}) {
        set(*fx, kBandCount, c.value);
        settle(p);
        EXPECT_EQ(p.bandCount(), c.bands) << c.value;
        EXPECT_EQ(fx->currentBandCount(), c.bands) << c.value;
    }
    struct GainCase {
        float db;
        float factor;
    };
    // Decibels become an amplitude factor, 10^(dB/20): 24 dB gives 10^1.2 = 15.848932. The
    // tolerance scales with the factor because the cases span a ratio of about 250. No settle call
    // stands between setting and reading, so the target has to be written during setValue.
    for (const GainCase c : {GainCase{-24, 0.0630957f}, GainCase{0, 1.0f}, GainCase{24, 15.848932f}})
        for (int band = 0; band < kBands; ++band) {
            set(*fx, gainRow(band), c.db);
            EXPECT_NEAR(p.band(band).gainTarget.load(), c.factor, c.factor * 1e-6f) << c.db;
        }
    set(*fx, kGain1, 0.0f);
    // 0 dB is compared exactly, so a band at its neutral gain passes through a factor of 1 with no
    // rounding error.
    EXPECT_EQ(p.band(0).gainTarget.load(), 1.0f);

    // Slope 1.97 arrives as 1.99 and the processor picks 48 dB/oct; were it sent
    // as it is, 24 dB/oct. Likewise 0.97 gives 24 instead of 12.
    struct SlopeCase {
        float value;
        int order;
    };
    // The order counts steps of 12 dB/oct: order 1 is 12, 2 is 24, 4 is 48 and 8 is 96.
    for (const SlopeCase c :
         {SlopeCase{2, 4}, SlopeCase{1.97f, 4}, SlopeCase{0.97f, 2}, SlopeCase{0, 1}, SlopeCase{3, 8}}) {
        set(*fx, kSlope, c.value);
        settle(p);
        EXPECT_EQ(p.crossover().mainPair.left.order, c.order) << c.value;
    }
    set(*fx, kStLevel3, 7.5f);
    set(*fx, kMnLevel4, 0.25f);
    // Levels arrive unconverted. The row names count bands from 1 and band() from 0, so StLevel3
    // belongs to band(2).
    EXPECT_EQ(p.band(2).sideTarget.load(), 7.5f);
    EXPECT_EQ(p.band(3).midTarget.load(), 0.25f);

    // A parameter that holds no number changes nothing.
    fx->getParameter(kBandCount)->setNormalized(NAN);
    fx->getParameter(kGain2)->setNormalized(NAN);
    settle(p);
    // These are leftovers of the loops above: 1.97 was the last band count case, giving 2 bands,
    // and 24 dB the last gain. Reordering those cases changes what is expected here.
    EXPECT_EQ(p.bandCount(), 2);
    EXPECT_NEAR(p.band(1).gainTarget.load(), 15.848932f, 1e-5f);
}

TEST_F(BandwideEffect, OptionTexts) {
    auto fx = makeEffect();
    struct Case {
        int row;
        float value;
        const char* shown;
    };
    // The texts must agree with the conversion the processor sees: 1.99 shows as "3 Bands", the
    // step above, not the truncated "2 Bands".
    for (const Case c :
         {Case{kSlope, 0, "12"}, Case{kSlope, 1, "24"}, Case{kSlope, 2, "48"}, Case{kSlope, 3, "96"},
          Case{kBandCount, 3, "4 Bands"}, Case{kBandCount, 0, "1 Band"}, Case{kBandCount, 1.99f, "3 Bands"}}) {
        set(*fx, c.row, c.value);
        EXPECT_EQ(text(*fx, c.row), c.shown) << c.value;
    }
    char buffer[64];
    // The formatters are called directly here, so no parameter range limits the value first.
    // Out-of-range values end at the first or last text. NaN and 1e30 have no int equivalent, and
    // converting them is undefined in C++, so the formatter has to deal with them before it picks
    // an entry.
    formatBandCount(-1.0f, buffer, true);
    EXPECT_STREQ(buffer, "1 Band");
    formatBandCount(9.0f, buffer, true);
    EXPECT_STREQ(buffer, "4 Bands");
    formatSlope(-3.0f, buffer, false);
    EXPECT_STREQ(buffer, "12");
    formatSlope(NAN, buffer, false);
    EXPECT_STREQ(buffer, "12");
    formatSlope(1e30f, buffer, false);
    EXPECT_STREQ(buffer, "96");
}

TEST_F(BandwideEffect, SplitRangesFollowTheBandCount) {
    auto fx = makeEffect();
    // Four bands at 250, 4000, 8000 Hz.
    EXPECT_EQ(minOf(*fx, kSplitFreq1), 50.0f);
    // Neighbouring splits limit one another: the upper limit is 0.75 times the next split, here
    // 0.75 x 4000 = 3000, and the lower limit is about 4/3 of the previous one.
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 3000.0f);
    EXPECT_NEAR(minOf(*fx, kSplitFreq2), 333.333f, 1e-3f);
    // The sum is formed in double and narrowed once, as the exact comparison requires. The
    // four-band factor has six digits and the three-band one below seven. At 250 Hz the results
    // differ by 0.000075, more than the float spacing of about 0.00003 there, so the two cannot be
    // swapped.
    EXPECT_EQ(minOf(*fx, kSplitFreq2), float(250.0 + 0.333333 * 250.0));
    EXPECT_EQ(maxOf(*fx, kSplitFreq2), 6000.0f);
    EXPECT_NEAR(minOf(*fx, kSplitFreq3), 5333.332f, 1e-3f);
    EXPECT_EQ(maxOf(*fx, kSplitFreq3), 14000.0f);

    // Three bands: split 1 up to 0.75 x split 2 (at most 10500), split 2 from
    // 1.3333333 x split 1; split 3 keeps its range.
    set(*fx, kBandCount, 2);
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 3000.0f);
    EXPECT_EQ(minOf(*fx, kSplitFreq2), float(250.0 + 0.3333333 * 250.0));
    // With three bands split 3 no longer limits split 2, whose maximum rises from 0.75 x 8000 =
    // 6000 to the fixed 14000.
    EXPECT_EQ(maxOf(*fx, kSplitFreq2), 14000.0f);
    EXPECT_NEAR(minOf(*fx, kSplitFreq3), 5333.332f, 1e-3f);
    set(*fx, kSplitFreq2, 14000.0f);
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 10500.0f);
    set(*fx, kSplitFreq1, 9000.0f);
    EXPECT_EQ(minOf(*fx, kSplitFreq2), float(9000.0 + 0.3333333 * 9000.0));
    // Narrowing moves a value that falls outside, and the processor follows.
    set(*fx, kSplitFreq2, 1000.0f);
    // Split 1 at 9000 puts the lower limit of split 2 near 12000, so the requested 1000 is raised
    // to that limit.
    EXPECT_EQ(value(*fx, kSplitFreq2), minOf(*fx, kSplitFreq2));
    set(*fx, kSplitFreq1, 250.0f);
    set(*fx, kSplitFreq2, 1000.0f);
    // Split 1 had to go back to 250 first. That lowers the limit of split 2 to about 333, and 1000
    // is then accepted as it is.
    EXPECT_EQ(value(*fx, kSplitFreq2), 1000.0f);
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 750.0f);

    // Two bands: split 1 from 50 to 14000; one band: nothing changes.
    set(*fx, kBandCount, 1);
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 14000.0f);
    set(*fx, kBandCount, 0);
    set(*fx, kSplitFreq1, 12000.0f);
    // With two bands or fewer, split 2 at 1000 no longer holds split 1 down to 750.
    EXPECT_EQ(value(*fx, kSplitFreq1), 12000.0f);
    EXPECT_EQ(maxOf(*fx, kSplitFreq1), 14000.0f);
    EXPECT_EQ(maxOf(*fx, kSplitFreq2), 14000.0f);
}

// Counts the notifications a parameter gives its listeners.
struct Counter : Halyard::ParameterChangeListener {
    int calls = 0;
    void parameterChanged(Halyard::IPluginParameter*) override { ++calls; }
};

TEST_F(BandwideEffect, RangeChangesTellTheOtherListenersEvenWhenValuesStay) {
    auto fx = makeEffect();
    Counter views[kSplits];
    for (int k = 0; k < kSplits; ++k) fx->getParameter(splitRow(k))->addListener(&views[k], false);
    set(*fx, kMix, 0.5f);
    for (const Counter& c : views) EXPECT_EQ(c.calls, 0);
    // The split's own change, then one range notice for each split.
    set(*fx, kSplitFreq2, 4100.0f);
    // Moving split 2 to 4100 changes the limits around it, but splits 1 and 3 at 250 and 8000 stay
    // inside theirs. They still get one notice each, so a view can redraw its range.
    EXPECT_EQ(views[0].calls, 1);
    EXPECT_EQ(views[1].calls, 2);
    EXPECT_EQ(views[2].calls, 1);
    // The counters are declared after the effect and so destroyed before it. Without this the
    // parameters would be left with pointers to dead listeners.
    for (int k = 0; k < kSplits; ++k) fx->getParameter(splitRow(k))->removeListener(&views[k]);
}

TEST_F(BandwideEffect, SoloAndMuteOfTheBands) {
    auto fx = makeEffect();
    bool mute[4], solo[4];
    auto state = [&] {
        fx->getSoloMute(mute, solo);
        std::string s;
        // Solo is tested first, so a band reported as both soloed and muted shows as S.
        for (int k = 0; k < 4; ++k) s += solo[k] ? 'S' : mute[k] ? 'M' : '-';
        return s;
    };
    auto enabled = [&] {
        std::string s;
        for (int k = 0; k < 4; ++k) s += fx->processor().band(k).enable.load() == 1.0f ? '1' : '0';
        return s;
    };

    // The first pair of arguments is a band and its mute state, the second a band and its solo
    // state. Bands count from 0, and -1 leaves that kind alone.
    fx->setSoloMute(0, true, -1, false);  // the user mutes band 1
    EXPECT_EQ(state(), "M---");
    EXPECT_EQ(enabled(), "0111");
    // A solo reports the other bands as muted without forgetting the user's own mute of band 1,
    // which comes back once the last solo is released.
    fx->setSoloMute(-1, false, 1, true);  // solo band 2
    EXPECT_EQ(state(), "MSMM");
    EXPECT_EQ(enabled(), "0100");
    fx->setSoloMute(2, false, -1, false);  // unmuting band 3 solos it too
    EXPECT_EQ(state(), "MSSM");
    EXPECT_EQ(enabled(), "0110");
    fx->setSoloMute(-1, false, 2, false);  // releasing one of two solos mutes it
    EXPECT_EQ(state(), "MSMM");
    fx->setSoloMute(-1, false, 1, false);  // releasing the last restores the user's mutes
    EXPECT_EQ(state(), "M---");
    EXPECT_EQ(enabled(), "0111");

    // Muting the only soloed band leaves all four silent.
    fx->setSoloMute(-1, false, 3, true);
    EXPECT_EQ(state(), "MMMS");
    // Muting differs from releasing the solo: release brings back the user's mutes, while this
    // keeps the other bands silent as well.
    fx->setSoloMute(3, true, -1, false);
    EXPECT_EQ(state(), "MMMM");
    EXPECT_EQ(enabled(), "0000");

    // Bands out of range change nothing of their kind.
    fx->setSoloMute(7, false, -3, true);
    EXPECT_EQ(state(), "MMMM");
    fx->clearSoloMute();
    // Clearing also drops the user's mute of band 1, so no earlier state returns.
    EXPECT_EQ(state(), "----");
    EXPECT_EQ(enabled(), "1111");
}

}  // namespace
}  // namespace bandwide_test

namespace bandwide_test {
namespace {

TEST_F(BandwideEffect, FactoryPresetTablesApplyAsWritten) {
    std::set<std::string> names;
    std::set<std::string> categories;
    for (const ModuleKit::PresetEntry& preset : kModule.presets) {
        // insert reports false in second when the key is already there, so two presets sharing a
        // key fail here.
        EXPECT_TRUE(names.insert(ModuleKit::presetKey(preset)).second) << preset.name;
        categories.insert(preset.category);
        // Every setting names a parameter, leaves its default and survives the
        // ranges the later settings set.
        auto fx = makeEffect();
        std::string error;
        EXPECT_TRUE(ModuleKit::applyPreset(kModule, preset, *fx, &error)) << error;
    }
    EXPECT_EQ(categories.size(), 2u);
}

TEST_F(BandwideEffect, ImageTableHoldsTheEditorsImages) {
    using Image = ModuleKit::ImageEntry;
    std::map<std::string, Image> byName;
    for (const Image& image : kModule.images) {
        EXPECT_TRUE(byName.emplace(image.name, image).second) << image.name;
        // Frames are stacked vertically in equal heights, so the height must divide evenly.
        // MiniDial.png has 975 / 65 = 15 rows per frame, which makes its frames square.
        EXPECT_EQ(image.height % image.frames, 0) << image.name;
    }
    const Image& mini = byName.at("MiniDial.png");
    EXPECT_EQ(mini.width, 15);
    EXPECT_EQ(mini.height, 975);
    EXPECT_EQ(mini.frames, 65);
    for (const char* name : {"Solo.png", "Mute.png"}) {
        EXPECT_EQ(byName.at(name).width, 27);
        EXPECT_EQ(byName.at(name).height / byName.at(name).frames, 20);
    }
    const Image& background = byName.at("Background.png");
    EXPECT_EQ(background.width, 700);
    // The shell's read-out line below the editor's lowest read-outs (406).
    EXPECT_GE(background.height - 32, 420);
}

}  // namespace
}  // namespace bandwide_test
