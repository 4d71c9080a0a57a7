// Draws a module's artwork, the shell's images and the module's own, as PNG
// files into a folder, with the list of pack entries they make:
//   qor-artwork-maker <output folder>
// Fails, naming the image, when an entry cannot be drawn as its table says.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "modules/kit/ModuleKit.h"
#include "tools/artwork-maker/ArtworkPieces.h"

namespace fs = std::filesystem;
using ModuleKit::ImageEntry;

// Exit code 2 means a wrong command line, and 1 means a bad image table or a failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor-artwork-maker <output folder>\n");
        return 2;
    }
    const ModuleKit::ModuleEntry& module = ModuleKit::thisModule();
    const std::vector<const ImageEntry*> images = ModuleKit::packImages(module);
    std::set<std::string> names;
    // Each image is checked before the first file is written, so a table that fails here leaves
    // the output folder as it was.
    for (const ImageEntry* image : images) {
        // A null name turns into an empty string, since neither the set nor the message can take a
        // null pointer.
        const std::string name = image->name ? image->name : "";
        names.insert(name);
        const std::string why = Artwork::checkImage(*image);
        if (!why.empty()) {
            std::fprintf(stderr, "qor-artwork-maker: %s: image \"%s\": %s\n", module.pluginName, name.c_str(),
                         why.c_str());
            return 1;
        }
    }
    if (const std::string why = ModuleKit::checkImageNames(module); !why.empty()) {
        std::fprintf(stderr, "qor-artwork-maker: %s: %s\n", module.pluginName, why.c_str());
        return 1;
    }
    if (!names.count("Background.png")) {
        std::fprintf(stderr, "qor-artwork-maker: %s: the image table has no \"Background.png\"\n", module.pluginName);
        return 1;
    }

    const fs::path out = argv[1];
    std::error_code error;
    // The error_code overload reports failure without throwing. The code is not read here, so a
    // folder that could not be made shows up as a failed write below.
    fs::create_directories(out, error);
    std::vector<ModuleKit::ExtraEntry> entries;
    bool changed = false;
    for (const ImageEntry* image : images) {
        const std::vector<uint8_t> png =
            Artwork::encodePng(Artwork::drawImage(*image), image->width, image->height, image->frames);
        const std::string path = (out / image->name).string();
        // Failed encoding gives an empty vector; testing that first keeps an empty file from being
        // written.
        if (png.empty() || !ModuleKit::writeIfChanged(path, png, changed)) {
            std::fprintf(stderr, "qor-artwork-maker: cannot write %s\n", path.c_str());
            return 1;
        }
        entries.push_back({image->name, path});
    }
    const std::string list = (out / "entries.txt").string();
    // The list goes last, so it is only written once every image it names is in place.
    if (!ModuleKit::writeEntryList(list, entries, changed)) {
        std::fprintf(stderr, "qor-artwork-maker: cannot write %s\n", list.c_str());
        return 1;
    }
    return 0;
}
