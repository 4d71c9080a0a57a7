// The test-support library itself: private homes, the dialog script, writers.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "test_support.h"
#include "win32/dialog_script.h"

namespace fs = std::filesystem;

TEST(TempHome, RedirectsAndRestoresEnvironment) {
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because changing the environment can invalidate the pointer getenv
    // returned.
    std::string saved = before ? before : "";
    // Kept apart from the text so that an unset variable is not confused with one set to an empty
    // value.
    bool had = before != nullptr;
    fs::path root;
    {
        qor_test::TempHome home;
        // Taken out of the inner scope so that the folder can be looked for after the home's
        // destructor has run.
        root = home.root();
        EXPECT_EQ(std::string(std::getenv("HOME")), home.home().string());
        EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_DIRS")), home.systemConfig().string());
        EXPECT_TRUE(fs::is_directory(home.dataHome()));
        fs::path f = home.writeFile("home/a/b.txt", "xyz");
        EXPECT_EQ(qor_test::readFileBytes(f), "xyz");
    }
    // Leaving the block must remove the whole tree, including the file written above.
    EXPECT_FALSE(fs::exists(root));
    const char* after = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(after != nullptr, had);
    if (had && after) {
        EXPECT_EQ(saved, after);
    }
}

TEST(DialogScript, AnswersByKindInOrderAndRecordsRequests) {
    // The script is shared by the whole process, so answers or requests left by other code would
    // upset the counts below.
    qor_platform::resetDialogScript();
    qor_test::answerDialog("messagebox", 6);
    qor_test::answerDialog("messagebox", 7);
    qor_test::answerDialog("open-file", 1, "/tmp/x.fxPreset");
    qor_platform::DialogAnswer a;
    // The open-file answer was queued last but is taken first: order counts only among answers of
    // one kind.
    ASSERT_TRUE(qor_platform::takeDialogAnswer({"open-file", "Open", "", 0}, a));
    EXPECT_EQ(a.text, "/tmp/x.fxPreset");
    ASSERT_TRUE(qor_platform::takeDialogAnswer({"messagebox", "Q", "first?", 4}, a));
    EXPECT_EQ(a.code, 6);
    ASSERT_TRUE(qor_platform::takeDialogAnswer({"messagebox", "Q", "second?", 4}, a));
    EXPECT_EQ(a.code, 7);
    // With both messagebox answers used up the call reports false, yet the request is still
    // logged, which makes four entries.
    EXPECT_FALSE(qor_platform::takeDialogAnswer({"messagebox", "Q", "third?", 4}, a));
    EXPECT_EQ(qor_platform::pendingDialogAnswers(), 0u);
    auto log = qor_platform::dialogRequests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].text, "first?");
    EXPECT_EQ(log[3].text, "third?");
    qor_platform::resetDialogScript();
    EXPECT_TRUE(qor_platform::dialogRequests().empty());
}

TEST(MediaWriters, WavHeaderAndPngSignature) {
    qor_test::TempHome home;
    fs::path wav = home.root() / "t.wav";
    ASSERT_TRUE(qor_test::writeWav(wav, {{0.0f, 0.5f, -0.5f}, {1.0f, 0.0f, 0.0f}}, 48000));
    std::string w = qor_test::readFileBytes(wav);
    // 44 header bytes, then 3 frames of 2 channels at 4 bytes a sample: 44 + 24 = 68.
    ASSERT_EQ(w.size(), 44u + 3 * 2 * 4);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    // Starts at offset 8 to skip the RIFF tag and the 4-byte size after it.
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_FALSE(qor_test::writeWav(wav, {{0.0f}, {0.0f, 1.0f}}, 48000));  // ragged channels

    uint8_t px[2 * 2 * 4] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0};
    fs::path png = home.root() / "t.png";
    // A row is 2 pixels of 4 bytes, so the stride is 8 in size; the negative sign must be accepted
    // as well.
    ASSERT_TRUE(qor_test::writePngBGRA(png, px, 2, 2, -8));
    std::string p = qor_test::readFileBytes(png);
    ASSERT_GT(p.size(), 8u);
    // The first signature byte, 0x89, is not text, so the comparison begins at the second.
    EXPECT_EQ(p.substr(1, 3), "PNG");
    EXPECT_FALSE(qor_test::writePngBGRA(png, nullptr, 2, 2, 8));
}
