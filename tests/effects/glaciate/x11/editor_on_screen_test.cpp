// The module's editor in a host's X window: what the server shows is what the
// headless window layer draws of the same editor, and closing takes the window away.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "vst2_host.h"
#include "x_session.h"

// Checks the editor's pixels on a real X server along two routes: a VST2 host inside the test
// process, and the separate host program that saves its own picture. Both tests first get their
// reference from headlessPicture, which spawns the snapshot tool and decodes the PNG it wrote. The
// other side arrives as BGRA bytes too, so offShare can compare the two buffers directly. The
// spawned programs inherit this process's environment through environ, so a change to DISPLAY here
// reaches them.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The snapshot test's tolerance: at most 0.5 % of the pixels off by more than 8.
constexpr int kChannelTolerance = 8;
constexpr double kMaxOffShare = 0.005;

// Runs a program without a shell; its exit code, -1 when it did not run.
int runProgram(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which is taken by value so that they are writable
    // and live until the spawn is done. The null at the end is how the child finds the end of its
    // arguments.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, and it takes argv[0] as a path without
    // searching PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit code, so it counts as -1 as well.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool readPicture(const std::string& out, std::vector<uint8_t>& bgra, int& width, int& height) {
    png_image image;
    // libpng's simplified reader needs a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, out.c_str())) return false;
    // The format has to be set before the size is computed: PNG_IMAGE_SIZE depends on it, and
    // png_image_finish_read converts the file's pixels to it.
    image.format = PNG_FORMAT_BGRA;
    bgra.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr) != 0;
    width = int(image.width);
    height = int(image.height);
    return read;
}

// The snapshot tool's picture of the editor, drawn headless, as BGRA.
bool headlessPicture(const fs::path& file, std::vector<uint8_t>& bgra, int& width, int& height) {
    return runProgram({SNAPSHOT_TOOL, "glaciate", file.string()}) == 0 &&
           readPicture(file.string(), bgra, width, height);
}

class GlaciateOnScreen : public qor_test::XServerTest {};

TEST_F(GlaciateOnScreen, Vst2EditorShowsWhatTheHeadlessLayerDrawsAndCloseTakesItsWindow) {
    std::vector<uint8_t> expected;
    int expectedWidth = 0, expectedHeight = 0;
    ASSERT_TRUE(headlessPicture(home_.root() / "headless.png", expected, expectedWidth, expectedHeight));

    qor_test::XClient& client = *this->client;
    vst2host::Host host;
    std::string error;
    ASSERT_TRUE(host.loadModule(GLACIATE_MODULE, error)) << error;
    host.start(48000.0f, 512);
    ERect* rect = nullptr;
    // The size is asked for before opening, because the parent window has to exist at that size
    // first.
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    ASSERT_EQ(width, expectedWidth);
    ASSERT_EQ(height, expectedHeight);

    const Window parent = client.createHostWindow(width, height);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    ASSERT_EQ(client.children(parent).size(), 1u) << "the editor is one child of the host's window";
    const Window child = client.children(parent)[0];
    EXPECT_TRUE(client.viewable(child));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(client.geometry(child, x, y, w, h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);

    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    // Starts at the worst value, so that a wait in which no pixels could be read still fails the
    // check below.
    double share = 1.0;
    // Drawing reaches the server asynchronously, so the comparison is repeated, with idle calls to
    // the editor, until it fits or the wait gives up.
    qor_test::waitUntil(
        [&] {
            if (!client.pixels(parent, shown, shownWidth, shownHeight)) return false;
            share = qor_test::offShare(shown, expected, kChannelTolerance);
            return share <= kMaxOffShare;
        },
        [&] { host.dispatch(effEditIdle); }, 5000);
    EXPECT_LE(share, kMaxOffShare) << "of the pixels on the server differ from the headless picture";
    if (share > kMaxOffShare)
        qor_test::writePngBGRA(qor_test::artifactDir() / "glaciate_on_x11.png", shown.data(), shownWidth, shownHeight,
                               shownWidth * 4);

    host.dispatch(effEditClose);
    EXPECT_TRUE(client.children(parent).empty());
    // An empty child list alone would also fit a window moved to another parent; this shows that
    // it is gone.
    EXPECT_FALSE(client.exists(child));
    host.close();
}

TEST_F(GlaciateOnScreen, TheHostToolShowsTheEditorWithAudioRunningAndSavesWhatTheServerShows) {
    std::vector<uint8_t> expected, shown;
    int ew = 0, eh = 0, w = 0, h = 0;
    ASSERT_TRUE(headlessPicture(home_.root() / "headless.png", expected, ew, eh));
    const fs::path saved = home_.root() / "shown.png";
    ASSERT_EQ(runProgram({VST2_HOST_PROGRAM, "--plugin", GLACIATE_MODULE, "--phrase", "--editor-png", saved.string(),
                          "--editor-ticks", "10"}),
              0);
    ASSERT_TRUE(readPicture(saved.string(), shown, w, h));
    EXPECT_EQ(w, ew);
    EXPECT_EQ(h, eh);
    // The running play position may mark a step; the rest is the same picture.
    EXPECT_LE(qor_test::offShare(shown, expected, kChannelTolerance), 0.05);

    // This comes last because the run above needs the display. The expected 1 is the tool's own
    // exit code, distinct from the -1 of a program that did not run.
    unsetenv("DISPLAY");
    EXPECT_EQ(runProgram({VST2_HOST_PROGRAM, "--plugin", GLACIATE_MODULE, "--editor"}), 1)
        << "without a display the tool says so and fails";
}

}  // namespace
