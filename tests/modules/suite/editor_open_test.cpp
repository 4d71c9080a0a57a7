// The editor is made when a host first opens it: a plug-in object that was never
// opened holds none of it, and a state loaded before the editor exists shows in
// it exactly as one loaded into an editor that existed already.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SuiteSupport.h"
#include "halyard/CInsertFX.h"
#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/HalyardOS.h"
#include "halyard/ResourcePack.h"
#include "modules/kit/ModuleKit.h"
#include "tests/support/test_support.h"
#include "velum/CVelumineEditor.h"
#include "velum/EditorSnapshot.h"

namespace ModuleSuite {
namespace {

const ModuleKit::ModuleEntry& entry() { return ModuleKit::thisModule(); }

// The module file's pack, given to the plug-in objects this program makes
// itself under the name their editors read it by.
bool registerPack() {
    static const std::vector<uint8_t> pack = [] {
        const std::vector<uint8_t> file = readFile(config().moduleFile);
        static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
        // The pack of the editor's pictures: a module may carry others (sounds, say).
        for (size_t at = 0; at + sizeof kMagic <= file.size(); ++at) {
            if (std::memcmp(&file[at], kMagic, sizeof kMagic) != 0) continue;
            CResourcePack pack(&file[at], int32_t(file.size() - at));
            if (!pack.isValid()) continue;
            for (int32_t i = 0; i < pack.getCount(); ++i)
                if (std::strcmp(pack.getEntry(i)->name, "Background.png") == 0)
                    return std::vector<uint8_t>(file.begin() + long(at), file.end());
        }
        return std::vector<uint8_t>();
    }();
    static const bool registered =
        !pack.empty() && qor_platform::registerModuleResource(reinterpret_cast<const void*>(&registerPack), "RESOURCE2",
                                                              RT_RCDATA, pack.data(), DWORD(pack.size()));
    return registered;
}

struct Picture {
    int width = 0, height = 0;
    // False while something on it still moves (a turning record, say).
    bool settled = false;
    std::vector<uint8_t> bgra;
};

// The editor's painted pixels; `opened` runs once it is open.
Picture picture(CKeystone_HalyardPlugin& plugin, const std::function<void()>& opened = {}) {
    Picture out;
    auto* shell = dynamic_cast<Velum::CVelumineEditor*>(plugin.getEditor());
    if (!shell) return out;
    // As a host idles an open editor, whether or not anything is marked.
    Velum::EditorSnapshot shown(shell, [&] {
        if (opened) opened();
        for (int i = 0; i < 4; ++i) shell->idle();
    });
    out.settled = shown.ok();
    const BYTE* pixels = qor_platform::windowPixels(shown.window(), &out.width, &out.height);
    if (pixels) out.bgra.assign(pixels, pixels + size_t(out.width) * size_t(out.height) * 4);
    return out;
}

// Both pictures of a mismatch, for a look.
void keep(const Picture& p, const std::string& name) {
    const std::vector<uint8_t> png = Velum::encodePng(p.bgra.data(), p.width, p.height, false);
    std::ofstream((qor_test::artifactDir() / (config().name + "_" + name + ".png")).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

std::vector<uint8_t> chunkOf(CKeystone_HalyardPlugin& plugin) {
    const void* data = nullptr;
    const int32_t size = plugin.getChunk(&data);
    return size > 0 ? std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
                    : std::vector<uint8_t>();
}

// The states to load: every host parameter moved off its default, and each
// factory preset the module has, with the state beyond its settings.
std::vector<std::pair<std::string, std::vector<uint8_t>>> states() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    Halyard::HalyardCallback callback;
    {
        CKeystone_HalyardPlugin plugin(&callback);
        for (int32_t i = 0; i < plugin.getHostParameterCount(); ++i)
            if (Halyard::ParameterProperty* p = plugin.getHostParameter(i); p && i != hostParameters().bypass)
                p->setNormalized(p->getNormalizedValue() < 0.5f ? 0.7f : 0.2f);
        out.emplace_back("every parameter moved", chunkOf(plugin));
    }
    for (const ModuleKit::PresetEntry& preset : entry().presets) {
        CKeystone_HalyardPlugin plugin(&callback);
        std::string error;
        if (!plugin.getEffect() || !ModuleKit::applyPreset(entry(), preset, *plugin.getEffect(), &error)) continue;
        out.emplace_back(preset.name, chunkOf(plugin));
        if (out.size() >= 4) break;
    }
    return out;
}

class EditorOpening : public qor_test::HomeTest {};

TEST_F(EditorOpening, NothingOfTheEditorIsMadeBeforeTheHostOpensIt) {
    Halyard::HalyardCallback callback;
    CKeystone_HalyardPlugin plugin(&callback);
    ASSERT_NE(plugin.getEffect(), nullptr);
    EXPECT_EQ(plugin.getEffect()->madeEditor(), nullptr);
    plugin.setChunk(nullptr, 0);
    chunkOf(plugin);
    plugin.getEffect()->loadDefaultPreset();
    EXPECT_EQ(plugin.getEffect()->madeEditor(), nullptr) << "neither state loads nor saves make it";
}

TEST_F(EditorOpening, AStateLoadedBeforeTheEditorIsMadeShowsAsOneLoadedIntoIt) {
    ASSERT_TRUE(registerPack()) << config().moduleFile << " carries no pack";
    Halyard::HalyardCallback callback;
    for (const auto& [name, state] : states()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(state.empty());
        // The editor made first, as when it was made with the plug-in object, then loaded while closed.
        CKeystone_HalyardPlugin whileOpen(&callback), beforeOpening(&callback);
        ASSERT_NE(whileOpen.getEffect()->createEditor(), nullptr);
        ASSERT_TRUE(whileOpen.setChunk(state.data(), int32_t(state.size())));
        const Picture withEditor = picture(whileOpen);
        ASSERT_TRUE(beforeOpening.setChunk(state.data(), int32_t(state.size())));
        ASSERT_EQ(beforeOpening.getEffect()->madeEditor(), nullptr);
        const Picture withoutEditor = picture(beforeOpening);
        ASSERT_FALSE(withEditor.bgra.empty());
        ASSERT_EQ(withoutEditor.bgra.size(), withEditor.bgra.size());
        EXPECT_EQ(chunkOf(beforeOpening), chunkOf(whileOpen)) << "the editor state the chunks carry";
        // A picture that still moves has no one look to compare.
        if (!withEditor.settled || !withoutEditor.settled) continue;
        // As the stored pictures are compared: a pixel whose channel is off by more than 8.
        size_t differing = 0;
        for (size_t i = 0; i + 4 <= withoutEditor.bgra.size(); i += 4) {
            bool off = false;
            for (size_t c = 0; c < 3; ++c)
                off = off || std::abs(int(withoutEditor.bgra[i + c]) - int(withEditor.bgra[i + c])) > 8;
            differing += off;
        }
        // A few edge pixels of a knob drawn over another background may differ.
        EXPECT_LE(differing, 16u) << "pixels of the picture differ; both are kept as " << config().name << "_*.png in "
                                  << qor_test::artifactDir();
        if (differing > 16) {
            keep(withEditor, "with-editor");
            keep(withoutEditor, "without-editor");
        }
    }
}

}  // namespace
}  // namespace ModuleSuite
