// Each artwork image sits once in the packs compiled into the module, decodes
// as a PNG of its stated size, and its film strips show a moving indicator.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "halyard/ResourcePack.h"
#include "tools/glaciate-artwork/Artwork.h"

namespace GlaciateArtwork {
// googletest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of Image. A failing parameterised test then prints the image name instead of the raw bytes of
// the struct.
void PrintTo(const Image& image, std::ostream* out) { *out << image.name; }
}  // namespace GlaciateArtwork

namespace {

using GlaciateArtwork::Image;

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Uses libpng's simplified read API in two steps: begin parses the header, finish fills the
// pixels. On failure ok stays false and the sizes stay 0, so callers check ok before they use
// anything else.
Decoded decodePng(const std::vector<uint8_t>& bytes) {
    Decoded out;
    png_image image;
    // The struct must be zeroed and carry its version before the begin call, which refuses it
    // otherwise.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    // The format goes in before the buffer is sized, because PNG_IMAGE_SIZE multiplies width and
    // height by the channels of the chosen format, four bytes a pixel here.
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the offsets in frameBytes depend on.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return out;
    }
    out.ok = true;
    out.width = int(image.width);
    out.height = int(image.height);
    return out;
}

// The ".png" and ".ttf" entries of every pack in the module file, with their copy counts.
class ModuleArtwork {
public:
    // Tries every byte offset of the file as the start of a pack, so no section or symbol of the
    // module needs to be known. If a name occurs in several packs, the last bytes win while its
    // count goes on rising.
    explicit ModuleArtwork(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        static const char kMagic[12] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E', '2', 0, 0, 0};
        // The bound is written as an addition because file.size() - 12 would wrap around for a
        // file shorter than the magic.
        for (size_t at = 0; at + sizeof kMagic <= file.size(); ++at) {
            if (std::memcmp(&file[at], kMagic, sizeof kMagic) != 0) continue;
            CResourcePack pack(&file[at], int32_t(file.size() - at));
            // The magic may also occur in bytes that are no pack, so a match counts only once the
            // pack validates.
            if (!pack.isValid()) continue;
            for (int32_t i = 0; i < pack.getCount(); ++i) {
                const std::string name = pack.getEntry(i)->name;
                // The length test comes first: size() - 4 would wrap on a shorter name and compare
                // would throw.
                const bool image = name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
                const bool face = name.size() >= 4 && name.compare(name.size() - 4, 4, ".ttf") == 0;
                if (!image && !face) continue;
                uint32_t size = 0;
                void* bytes = pack.extract(name.c_str(), &size);
                if (bytes) entries[name].assign(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
                pack.release(bytes);
                ++copies[name];
            }
        }
    }
    std::map<std::string, std::vector<uint8_t>> entries;
    std::map<std::string, int> copies;
};

// The function-local static scans the module once, on first use, and the tests of this process
// share the result.
const ModuleArtwork& moduleArtwork() {
    static const ModuleArtwork artwork(GLACIATE_MODULE);
    return artwork;
}

// Frames are stacked top to bottom. A 4 x 6 image with 2 frames has 4 * 3 * 4 = 48 bytes a frame,
// so index 1 covers bytes 48 to 95. The height must divide evenly, or the leftover rows are
// ignored.
std::vector<uint8_t> frameBytes(const Decoded& d, int frames, int index) {
    const size_t frameSize = size_t(d.width) * size_t(d.height / frames) * 4;
    return std::vector<uint8_t>(d.rgba.begin() + long(frameSize * size_t(index)),
                                d.rgba.begin() + long(frameSize * size_t(index + 1)));
}

class GlaciateArtworkImage : public ::testing::TestWithParam<Image> {};

TEST_P(GlaciateArtworkImage, SitsOnceInThePackAndDecodesToItsSize) {
    const Image& image = GetParam();
    const ModuleArtwork& artwork = moduleArtwork();
    // A missing name counts as 0 here, where a bare at() would throw.
    ASSERT_EQ(artwork.copies.count(image.name) ? artwork.copies.at(image.name) : 0, 1) << image.name;
    const Decoded d = decodePng(artwork.entries.at(image.name));
    ASSERT_TRUE(d.ok) << image.name;
    EXPECT_EQ(d.width, image.width) << image.name;
    EXPECT_EQ(d.height, image.height) << image.name;
    // Fatal, because the frame slices below are wrong when the height leaves a remainder.
    ASSERT_EQ(d.height % image.frames, 0) << image.name;

    // Every frame carries visible pixels.
    for (int f = 0; f < image.frames; ++f) {
        const std::vector<uint8_t> frame = frameBytes(d, image.frames, f);
        bool visible = false;
        // Starts at byte 3 and steps by 4, so it looks at alpha values alone and stops at the
        // first that is not 0.
        for (size_t i = 3; i < frame.size() && !visible; i += 4) visible = frame[i] != 0;
        EXPECT_TRUE(visible) << image.name << " frame " << f;
    }
    // A film strip's neighbouring frames differ (the indicator moves or the state lights).
    for (int f = 1; f < image.frames; ++f)
        EXPECT_NE(frameBytes(d, image.frames, f - 1), frameBytes(d, image.frames, f))
            << image.name << " frames " << f - 1 << " and " << f;
}

INSTANTIATE_TEST_SUITE_P(AllImages, GlaciateArtworkImage, ::testing::ValuesIn(GlaciateArtwork::kImages),
                         [](const ::testing::TestParamInfo<Image>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // four characters of ".png" are cut off.
                             std::string n = info.param.name;
                             return n.substr(0, n.size() - 4);
                         });

TEST(GlaciateArtworkLayout, BackgroundFitsTheResetButtonAndTheReadout) {
    // The reset button ends at y 424; the read-out line sits at H - 32, below it.
    const Decoded d = decodePng(moduleArtwork().entries.at("Background.png"));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 700);
    EXPECT_GE(d.height - 32, 424);
}

// The counts are written out here and not taken from kImages, so a wrong count in that table
// cannot confirm itself.
TEST(GlaciateArtworkLayout, FilmStripsHaveTheFrameCountsTheirUsersExpect) {
    const std::map<std::string, int> expected = {
        {"GainDialsFilmstrip.png", 128}, {"DialFilmstrip.png", 128}, {"NormalDial.png", 65},
        {"StopButton.png", 2},           {"Zahnrad.png", 2},        {"ButtonReset.png", 2},
        {"BypassButton.png", 2},         {"LimiterButton.png", 2},
    };
    for (const auto& [name, frames] : expected) {
        const Decoded d = decodePng(moduleArtwork().entries.at(name));
        ASSERT_TRUE(d.ok) << name;
        EXPECT_EQ(d.height % frames, 0) << name;
        // Leaves ButtonReset, BypassButton and LimiterButton, whose two frames of 49 rows make a
        // height of 98 or, with the division, 99.
        if (name.find("Button") != std::string::npos && name != "StopButton.png") {
            EXPECT_EQ(d.height / frames, 49) << name;
        }
    }
    const Decoded font = decodePng(moduleArtwork().entries.at("SegmentFont.png"));
    ASSERT_TRUE(font.ok);
    EXPECT_EQ(font.width % 12, 0);
}

TEST(GlaciateArtworkLayout, ThePackCarriesTheToolkitFacesOnce) {
    const std::map<std::string, std::string> faces = {{"arial.ttf", VELUM_REGULAR_FONT},
                                                      {"arialbd.ttf", VELUM_BOLD_FONT}};
    for (const auto& [name, path] : faces) {
        ASSERT_EQ(moduleArtwork().copies.count(name) ? moduleArtwork().copies.at(name) : 0, 1) << name;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A path that cannot be opened also reads as empty, so this separates a missing font file
        // from a difference in the bytes.
        ASSERT_FALSE(file.empty()) << path;
        EXPECT_EQ(moduleArtwork().entries.at(name), file) << name;
    }
}

}  // namespace
