// A module's editor as the snapshot tool draws it (SNAPSHOT_EDITOR, with the
// parameter settings SNAPSHOT_SETTINGS), against the stored picture: at most 0.5 % of the pixels may be off by more
// than 8 in any channel. A failing run leaves the new picture and a difference image in the artifact folder.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Handed to posix_spawn, so that the tool runs with the environment the test has at that moment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Compared with a strict "greater than": a channel that differs by 8 still passes, one that
// differs by 9 makes the pixel count as off.
constexpr int kChannelTolerance = 8;
// A share of all pixels. In a picture of 800 x 600, which is 480000 pixels, 2400 may be off and
// 2401 fail.
constexpr double kMaxOffShare = 0.005;
// Joined by the compiler from adjacent literals, so both macros must expand to quoted strings.
constexpr const char* kRegenerate =
    "if the new picture is right, store it with: ninja -C " QOR_BINARY_DIR " " SNAPSHOT_NAME "-snapshot-update";

// Eight-bit RGB, rows packed without padding: pixel i starts at rgb[3 * i], and a picture that was
// read holds 3 * width * height bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Reads in libpng's two steps, header first and pixels second. On false, `out` is not to be used:
// its buffer may have been resized while its width and height are still the old ones.
bool readPicture(const fs::path& path, Picture& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set between the two steps: PNG_IMAGE_SIZE depends on it, and libpng converts
    // whatever the file holds to this format.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    return true;
}

// The row stride of 0 tells libpng that the rows are packed, as Picture keeps them.
bool writePicture(const fs::path& path, const Picture& p) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

// Runs the tool without a shell; its exit code, -1 when it did not run.
int runTool(const std::vector<std::string>& args) {
    // Holds pointers into the strings of `args`, which must stay unchanged until the spawn. The
    // first one is the program's path, used without a PATH search, and the list ends with a null.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A tool ended by a signal gives -1 too, so a crash cannot pass for exit code 0.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class EditorSnapshot : public qor_test::HomeTest {};

TEST_F(EditorSnapshot, WholeEditorMatchesTheStoredPicture) {
    const std::string name = SNAPSHOT_NAME;
    const fs::path rendered = home_.root() / (name + "_editor.png");
    std::vector<std::string> args{SNAPSHOT_TOOL, SNAPSHOT_EDITOR, rendered.string()};
    std::istringstream settings(SNAPSHOT_SETTINGS);
    // Splits at white space, so a single setting cannot contain a blank; an empty string adds no
    // arguments.
    for (std::string setting; settings >> setting;) args.push_back(setting);
    ASSERT_EQ(runTool(args), 0) << "the snapshot tool failed";
    Picture actual, stored;
    ASSERT_TRUE(readPicture(rendered, actual));
    ASSERT_TRUE(readPicture(STORED_SNAPSHOT, stored)) << STORED_SNAPSHOT << " is missing; " << kRegenerate;

    const fs::path keptRender = qor_test::artifactDir() / (name + "_editor.actual.png");
    const fs::path keptDiff = qor_test::artifactDir() / (name + "_editor.diff.png");
    // Comes before the pixel loop, which uses one index for both buffers and so needs equal sizes.
    if (actual.width != stored.width || actual.height != stored.height) {
        fs::copy_file(rendered, keptRender, fs::copy_options::overwrite_existing);
        FAIL() << "size " << actual.width << " x " << actual.height << " instead of " << stored.width << " x "
               << stored.height << "; the new picture is " << keptRender << "; " << kRegenerate;
    }

    // Off pixels in red over a dimmed copy of the stored picture.
    Picture diff = stored;
    size_t off = 0;
    const size_t pixels = size_t(actual.width) * size_t(actual.height);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* d = &diff.rgb[3 * i];
        bool bad = false;
        for (int c = 0; c < 3; ++c)
            bad |= std::abs(int(actual.rgb[3 * i + c]) - int(stored.rgb[3 * i + c])) > kChannelTolerance;
        // One channel beyond the tolerance is enough, and the pixel counts once however many
        // channels are off.
        if (bad) {
            ++off;
            d[0] = 255;
            d[1] = d[2] = 0;
        } else {
            // A quarter of the stored brightness, 200 becoming 50, so that the red pixels stand
            // out.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] / 4);
        }
    }
    const double share = double(off) / double(pixels);
    if (share > kMaxOffShare) {
        // The render lies under the test's home, so it is copied out for later viewing. Without
        // overwrite_existing, a picture left by an earlier failure would make the copy throw.
        fs::copy_file(rendered, keptRender, fs::copy_options::overwrite_existing);
        writePicture(keptDiff, diff);
        FAIL() << off << " of " << pixels << " pixels (" << 100.0 * share << " %) are off by more than "
               << kChannelTolerance << "; the new picture is " << keptRender << ", the difference " << keptDiff << "; "
               << kRegenerate;
    }
}

}  // namespace
