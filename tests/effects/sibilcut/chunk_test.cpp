// The effect chunk: "PP_DATA" alone, byte-identical round trips, host chunks
// and presets without the entry, blobs that change nothing, the factory
// presets in their stored form, and the editor any chunk makes.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "effects/sibilcut/CFXSibilcutEditor.h"
#include "effects/sibilcut/SibilcutResources.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/CPropertyManager.h"
#include "halyard/CSettingStore.h"
#include "insertfx/CSinglePresetFile.h"
#include "sibilcut_fixture.h"
#include "tests/fuzz/fuzz_support.h"

namespace sibilcut_test {
namespace {

using namespace Sibilcut;
using fuzz_support::chunkOf;
namespace fs = std::filesystem;

std::vector<uint8_t> blobOf(CSettingStore& store) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    return std::vector<uint8_t>(blob, blob + size);
}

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

class SibilcutChunk : public SibilcutEffectTest {
protected:
    static bool load(CFXSibilcut& fx, const std::vector<uint8_t>& blob, bool preset) {
        if (preset) fx.beginPresetLoad();
        const bool taken = fx.readChunk(blob.data(), int32_t(blob.size()));
        if (preset) fx.endPresetLoad();
        return taken;
    }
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
    ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
    EXPECT_EQ(store.getEntryCount(), 1);
    EXPECT_TRUE(store.hasEntry("PP_DATA"));

    auto copy = makeEffect();
    EXPECT_TRUE(load(*copy, chunk, false));
    EXPECT_EQ(chunkOf(*copy), chunk);
    EXPECT_EQ(valuesOf(*copy), valuesOf(*fx));
    EXPECT_TRUE(copy->engine()->isProcessingSolo());
    EXPECT_EQ(copy->engine()->getLowTarget(), 9000.0f);
}

TEST_F(SibilcutChunk, WithoutTheBlockAHostChunkResetsAndAPresetKeeps) {
    CSettingStore other;
    other.addInt("SOMETHING_ELSE", 3);
    const std::vector<uint8_t> blob = blobOf(other);
    for (bool preset : {false, true}) {
        auto fx = makeEffect();
        changeEveryRow(*fx);
        const std::vector<float> before = valuesOf(*fx);
        EXPECT_TRUE(load(*fx, blob, preset));
        EXPECT_EQ(valuesOf(*fx), preset ? before : defaults()) << preset;
        EXPECT_EQ(fx->engine()->getLowTarget(), preset ? 9000.0f : 6000.0f) << preset;
    }
}

TEST_F(SibilcutChunk, BytesThatHoldNoSettingsChangeNothing) {
    auto good = makeEffect();
    const std::vector<uint8_t> chunk = chunkOf(*good);
    CSettingStore damaged;
    std::vector<uint8_t> block(40, 0x5A);
    damaged.addData("PP_DATA", block.data(), int32_t(block.size()));
    const std::vector<std::vector<uint8_t>> blobs = {
        {},
        {1, 2, 3},
        std::vector<uint8_t>(chunk.begin(), chunk.begin() + long(chunk.size() / 2)),
        std::vector<uint8_t>(300, 0xFF),
        blobOf(damaged),
    };
    for (size_t k = 0; k < blobs.size(); ++k) {
        for (bool preset : {false, true}) {
            auto fx = makeEffect();
            changeEveryRow(*fx);
            const std::vector<uint8_t> before = chunkOf(*fx);
            EXPECT_FALSE(load(*fx, blobs[k], preset)) << k;
            EXPECT_EQ(chunkOf(*fx), before) << k << " " << preset;
            EXPECT_NE(fx->editor(), nullptr) << "the editor view is made for any chunk " << k;
        }
    }
    auto fx = makeEffect();
    fx->setChunk(nullptr, 100);
    EXPECT_EQ(valuesOf(*fx), defaults());
}

TEST_F(SibilcutChunk, AnyChunkMakesTheEditorViewOnce) {
    auto fx = makeEffect();
    EXPECT_EQ(fx->editor(), nullptr);
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    fx->setChunk(chunk.data(), int32_t(chunk.size()));
    CFXSibilcutEditor* view = fx->editor();
    ASSERT_NE(view, nullptr);
    fx->setChunk(chunk.data(), int32_t(chunk.size()));
    EXPECT_EQ(fx->editor(), view);
    EXPECT_EQ(fx->createEditor(), view);
    EXPECT_FALSE(view->isOpened());
}

TEST_F(SibilcutChunk, PresetsLandWholeEvenAgainstTheOldBand) {
    // A preset whose band lies above the current one: with values landing one
    // by one, the low edge would be held at the old high edge.
    auto source = makeEffect();
    set(*source, kHighFrequency, 11000);
    set(*source, kLowFrequency, 10000);
    const std::vector<uint8_t> chunk = chunkOf(*source);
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
    const Case cases[] = {
        {"#FX#kPad1FX0_LowFrequency", "LowFrequency"},
        {"#FX#kPad%iFX0_Speed", "Speed"},
        {"Range", "Range"},
        {"#FX#kPad1FX0", "#FX#kPad1FX0"},
        {"_kInputGain", ""},
    };
    CSibilcutConverter converter(0, 0, true);
    for (const Case& c : cases) EXPECT_STREQ(converter.convertId(c.stored), c.current) << c.stored;
    CSibilcutConverter host(0, 0, false);
    EXPECT_STREQ(host.convertId("_kInputGain"), "_kInputGain");
}

TEST_F(SibilcutChunk, FactoryPresetTableNamesRowsThatExistWithValuesOffTheDefault) {
    ASSERT_EQ(kFactoryPresetCount, 17);
    std::set<std::string> names;
    for (int32_t k = 0; k < kFactoryPresetCount; ++k) {
        const FactoryPreset& p = kFactoryPresets[k];
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_GT(p.count, 0) << p.name;
        for (int32_t s = 0; s < p.count; ++s) {
            const int32_t row = findParameter(p.settings[s].id);
            ASSERT_GE(row, 0) << p.name << " " << p.settings[s].id;
            EXPECT_NE(p.settings[s].value, kSibilcutParameters[row].defaultValue) << p.name << " " << p.settings[s].id;
            EXPECT_TRUE(row != kSidechain && row != kDetectionSolo && row != kProcessingSolo) << p.name;
        }
    }
    EXPECT_EQ(findParameter("Nothing"), -1);
    EXPECT_EQ(findParameter(nullptr), -1);
    const PresetSetting wrong[] = {{"Treble", 1.0f}};
    EXPECT_TRUE(factoryPresetChunk(FactoryPreset{"", "Wrong", wrong, 1}).empty());
}

TEST_F(SibilcutChunk, EachFactoryPresetLoadsIntoAFreshInstanceFromItsFile) {
    for (int32_t k = 0; k < kFactoryPresetCount; ++k) {
        const FactoryPreset& preset = kFactoryPresets[k];
        const std::vector<uint8_t> chunk = factoryPresetChunk(preset);
        ASSERT_FALSE(chunk.empty()) << preset.name;
        // Stored as the preset files store them: prefixed IDs and the framework's records.
        CSettingStore store;
        ASSERT_TRUE(store.parse(chunk.data(), int32_t(chunk.size())));
        const uint8_t* block = nullptr;
        int32_t length = 0;
        store.findData("PP_DATA", &block, &length);
        struct RecordedIds : Halyard::CPropertyManager::IIDConverter {
            std::set<std::string> ids;
            const char* convertId(const char* stored) override {
                ids.insert(stored);
                return "";
            }
        } recorded;
        Halyard::CPropertyManager probe;
        ASSERT_TRUE(probe.loadChunk(block, length, &recorded)) << preset.name;
        std::set<std::string> stored = {"_kInputGain", "_kOutputGain", "_kLimiterEnable", "_kLimiterRelease",
                                        "kBypass"};
        for (const Halyard::ParameterDescriptor& row : kSibilcutParameters) stored.insert("#FX#kPad1FX0_" + row.id);
        EXPECT_EQ(recorded.ids, stored) << preset.name;

        CKeystone_HalyardPlugin plugin(nullptr);
        plugin.findParameterByName("_kInputGain")->setValue(0.5f);
        plugin.findParameterByName("_kLimiterRelease")->setValue(300.0f);
        plugin.findParameterByName("_kLimiterEnable")->setValue(0.0f);
        CFXSibilcut& fx = *static_cast<CFXSibilcut*>(plugin.getEffect());
        const fs::path path = home_.root() / (std::string(preset.name) + ".fxPreset");
        {
            // The file as the module's pack carries it: the effect's name, then the chunk.
            struct StoredChunk : CFXSibilcut {
                std::vector<uint8_t> bytes;
                void getChunk(const void** data, uint32_t* size) override {
                    *data = bytes.data();
                    *size = uint32_t(bytes.size());
                }
            } stored;
            stored.bytes = chunk;
            Velum::CSinglePresetFile out;
            ASSERT_EQ(out.write(&stored, path.c_str()), 1) << preset.name;
        }
        Velum::CSinglePresetFile in;
        ASSERT_EQ(in.read(&fx, path.c_str()), 1);
        ASSERT_EQ(in.getReadStatus(), Velum::CSinglePresetFile::kReadLoaded) << preset.name;
        EXPECT_STREQ(in.getPresetName(), preset.name);

        std::vector<float> expected = defaults();
        for (int32_t s = 0; s < preset.count; ++s) expected[size_t(findParameter(preset.settings[s].id))] = preset.settings[s].value;
        for (int32_t i = 0; i < kParameterCount; ++i)
            EXPECT_FLOAT_EQ(value(fx, i), std::clamp(expected[size_t(i)], kSibilcutParameters[i].minimum,
                                                     kSibilcutParameters[i].maximum))
                << preset.name << " " << kSibilcutParameters[i].id;
        EXPECT_EQ(fx.engine()->getLowTarget(), value(fx, kLowFrequency)) << preset.name;
        EXPECT_EQ(fx.engine()->getHighTarget(), value(fx, kHighFrequency)) << preset.name;
        EXPECT_EQ(plugin.findParameterByName("_kInputGain")->getValue(), 0.5f) << preset.name;
        EXPECT_EQ(plugin.findParameterByName("_kLimiterRelease")->getValue(), 300.0f) << preset.name;
        EXPECT_EQ(plugin.findParameterByName("_kLimiterEnable")->getValue(), 0.0f) << preset.name;
    }
}

TEST_F(SibilcutChunk, FemaleSibilcut3LandsWithItsBandIntoAFreshInstance) {
    const FactoryPreset* female = nullptr;
    for (int32_t k = 0; k < kFactoryPresetCount; ++k)
        if (std::string(kFactoryPresets[k].name) == "Female Sibilcut 3") female = &kFactoryPresets[k];
    ASSERT_NE(female, nullptr);
    auto fx = makeEffect();
    ASSERT_TRUE(load(*fx, factoryPresetChunk(*female), true));
    EXPECT_EQ(value(*fx, kLowFrequency), 8810.26f);
    EXPECT_EQ(value(*fx, kHighFrequency), 9190.86f);
    EXPECT_EQ(fx->engine()->getLowTarget(), 8810.26f);
    EXPECT_EQ(value(*fx, kDetectionGain), 15.8489f);
}

}  // namespace
}  // namespace sibilcut_test
