// Writes the Glaciate factory presets as preset files:
//   glaciate-presets <output folder> <category>/<name> ...
// The names given must be those of the preset table, in its order; each lands
// in <output folder>/Presets/<category>/<name>.fxPreset. The effects run in a
// private home under the output folder, so the user's settings stay untouched.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "effects/glaciate/CFXGlaciate.h"
#include "insertfx/CSinglePresetFile.h"
#include "tools/glaciate-presets/GlaciatePresets.h"

namespace fs = std::filesystem;

namespace {

// Creates each folder and points its environment variable there. main calls it before the first
// effect exists, so that whatever is looked up through these variables lies under the private
// home.
bool usePrivateHome(const fs::path& home) {
    const char* const folders[][2] = {{"HOME", ""},
                                      {"XDG_CONFIG_HOME", "config"},
                                      {"XDG_DATA_HOME", "data"},
                                      {"XDG_CONFIG_DIRS", "system-config"},
                                      {"XDG_CACHE_HOME", "cache"},
                                      {"XDG_DESKTOP_DIR", "Desktop"},
                                      {"XDG_DOCUMENTS_DIR", "Documents"}};
    for (const auto& folder : folders) {
        fs::path path = home / folder[1];
        std::error_code error;
        fs::create_directories(path, error);
        // create_directories returns false for a folder that already exists, so the error code is
        // tested instead and a second run into the same output can go on. The 1 makes setenv
        // replace a value that is already set.
        if (error || setenv(folder[0], path.c_str(), 1) != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: glaciate-presets <output folder> <category>/<name> ...\n");
        return 2;
    }
    const auto& presets = GlaciatePresets::factoryPresets();
    // argc also counts the program name and the output folder, so six presets need an argc of 8.
    // Once listed is false the loop ends, which keeps argv from being read past its names.
    bool listed = size_t(argc - 2) == presets.size();
    for (size_t i = 0; listed && i < presets.size(); ++i) listed = GlaciatePresets::presetKey(presets[i]) == argv[i + 2];
    if (!listed) {
        std::fprintf(stderr, "glaciate-presets: the names given are not those of the table:\n");
        for (const auto& preset : presets) std::fprintf(stderr, "  %s\n", GlaciatePresets::presetKey(preset).c_str());
        return 1;
    }

    const fs::path out = argv[1];
    if (!usePrivateHome(out / "home")) {
        std::fprintf(stderr, "glaciate-presets: cannot set up a home under %s\n", out.c_str());
        return 1;
    }
    for (const auto& preset : presets) {
        const fs::path folder = out / "Presets" / preset.category;
        std::error_code error;
        // A failure here is held in error and reported below together with a failed write.
        fs::create_directories(folder, error);
        const fs::path file = folder / (std::string(preset.name) + ".fxPreset");
        // Each preset gets a new effect because apply leaves unlisted parameters and steps as they
        // are; a shared one would carry the steps of Quarter Stutter into Offbeat Freeze.
        Glaciate::CFXGlaciate effect;
        effect.setSampleRate(44100.0f);
        if (!GlaciatePresets::apply(preset, effect)) {
            std::fprintf(stderr, "glaciate-presets: %s sets an unknown parameter or step\n",
                         GlaciatePresets::presetKey(preset).c_str());
            return 1;
        }
        Velum::CSinglePresetFile writer;
        // error is tested first, so no write is tried when the folder could not be made.
        if (error || writer.write(&effect, file.c_str()) != 1) {
            std::fprintf(stderr, "glaciate-presets: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
