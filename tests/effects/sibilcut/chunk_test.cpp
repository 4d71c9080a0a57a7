// The effect chunk: "PP_DATA" alone, byte-identical round trips, host chunks
// and presets without the entry, blobs that change nothing, the factory
// presets in their stored form from their files, and the editor any chunk
// makes.
#include <algorithm>
#include <filesystem>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "effects/sibilcut/SibilcutResources.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "insertfx/CSinglePresetFile.h"
#include "modules/kit/ModuleKit.h"
#include "sibilcut_fixture.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/stored_block.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;
using fuzz_support::chunkOf;
namespace fs = std::filesystem;

// Copies the bytes out, so that the result does not depend on the store's buffer after the call.
std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

// Values in row order, the same order as defaults(), so that two effects or an effect and the
// table can be compared with ==.
std::vector<float> valuesOf(CFXSibilcut& fx) {
    std::vector<float> v;
    for (int32_t i = 0; i < kParameterCount; ++i) v.push_back(fx.getParameter(i)->getValue());
    return v;
}

std::vector<float> defaults() {
    std::vector<float> v;
    for (const Halyard::ParameterDescriptor& row : kSibilcutParameters) v.push_back(row.defaultValue);
    return v;
}

// An unknown name is reported and gives an empty list. ADD_FAILURE is used because the ASSERT
// macros return without a value and so do not compile in a function that returns one.
std::vector<ModuleKit::PresetSetting> settingsOf(const char* name) {
    for (const ModuleKit::PresetEntry& p : kModule.presets)
        if (std::string(p.name) == name) return {p.settings.begin(), p.settings.end()};
    ADD_FAILURE() << "no preset " << name;
    return {};
}

class SibilcutChunk : public SibilcutEffectTest {
protected:
    // Framework settings a preset must leave as they are.
    static void setFrameworkAside(CKeystone_HalyardPlugin& plugin) {
        // expectFrameworkAside() looks for these same three numbers; change them together.
        plugin.findParameterByName("_kInputGain")->setValue(0.5f);
        plugin.findParameterByName("_kLimiterRelease")->setValue(300.0f);
        plugin.findParameterByName("_kLimiterEnable")->setValue(0.0f);
    }
    // Also checks kBypass, which setFrameworkAside() does not touch: it has to be still at 0.
    static void expectFrameworkAside(CKeystone_HalyardPlugin& plugin, const char* preset) {
        EXPECT_EQ(plugin.findParameterByName("_kInputGain")->getValue(), 0.5f) << preset;
        EXPECT_EQ(plugin.findParameterByName("_kLimiterRelease")->getValue(), 300.0f) << preset;
        EXPECT_EQ(plugin.findParameterByName("_kLimiterEnable")->getValue(), 0.0f) << preset;
        EXPECT_EQ(plugin.findParameterByName("kBypass")->getValue(), 0.0f) << preset;
    }
    // Every row at the preset's value or its default, in the engine too.
    static void expectPreset(CFXSibilcut& fx, const char* preset, std::span<const ModuleKit::PresetSetting> settings) {
        for (int32_t i = 0; i < kParameterCount; ++i) {
            // Start from the default, let a setting with the row's id replace it, then clamp to
            // the row's range. A row the preset does not name must therefore be back at its
            // default, not at whatever it held before.
            float expected = kSibilcutParameters[i].defaultValue;
            for (const ModuleKit::PresetSetting& s : settings)
                if (kSibilcutParameters[i].id == s.id) expected = s.value;
            expected = std::clamp(expected, kSibilcutParameters[i].minimum, kSibilcutParameters[i].maximum);
            EXPECT_EQ(value(fx, i), expected) << preset << " " << kSibilcutParameters[i].id;
        }
        // The parameters could be right while the engine still aims at the old band, so both edges
        // are read there too.
        EXPECT_EQ(fx.engine()->getLowTarget(), value(fx, kLowFrequency)) << preset;
        EXPECT_EQ(fx.engine()->getHighTarget(), value(fx, kHighFrequency)) << preset;
    }
    // Reads a chunk either bare or between beginPresetLoad() and endPresetLoad(). The end call is
    // made for a refused chunk too, so the pair stays balanced; the result is what readChunk()
    // said.
    static bool load(CFXSibilcut& fx, const std::vector<uint8_t>& blob, bool preset) {
        if (preset) fx.beginPresetLoad();
        const bool taken = fx.readChunk(blob.data(), int32_t(blob.size()));
        if (preset) fx.endPresetLoad();
        return taken;
    }
    // The high edge goes before the low one: the low edge is held at the current high edge, so
    // 9000 might not land if it came first. kDetectionSolo is not set here.
    static void changeEveryRow(CFXSibilcut& fx) {
        set(fx, kSidechain, 1);
        set(fx, kDetectionGain, 2.0f);
        set(fx, kHighFrequency, 11000);
        set(fx, kLowFrequency, 9000);
        set(fx, kProcessingSolo, 1);
        set(fx, kThreshold, 0.1f);
        set(fx, kRange, 0.2f);
        set(fx, kProcessWidth, 0.7f);
        set(fx, kSpeed, 0.3f);
    }
};

TEST_F(SibilcutChunk, HoldsOnlyTheParameterBlockAndRoundTripsByteForByte) {
    auto fx = makeEffect();
    changeEveryRow(*fx);
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    CSettingStore store;
    // Parsed by a separate store, so the entry count and name are checked without the effect's own
    // reader.
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(store.getEntryCount(), 1);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));

    auto copy = makeEffect();
    EXPECT_TRUE(load(*copy, chunk, false));
    // Equal bytes show that writing again loses nothing, equal values that the parameters took
    // them, and the engine checks below that they went on to the processing.
    EXPECT_EQ(chunkOf(*copy), chunk);
    EXPECT_EQ(valuesOf(*copy), valuesOf(*fx));
    EXPECT_TRUE(copy->engine()->isProcessingSolo());
    EXPECT_EQ(copy->engine()->getLowTarget(), 9000.0f);
}

TEST_F(SibilcutChunk, BytesThatHoldNoSettingsChangeNothing) {
    auto good = makeEffect();
    const std::vector<uint8_t> chunk = chunkOf(*good);
    CSettingStore damaged;
    // The right entry name around bytes that are no parameter block; the next store is the
    // reverse, well formed but without PP_DATA.
    std::vector<uint8_t> block(40, 0x5A);
    damaged.addData("PP_DATA", block.data(), int32_t(block.size()));
    CSettingStore other;
    other.addInt("SOMETHING_ELSE", 3);
    // The index k in a failure message counts this list from 0: empty, too short, cut in half,
    // filler bytes, damaged block, foreign entry.
    const std::vector<std::vector<uint8_t>> blobs = {
        {},
        {1, 2, 3},
        std::vector<uint8_t>(chunk.begin(), chunk.begin() + long(chunk.size() / 2)),
        std::vector<uint8_t>(300, 0xFF),
        blobOf(damaged),
        blobOf(other),
    };
    for (size_t k = 0; k < blobs.size(); ++k) {
        for (bool preset : {false, true}) {
            auto fx = makeEffect();
            // Moved away from the defaults first, because a reader that reset the effect before
            // refusing the blob would otherwise go unnoticed.
            changeEveryRow(*fx);
            const std::vector<uint8_t> before = chunkOf(*fx);
            EXPECT_FALSE(load(*fx, blobs[k], preset)) << k;
            // Compares whole chunks, so a single row taken from a refused blob would show, with
            // the preset bracket as well as without.
            EXPECT_EQ(chunkOf(*fx), before) << k << " " << preset;
            EXPECT_EQ(fx->editor(), nullptr) << "no editor view is made for a chunk " << k;
        }
    }
    auto fx = makeEffect();
    // A null pointer with a size that is not zero must not be read; the fresh effect stays at its
    // defaults.
    fx->setChunk(nullptr, 100);
    EXPECT_EQ(valuesOf(*fx), defaults());
}

TEST_F(SibilcutChunk, AChunkMakesNoEditorViewAndKeepsTheOneMade) {
    auto fx = makeEffect();
    EXPECT_EQ(fx->editor(), nullptr);
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    fx->setChunk(chunk.data(), int32_t(chunk.size()));
    EXPECT_EQ(fx->editor(), nullptr);
    // The first call makes the view; the second one below has to return the same pointer, not a
    // new view. A chunk in between must not replace it, or a pointer held by a caller would go
    // stale.
    auto* view = static_cast<CFXSibilcutEditor*>(fx->createEditor());
    ASSERT_NE(view, nullptr);
    fx->setChunk(chunk.data(), int32_t(chunk.size()));
    EXPECT_EQ(fx->editor(), view);
    EXPECT_EQ(fx->createEditor(), view);
    // Making the view does not open it.
    EXPECT_FALSE(view->isOpened());
}

TEST_F(SibilcutChunk, PresetsLandWholeEvenAgainstTheOldBand) {
    // A preset whose band lies above the current one: with values landing one
    // by one, the low edge would be held at the old high edge.
    auto source = makeEffect();
    set(*source, kHighFrequency, 11000);
    set(*source, kLowFrequency, 10000);
    const std::vector<uint8_t> chunk = chunkOf(*source);
    // Both ways of loading have to take the two edges as a pair, in the parameters and in the
    // engine's targets.
    for (bool preset : {true, false}) {
        auto fx = makeEffect();
        ASSERT_TRUE(load(*fx, chunk, preset));
        EXPECT_EQ(value(*fx, kLowFrequency), 10000.0f) << preset;
        EXPECT_EQ(value(*fx, kHighFrequency), 11000.0f) << preset;
        EXPECT_EQ(fx->engine()->getLowTarget(), 10000.0f) << preset;
        EXPECT_EQ(fx->engine()->getHighTarget(), 11000.0f) << preset;
    }
}

TEST_F(SibilcutChunk, StoredIdsWithTheirPrefixFindTheirRows) {
    struct Case {
        const char* stored;
        const char* current;
    };
    // A pad prefix is cut whether it holds a number or a literal %i. A bare id passes through, and
    // so does a prefix with no underscore and name after it. A framework id comes back empty, so
    // that it matches no row of the effect.
    const Case cases[] = {
        {"#FX#kPad1FX0_LowFrequency", "LowFrequency"},
        {"#FX#kPad%iFX0_Speed", "Speed"},
        {"Range", "Range"},
        {"#FX#kPad1FX0", "#FX#kPad1FX0"},
        {"_kInputGain", ""},
    };
    CInsertFX::CPadNameConverter converter(0, 0, true);
    for (const Case& c : cases) EXPECT_STREQ(converter.convertId(c.stored), c.current) << c.stored;
    // With false as the last argument the framework's id is kept as it is.
    CInsertFX::CPadNameConverter host(0, 0, false);
    EXPECT_STREQ(host.convertId("_kInputGain"), "_kInputGain");
}

TEST_F(SibilcutChunk, FactoryPresetsAreTheSeventeenOfTheTable) {
    ASSERT_EQ(kModule.presets.size(), 17u);
    std::set<std::string> names;
    for (const ModuleKit::PresetEntry& p : kModule.presets) {
        // insert() reports false in second for a name already in the set, so duplicates fail here.
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        for (const ModuleKit::PresetSetting& s : p.settings) {
            // The temporary effect lives to the end of this statement, long enough for the lookup,
            // which returns a plain index.
            const int32_t row = ModuleKit::findParameter(*makeEffect(), s.id);
            // The comparison with kSidechain shuts out that row and any lower index. Presets may
            // not name the side-chain or solo rows.
            EXPECT_TRUE(row > kSidechain && row != kDetectionSolo && row != kProcessingSolo) << p.name << " " << s.id;
        }
    }
    struct Spot {
        const char* preset;
        const char* id;
        float value;
    };
    const Spot spots[] = {
        {"Female Sibilcut 3", "LowFrequency", 8810.26f}, {"Female Sibilcut 3", "HighFrequency", 9190.86f},
        {"Snare Eliminator", "LowFrequency", 4000},      {"Treble Booster", "Range", 4.1917f},
        {"Special FX3", "Threshold", 0.0350153f},        {"Drum De-Sharper", "Speed", 0.4436f},
    };
    for (const Spot& spot : spots) {
        // Kept in a local because the iterator below points into it; two separate calls would give
        // iterators into different vectors.
        const std::vector<ModuleKit::PresetSetting> settings = settingsOf(spot.preset);
        auto it = std::find_if(settings.begin(), settings.end(),
                               [&](const ModuleKit::PresetSetting& s) { return std::string(s.id) == spot.id; });
        // Has to stop the test: the next line reads through the iterator, which is not allowed at
        // end().
        ASSERT_NE(it, settings.end()) << spot.preset << " " << spot.id;
        EXPECT_EQ(it->value, spot.value) << spot.preset << " " << spot.id;
    }
}

TEST_F(SibilcutChunk, EachFactoryPresetLoadsFromItsFileAndLeavesTheFrameworkAlone) {
    // The expected order of the stored records: the table's rows under their prefix, then the five
    // framework ids. The comparison below is of the whole list, so a moved or extra record fails
    // too.
    std::vector<std::string> ids;
    for (const Halyard::ParameterDescriptor& row : kSibilcutParameters) ids.push_back("#FX#kPad1FX0_" + row.id);
    for (const char* id : {"_kInputGain", "_kOutputGain", "_kLimiterEnable", "_kLimiterRelease", "kBypass"})
        ids.push_back(id);
    for (const ModuleKit::PresetEntry& preset : kModule.presets) {
        // The file as the module's preset maker writes it: rows in list order
        // under the prefix, then the framework's records. The low edge comes
        // before the high one, so a band above the fresh one ("Female Sibilcut
        // 3") lands whole only when the pair is taken together.
        const fs::path path = home_.root() / (std::string(preset.name) + ".fxPreset");
        {
            // The writing effect lives in this inner scope and is gone before the file is read, so
            // the values can reach the plugin only through the file.
            auto fresh = makeEffect();
            std::string why;
            ASSERT_TRUE(ModuleKit::applyPreset(kModule, preset, *fresh, &why)) << why;
            std::vector<uint8_t> chunk;
            ASSERT_TRUE(ModuleKit::presetChunk(kModule, *fresh, chunk, &why)) << why;
            EXPECT_EQ(qor_test::storedIds(qor_test::parameterBlockOf(chunk)), ids) << preset.name;
            Velum::CSinglePresetFile out;
            ASSERT_EQ(out.writeChunk(fresh->getEffectName(), chunk.data(), uint32_t(chunk.size()), path.c_str()), 1)
                << preset.name;
        }
        CKeystone_HalyardPlugin plugin(nullptr);
        // Done before reading, because the file carries records for these settings as well: if the
        // read applied them, these values would be overwritten.
        setFrameworkAside(plugin);
        CFXSibilcut& fx = *static_cast<CFXSibilcut*>(plugin.getEffect());
        Velum::CSinglePresetFile in;
        // The return value and the read status are checked separately: the status has to say that
        // the preset was loaded.
        ASSERT_EQ(in.read(&fx, path.c_str()), 1);
        ASSERT_EQ(in.getReadStatus(), Velum::CSinglePresetFile::kReadLoaded) << preset.name;
        // The writer was given the effect's name and the path, so the preset's name has to come
        // back from the file's name without its extension.
        EXPECT_STREQ(in.getPresetName(), preset.name);
        expectPreset(fx, preset.name, preset.settings);
        expectFrameworkAside(plugin, preset.name);
    }
}

}  // namespace
}  // namespace sibilcut_test
