// The module's "RESOURCE2" pack: exactly the entries its kit call and entry
// give, once each; the faces and files as they are; every image as its table
// says; the extra entries as the module's hook writes them; every factory
// preset loading into a fresh effect with its table's values and state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SuiteSupport.h"
#include "halyard/CInsertFX.h"
#include "halyard/ParameterProperty.h"
#include "insertfx/CSinglePresetFile.h"
#include "modules/kit/ModuleKit.h"
#include "modules/kit/ShellImages.h"
#include "tests/support/test_support.h"

namespace ModuleSuite {
namespace {

using ModuleKit::ImageEntry;
using ModuleKit::PresetEntry;

const ModuleKit::ModuleEntry& entry() { return ModuleKit::thisModule(); }

class ModulePackTest : public qor_test::HomeTest {
protected:
    // What the module's hook writes, made afresh in this test's home.
    std::vector<ModuleKit::ExtraEntry> extraEntries() {
        std::vector<ModuleKit::ExtraEntry> extra;
        // A module without a hook has no extra entries; the loops over this result then run zero
        // times.
        if (!entry().writeExtraEntries) return extra;
        const std::filesystem::path folder = home_.root() / "extra";
        std::filesystem::create_directories(folder);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and can't
        // be used in a function that returns one.
        EXPECT_TRUE(entry().writeExtraEntries(folder.c_str(), extra));
        return extra;
    }
};

std::vector<const ImageEntry*> allImages() { return ModuleKit::packImages(entry()); }

TEST_F(ModulePackTest, HoldsTheKitsEntriesOnceEach) {
    ASSERT_TRUE(modulePack().found()) << config().moduleFile << " carries no pack";
    // Gathers the names from all five sources. A set holds a name once even if two sources give
    // it, in line with the single copy asked of the pack below.
    std::set<std::string> expected;
    for (const FileEntry& file : config().fileEntries) expected.insert(file.name);
    for (const ImageEntry* image : allImages()) expected.insert(image->name);
    for (const PresetEntry& preset : entry().presets) expected.insert(ModuleKit::presetEntryName(preset));
    for (const ModuleKit::ExtraEntry& extra : extraEntries()) expected.insert(extra.name);
    for (const char* own : entry().ownPackEntries) expected.insert(own);
    std::set<std::string> found;
    for (const auto& held : modulePack().entries()) found.insert(held.first);
    // The two loops check both directions and name each stray entry, which comparing the sets in
    // one go would not do as plainly.
    for (const std::string& name : expected) EXPECT_TRUE(found.count(name)) << name << " is missing";
    for (const std::string& name : found) EXPECT_TRUE(expected.count(name)) << name << " is not the kit's";
    // The set has already folded duplicates together, so the number of copies has to be asked of
    // the pack itself.
    for (const std::string& name : found) EXPECT_EQ(modulePack().copies(name), 1) << name;
}

TEST_F(ModulePackTest, FileEntriesAreTheirFiles) {
    // An empty list would let the loop pass with nothing compared.
    ASSERT_FALSE(config().fileEntries.empty());
    for (const FileEntry& file : config().fileEntries) {
        const std::vector<uint8_t> bytes = readFile(file.file);
        // Guards the comparison below: an unreadable file and a missing entry could both come back
        // empty and count as equal.
        ASSERT_FALSE(bytes.empty()) << file.file;
        EXPECT_EQ(modulePack().entry(file.name), bytes) << file.name;
    }
}

TEST_F(ModulePackTest, EveryImageIsWhatItsTableSays) {
    for (const ImageEntry* image : allImages()) EXPECT_TRUE(isTableImage(*image, modulePack().entry(image->name)));
}

TEST_F(ModulePackTest, ExtraEntriesAreWhatTheModulesHookWrites) {
    // The hook runs again for this test, so its output has to be the same byte for byte on every
    // run to match what was packed.
    for (const ModuleKit::ExtraEntry& extra : extraEntries()) {
        const std::vector<uint8_t> bytes = readFile(extra.file);
        EXPECT_FALSE(bytes.empty()) << extra.name;
        EXPECT_EQ(modulePack().entry(extra.name), bytes) << extra.name;
    }
}

std::unique_ptr<CInsertFX> freshEffect() {
    std::unique_ptr<CInsertFX> effect(createInsertFX());
    // All effects get the same rate, so a difference between them comes from the preset. A null
    // effect is passed on for the caller to assert.
    if (effect) effect->setSampleRate(44100.0f);
    return effect;
}

TEST_F(ModulePackTest, EachPresetLoadsIntoAFreshEffectWithItsTablesValuesAndState) {
    for (const PresetEntry& preset : entry().presets) {
        // Adds the preset's key to each failure below, as the loop covers all presets in one test.
        SCOPED_TRACE(ModuleKit::presetKey(preset));
        const std::vector<uint8_t> bytes = modulePack().entry(ModuleKit::presetEntryName(preset));
        ASSERT_FALSE(bytes.empty());
        const std::filesystem::path path = home_.root() / (std::string(preset.name) + ".fxPreset");
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the file is read back by its path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        // Three effects with separate parts: reference keeps the defaults, loaded reads the packed
        // file, and applied gets the table's settings directly. Sharing one would let an earlier
        // step hide what a later one fails to set.
        std::unique_ptr<CInsertFX> reference = freshEffect(), loaded = freshEffect(), applied = freshEffect();
        ASSERT_TRUE(reference && loaded && applied);
        Velum::CSinglePresetFile file;
        ASSERT_EQ(file.read(loaded.get(), path.c_str()), 1);
        ASSERT_EQ(file.getReadStatus(), Velum::CSinglePresetFile::kReadLoaded);
        EXPECT_STREQ(file.header_.effectName, reference->getEffectName());
        EXPECT_STREQ(file.getPresetName(), preset.name);

        // Starts from the defaults and overwrites only what the preset sets, so a parameter the
        // table doesn't mention must still have its default after loading.
        std::vector<float> want(size_t(reference->getParameterCount()));
        for (int32_t i = 0; i < reference->getParameterCount(); ++i)
            want[size_t(i)] = reference->getParameter(i)->getValue();
        for (const ModuleKit::PresetSetting& setting : preset.settings) {
            const int32_t index = ModuleKit::findParameter(*reference, setting.id);
            // Must hold before the index is used on the vector below.
            ASSERT_GE(index, 0) << setting.id << " is no parameter";
            // A setting that changes nothing is an error in the table. As the vector is updated in
            // step, a second setting of the same parameter to the same value fails too.
            EXPECT_FALSE(ModuleKit::sameValue(want[size_t(index)], setting.value)) << setting.id << " sets its default";
            want[size_t(index)] = setting.value;
        }
        for (int32_t i = 0; i < reference->getParameterCount(); ++i)
            EXPECT_TRUE(ModuleKit::sameValue(loaded->getParameter(i)->getValue(), want[size_t(i)]))
                << loaded->getParameter(i)->getId() << " is " << loaded->getParameter(i)->getValue() << ", not "
                << want[size_t(i)];

        // The file holds what the table and the module's hook make now, state
        // beyond the settings included, in the module's preset form.
        std::string error;
        ASSERT_TRUE(ModuleKit::applyPreset(entry(), preset, *applied, &error)) << error;
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(ModuleKit::presetChunk(entry(), *applied, chunk, &error)) << error;
        const size_t header = sizeof(Velum::PresetFileHeader);
        // Keeps the iterator below within the bytes, and demands at least one byte after the
        // header.
        ASSERT_GT(bytes.size(), header);
        // Only the part after the header is compared here; of the header itself, the test checks
        // the effect name and the preset name above.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(header), bytes.end()), chunk)
            << "the pack's preset is not what its table makes";
    }
}

}  // namespace
}  // namespace ModuleSuite
