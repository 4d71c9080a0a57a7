// Editor snapshots: the written picture is the frame's canvas, top row first, alpha dropped.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "tests/support/test_support.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/CWin32Bitmap.h"
#include "velum/EditorSnapshot.h"

namespace velum_test {
namespace {

using namespace Velum;

// Renders a test editor to a PNG through EditorSnapshot, decodes the file again with libpng and
// compares it channel by channel with the frame's off-screen bitmap. The decoder answers an empty
// vector on failure, so a caller checks for that before using width and height. A second test
// covers the table of named editors, where a name has to be registered before it can be created,
// and the error text left by a failed write.
std::vector<uint8_t> readRgb(const std::filesystem::path& path, int& width, int& height) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format has to be chosen between the begin and finish calls: PNG_IMAGE_SIZE depends on
    // it, and libpng then converts to 3 bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

TEST(EditorSnapshot, ThePictureEqualsTheFrameCanvasTopRowFirst) {
    qor_test::TempHome home;
    const std::filesystem::path out = home.root() / "snap.png";
    std::unique_ptr<CVelumineEditor> editor(createSnapshotTestEditor());
    // The snapshot works on a bare pointer; the editor is declared first and therefore outlives
    // it.
    EditorSnapshot snapshot(editor.get());
    ASSERT_TRUE(snapshot.ok());
    std::string error;
    ASSERT_TRUE(snapshot.writePng(out.c_str(), &error)) << error;

    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = readRgb(out, w, h);
    ASSERT_FALSE(rgb.empty());
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 120);
    CWin32Bitmap* bitmap = snapshot.frame()->getOffscreenBitmap();
    const uint8_t* bits = bitmap->getPixels();
    std::set<uint32_t> colours;
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The off-screen rows are stored bottom-up.
            const uint8_t* b = bits + (h - 1 - y) * bitmap->getRowBytes() + x * 4;
            const uint8_t* p = rgb.data() + (y * w + x) * 3;
            // The bitmap stores blue first and the PNG red first, so channels 0 and 2 are compared
            // crosswise.
            mismatches += p[0] != b[2] || p[1] != b[1] || p[2] != b[0];
            colours.insert(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
        }
    EXPECT_EQ(mismatches, 0);
    // Background, gradient, text and bitmap leave far more than a handful of colours.
    EXPECT_GT(colours.size(), 50u);
    const uint8_t* corner = rgb.data();
    EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2]}), (std::vector<int>{0x20, 0x24, 0x30}));
}

TEST(EditorSnapshot, UnknownNamesAndUnwritablePathsFail) {
    EXPECT_EQ(createSnapshotEditor("no-such-editor"), nullptr);
    registerSnapshotEditor("velum-test", &createSnapshotTestEditor);
    const auto names = snapshotEditorNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "velum-test"), names.end());
    std::unique_ptr<CVelumineEditor> editor(createSnapshotEditor("velum-test"));
    ASSERT_NE(editor, nullptr);
    EditorSnapshot snapshot(editor.get());
    std::string error;
    EXPECT_FALSE(snapshot.writePng("/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velum_test
