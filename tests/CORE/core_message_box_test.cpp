// Message boxes and prompts over the scripted answers of the dialog stand-in.
#include <string>
#include <vector>

#include "CORE/CoreMessageBox.h"
#include "test_support.h"

namespace {

// The least of a toolkit frame that the message boxes use.
struct FakePlatformFrame {
    // The message box code reaches the owner window in two steps, getPlatformFrame() and then
    // getWindowHandle(), so the fakes supply just these two calls.
    HWND window;
    HWND getWindowHandle() const { return window; }
};
struct FakeFrame {
    FakePlatformFrame* platform;
    FakePlatformFrame* getPlatformFrame() const { return platform; }
};

// A handle value that is merely compared and stands for no real window. The cast through uintptr_t
// gives the number pointer width before it becomes a handle.
HWND fakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)); }

class MessageBoxTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // The owner log is cleared separately because OwnerIsTheFrameWindowOrNone compares the
        // complete list, and owners left by an earlier test would shift it.
        qor_platform::resetMessageBoxOwners();
    }
    // Returns the one recorded request. EXPECT is used because ASSERT cannot leave a function that
    // returns a value, so the empty list needs its own answer: back() on an empty vector is
    // undefined.
    qor_platform::DialogRequest onlyRequest() {
        auto requests = qor_platform::dialogRequests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? qor_platform::DialogRequest{} : requests.back();
    }
    FakePlatformFrame platform_{fakeWindow()};
    FakeFrame frame_{&platform_};
};

// Walks the text from lead byte to lead byte. The lead byte gives the length of the sequence, for
// example 0xC3 & 0xE0 is 0xC0, so two bytes, and the bytes after it must have the form 10xxxxxx.
bool isWholeUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        // This catches a text cut inside a character: a final 0xC3 announces two bytes where one
        // is left.
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// An answer of 0 stands for no button at all. Kind 0 reports true whatever the answer, kind 1
// needs IDOK and kind 2 needs IDYES.
TEST_F(MessageBoxTest, KindsStylesAndScriptedAnswers) {
    const struct {
        int kind;
        int answer;
        bool expected;
        unsigned style;
    } cases[] = {
        {0, IDOK, true, 0x10},  {0, IDCANCEL, true, 0x10},  {0, 0, true, 0x10},
        {1, IDOK, true, 0x31},  {1, IDCANCEL, false, 0x31}, {1, 0, false, 0x31},
        {2, IDYES, true, 0x24}, {2, IDNO, false, 0x24},     {2, 0, false, 0x24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " answer " << c.answer);
        // Also empties the recorded requests; otherwise onlyRequest() would find two of them in
        // the second pass.
        qor_platform::resetDialogScript();
        qor_test::answerDialog("messagebox", c.answer);
        EXPECT_EQ(showMessageBox(&frame_, c.kind, "Caption", "value %d of %s", 7, "seven"), c.expected);
        auto request = onlyRequest();
        EXPECT_EQ(request.caption, "Caption");
        EXPECT_EQ(request.text, "value 7 of seven");
        EXPECT_EQ(request.style, c.style);
    }
}

TEST_F(MessageBoxTest, UnscriptedBoxesAnswerOkOrCancelOrNo) {
    EXPECT_TRUE(showMessageBox(nullptr, kMessageError, "E", "error"));
    EXPECT_FALSE(showMessageBox(nullptr, kMessageWarning, "W", "warning"));
    EXPECT_FALSE(showMessageBox(nullptr, kMessageQuestion, "Q", "question"));
    EXPECT_FALSE(confirmWarning("W", "plain %s", "warning"));
    qor_test::answerDialog("messagebox", IDOK);
    EXPECT_TRUE(confirmWarning("Careful", "%d files", 3));
    auto requests = qor_platform::dialogRequests();
    // Three showMessageBox calls and two confirmWarning calls, recorded in call order, so back()
    // is the scripted one.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests.back().text, "3 files");
    EXPECT_EQ(requests.back().style, 0x31u);
}

TEST_F(MessageBoxTest, OwnerIsTheFrameWindowOrNone) {
    // A frame without a platform frame: the null pointer must lead to a box without owner, not to
    // a call through it.
    FakeFrame closed{nullptr};
    showMessageBox(nullptr, kMessageError, "a", "b");
    showMessageBox(&frame_, kMessageError, "a", "b");
    showMessageBox(&closed, kMessageError, "a", "b");
    showMessageBoxForWindow(fakeWindow(), kMessageError, "a", "b");
    confirmWarning("a", "b");
    EXPECT_EQ(qor_platform::messageBoxOwners(),
              (std::vector<HWND>{nullptr, fakeWindow(), nullptr, fakeWindow(), nullptr}));
}

TEST_F(MessageBoxTest, DeletePromptTexts) {
    // The prompt shows the file name without folder and extension, here Warm Pad.
    const std::string path = "/home/user/Presets/Warm Pad.fxPreset";
    qor_test::answerDialog("messagebox", IDYES);
    EXPECT_TRUE(confirmDelete(path.c_str(), false, &frame_));
    auto request = onlyRequest();
    EXPECT_EQ(request.caption, "Warning!");
    EXPECT_EQ(request.text, "Do you really want to delete \"Warm Pad\" ?");
    EXPECT_EQ(request.style, 0x24u);

    qor_platform::resetDialogScript();
    qor_test::answerDialog("messagebox", IDNO);
    EXPECT_FALSE(confirmDelete(path.c_str(), true, nullptr));
    EXPECT_EQ(onlyRequest().text, "Do you really want to delete \"Warm Pad\" ?\n(" + path + ")");

    qor_platform::resetDialogScript();
    // The name must reach the box as data. Used as a format, %s would read a missing argument and
    // %n would write through one.
    EXPECT_FALSE(confirmDelete("/p/100%s%n.fxPreset", false, &frame_));
    EXPECT_EQ(onlyRequest().text, "Do you really want to delete \"100%s%n\" ?");
}

TEST_F(MessageBoxTest, OverwritePromptAsksOnlyForExistingFiles) {
    std::string missing = (home_.root() / "none.fxPreset").string();
    // True although nothing is scripted, and an unscripted question answers no: the result can
    // only come from skipping the box.
    EXPECT_TRUE(confirmOverwrite(missing.c_str(), false, &frame_));
    EXPECT_TRUE(qor_platform::dialogRequests().empty());

    std::string existing = home_.writeFile("Presets/Bright.fxPreset", "x").string();
    qor_test::answerDialog("messagebox", IDYES);
    EXPECT_TRUE(confirmOverwrite(existing.c_str(), false, &frame_));
    auto request = onlyRequest();
    EXPECT_EQ(request.caption, "Preset Exists");
    EXPECT_EQ(request.text, "Preset \"Bright\" already exists, overwrite?");

    qor_platform::resetDialogScript();
    // With the flag set the wording changes from Preset to File, and the full path follows in
    // parentheses on a second line.
    EXPECT_FALSE(confirmOverwrite(existing.c_str(), true, nullptr));
    EXPECT_EQ(onlyRequest().text, "File \"Bright\" alread Exists, overwrite ?\n(" + existing + ")");
}

TEST_F(MessageBoxTest, LongTextsAreCutAtACharacterBoundary) {
    std::string folder = "/";
    while (folder.size() < 600) folder += "\xC3\xA9t\xC3\xA9/";  // two-byte characters
    // Each pass adds 6 bytes, so the folder grows from 1 to 601 bytes and the path is far longer
    // than the 255 bytes a text may have.
    std::string path = folder + "Name.fxPreset";
    EXPECT_FALSE(confirmDelete(path.c_str(), true, nullptr));
    std::string text = onlyRequest().text;
    EXPECT_LE(text.size(), 255u);
    // Leaving out a split character costs a few bytes, hence a range. The lower bound shows that
    // the text was cut near its limit and not dropped.
    EXPECT_GE(text.size(), 253u);
    EXPECT_TRUE(isWholeUtf8(text));
    // With position 0, rfind tries the start of the text alone, so a result of 0 means the text
    // begins with this prompt.
    EXPECT_EQ(text.rfind("Do you really want to delete \"Name\" ?\n(", 0), 0u);

    qor_platform::resetDialogScript();
    std::string longCaption(400, 'c');
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // during the call.
    showMessageBox(nullptr, kMessageError, longCaption.c_str(), "%s", std::string(300, 'x').c_str());
    auto request = onlyRequest();
    EXPECT_EQ(request.text, std::string(255, 'x'));
    // The caption's limit is one byte below that of the text: 400 characters become 254.
    EXPECT_EQ(request.caption, std::string(254, 'c'));
}

}  // namespace
