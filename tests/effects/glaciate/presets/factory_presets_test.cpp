// The factory presets as the built module carries them: every one of the table
// sits in the module's pack under "Presets/", and each, loaded into a fresh
// effect, gives the values and steps it was made with.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/glaciate/CFXGlaciate.h"
#include "halyard/ResourcePack.h"
#include "insertfx/CSinglePresetFile.h"
#include "tests/support/test_support.h"
#include "tools/glaciate-presets/GlaciatePresets.h"

namespace {

using GlaciatePresets::FactoryPreset;

// A path that cannot be opened gives an empty vector, not an error, so the scan below finds no
// header and the tests fail on missing entries.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Must spell the name exactly as the pack stores it, since the set comparison and the map lookup
// below both match the whole string.
std::string entryName(const FactoryPreset& preset) {
    return "Presets/" + GlaciatePresets::presetKey(preset) + ".fxPreset";
}

// The "Presets/" entries of the packs compiled into the module file, found by
// their header and read with the pack reader.
class ModulePresets {
public:
    // Tries each byte offset, because a pack can start anywhere in the module file. Bytes that
    // match the header by chance are dropped by isValid(), and the scan goes on past a good pack,
    // so several packs add to the same maps.
    explicit ModulePresets(const std::string& path) : m_image(readFile(path)) {
        static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
        // Adding on the left keeps the unsigned arithmetic from wrapping: for a file of 5 bytes 0
        // + 12 <= 5 fails at once, where 5 - 12 would give a huge bound.
        for (size_t at = 0; at + sizeof kMagic <= m_image.size(); ++at) {
            if (std::memcmp(&m_image[at], kMagic, sizeof kMagic) != 0) continue;
            // The pack's own length is not known here, so the reader gets everything from the
            // header to the end of the file.
            CResourcePack pack(&m_image[at], int32_t(m_image.size() - at));
            if (!pack.isValid()) continue;
            for (int32_t i = 0; i < pack.getCount(); ++i) {
                const char* name = pack.getEntry(i)->name;
                if (std::strncmp(name, "Presets/", 8) != 0) continue;
                uint32_t size = 0;
                void* bytes = pack.extract(name, &size);
                // The bytes are copied into the map before release() takes the buffer back.
                if (bytes) m_entries[name].assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
                pack.release(bytes);
                // Counted apart from the bytes, because the map holds one entry per name: a preset
                // found in two packs leaves one entry but a count of 2.
                ++m_count[name];
            }
        }
    }
    const std::map<std::string, std::vector<uint8_t>>& entries() const { return m_entries; }
    int copies(const std::string& name) const {
        auto it = m_count.find(name);
        return it == m_count.end() ? 0 : it->second;
    }

private:
    std::vector<uint8_t> m_image;
    std::map<std::string, std::vector<uint8_t>> m_entries;
    std::map<std::string, int> m_count;
};

const ModulePresets& modulePresets() {
    // The scan of the whole module runs once, at the first call, and both tests share its result.
    static const ModulePresets presets(GLACIATE_MODULE);
    return presets;
}

class GlaciateFactoryPresets : public qor_test::HomeTest {};

TEST_F(GlaciateFactoryPresets, ModulePackHoldsEachPresetOnceInTwoCategoriesOrMore) {
    std::set<std::string> expected, categories;
    for (const FactoryPreset& preset : GlaciatePresets::factoryPresets()) {
        expected.insert(entryName(preset));
        categories.insert(preset.category);
    }
    EXPECT_GE(categories.size(), 2u);
    std::set<std::string> found;
    for (const auto& entry : modulePresets().entries()) found.insert(entry.first);
    EXPECT_EQ(found, expected);
    // The set comparison catches missing and extra names but not repeats, so the copies are
    // counted too.
    for (const std::string& name : expected) EXPECT_EQ(modulePresets().copies(name), 1) << name;
}

TEST_F(GlaciateFactoryPresets, EachPresetLoadsIntoAFreshEffectWithItsValuesAndSteps) {
    const auto& presets = GlaciatePresets::factoryPresets();
    // With an empty table the loop would check nothing and still pass.
    ASSERT_FALSE(presets.empty());
    for (const FactoryPreset& preset : presets) {
        SCOPED_TRACE(GlaciatePresets::presetKey(preset));
        auto entry = modulePresets().entries().find(entryName(preset));
        ASSERT_NE(entry, modulePresets().entries().end());

        const std::string path = (home_.home() / (std::string(preset.name) + ".fxPreset")).string();
        {
            // The inner block closes the stream, which writes out its buffer before file.read()
            // opens the same path.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(entry->second.data()), std::streamsize(entry->second.size()));
        }
        Glaciate::CFXGlaciate reference;  // untouched: the values a preset leaves alone
        Glaciate::CFXGlaciate effect;
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.read(&effect, path.c_str()), 1);
        ASSERT_EQ(file.getReadStatus(), Velum::CSinglePresetFile::kReadLoaded);
        EXPECT_STREQ(file.m_header.effectName, "Glaciate");
        EXPECT_STREQ(file.getPresetName(), preset.name);

        std::map<int, float> set;
        for (const auto& setting : preset.settings) {
            int index = GlaciatePresets::findParameter(setting.id);
            ASSERT_GE(index, 0) << setting.id;
            set[index] = setting.value;
            // A setting equal to the fresh value would not show a preset that was never applied.
            EXPECT_NE(reference.getParameter(index)->getValue(), setting.value) << setting.id;
        }
        // Goes over every parameter, not just the listed ones, so a preset that moves a value it
        // does not name fails against the reference.
        for (int i = 0; i < Glaciate::kParameterCount; ++i) {
            auto it = set.find(i);
            const float want = it != set.end() ? it->second : reference.getParameter(i)->getValue();
            EXPECT_FLOAT_EQ(effect.getParameter(i)->getValue(), want) << Glaciate::kGlaciateParameters[size_t(i)].id;
        }

        const std::set<int> laneA(preset.laneA.begin(), preset.laneA.end());
        const std::set<int> laneB(preset.laneB.begin(), preset.laneB.end());
        for (int step = 0; step < 64; ++step) {
            EXPECT_EQ(effect.sequencer().laneA[step] != 0, laneA.count(step) == 1) << "lane A step " << step;
            EXPECT_EQ(effect.sequencer().laneB[step] != 0, laneB.count(step) == 1) << "lane B step " << step;
        }
    }
}

}  // namespace
