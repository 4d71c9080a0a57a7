/*
 * Finds the resource packs embedded in a built module by scanning its bytes, and checks PNG images
 * against the module's table. The constructor does all the reading; the lookups afterwards only
 * consult the maps it filled, so an unknown name gives an empty vector or 0, not an error. The
 * image check decodes to RGBA first and returns at the first mismatch it meets.
 */
#include "ModulePack.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "halyard/ResourcePack.h"

namespace ModuleSuite {

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ModulePack::ModulePack(const std::string& moduleFile) {
    const std::vector<uint8_t> file = readFile(moduleFile);
    static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
    // Adding on the left keeps the bound right for a file shorter than the magic, where
    // subtracting from the unsigned size would wrap.
    for (size_t at = 0; at + sizeof kMagic <= file.size(); ++at) {
        if (std::memcmp(&file[at], kMagic, sizeof kMagic) != 0) continue;
        // The pack's own length is not known here, so it is offered everything up to the end of
        // the file. Bytes that match the magic but form no valid pack are passed over, and the
        // scan goes on one byte later.
        CResourcePack pack(&file[at], int32_t(file.size() - at));
        if (!pack.isValid()) continue;
        ++m_packs;
        for (int32_t i = 0; i < pack.getCount(); ++i) {
            const std::string name = pack.getEntry(i)->name;
            uint32_t size = 0;
            void* bytes = pack.extract(name.c_str(), &size);
            // When a name occurs again, the later bytes replace the earlier ones while the count
            // still rises. The count also rises when extraction gives null, so a name can have
            // copies but no bytes.
            if (bytes) m_entries[name].assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
            pack.release(bytes);
            ++m_copies[name];
        }
    }
}

int ModulePack::copies(const std::string& name) const {
    auto it = m_copies.find(name);
    return it == m_copies.end() ? 0 : it->second;
}

std::vector<uint8_t> ModulePack::entry(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? std::vector<uint8_t>() : it->second;
}

Decoded decodePng(const std::vector<uint8_t>& bytes) {
    Decoded out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    // The format must be set before the size is computed from it. RGBA has libpng convert to four
    // bytes a pixel, with alpha last.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    out.ok = true;
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

::testing::AssertionResult isTableImage(const ModuleKit::ImageEntry& image, const std::vector<uint8_t>& png) {
    const Decoded d = decodePng(png);
    if (!d.ok) return ::testing::AssertionFailure() << image.name << " does not decode as a PNG";
    if (d.width != image.width || d.height != image.height)
        return ::testing::AssertionFailure() << image.name << " is " << d.width << " x " << d.height
                                             << ", its table says " << image.width << " x " << image.height;
    // The frames are stacked vertically. Testing for fewer than one first keeps the remainder from
    // dividing by zero.
    if (image.frames < 1 || d.height % image.frames != 0)
        return ::testing::AssertionFailure() << image.name << " is no whole number of " << image.frames << " frames";
    // A 40 x 120 image of 3 frames has 40 * 40 * 4 = 6400 bytes a frame.
    const size_t frameSize = size_t(d.width) * size_t(d.height / image.frames) * 4;
    std::set<std::string_view> seen;
    for (int f = 0; f < image.frames; ++f) {
        // The views point into the decoded pixels, which must stay unchanged while the set
        // compares them by content.
        const std::string_view frame(reinterpret_cast<const char*>(d.rgba.data()) + frameSize * size_t(f), frameSize);
        bool visible = false;
        for (size_t i = 3; i < frame.size() && !visible; i += 4) visible = frame[i] != 0;
        if (!visible) return ::testing::AssertionFailure() << image.name << " frame " << f << " is empty";
        if (!seen.insert(frame).second)
            return ::testing::AssertionFailure() << image.name << " frame " << f << " repeats an earlier frame";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ModuleSuite
