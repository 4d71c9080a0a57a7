// Preset-path section: its layout, the folder chooser that stores the folder and tells
// the frame, the folder browser started only for an existing folder, the fading highlight.
#include <gtest/gtest.h>

#include <windows.h>
#include <win32/comdlg.h>
#include <win32/process.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CORE/CoreRegistry.h"
#include "insertfx/CContentLocationView.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "tests/support/test_support.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

using namespace Velum;

namespace {

const char kEffect[] = "QOR Glaciate";

// A view that keeps the messages the frame offers it.
struct Listening : CView {
    Listening() : CView(CRect(0, 0, 1, 1)) {}
    int32_t notify(IMessageResponder*, const char* message) override {
        // Keeps the pointer itself, not a copy of the text, so that a test can compare it with the
        // notification constant by identity.
        messages.push_back(message);
        return 0;
    }
    std::vector<const char*> messages;
};

class ContentLocationTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        frame_ = new CFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
        view_ = new CContentLocationView(CRect(175, 44, 525, 94), kEffect);
        listener_ = new Listening;
        frame_->addView(view_);
        frame_->addView(listener_);
    }
    void TearDown() override {
        // The frame's views go before the frame's own reference is dropped, and view_ and
        // listener_ must not be used after this.
        frame_->removeAll(true);
        frame_->forget();
        qor_platform::setShellOpener("");
        HomeTest::TearDown();
    }
    CMouseEventResult click(const CRect& button) {
        CPoint p = button.getCenter();
        // Sends the press alone, without a release, so whatever a test checks afterwards was done
        // on mouse down.
        return view_->onMouseDown(p, kLButton);
    }
    // An opener that writes its arguments into a file.
    std::filesystem::path recordingOpener() {
        const auto log = home_.root() / "opened.txt";
        // Prints each argument on a line of its own. A path split into several arguments would
        // leave a shorter first line, which the comparison in the opener test would catch.
        const auto script = home_.writeFile("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        qor_platform::setShellOpener(script.string());
        return log;
    }

    CFrame* frame_;
    CContentLocationView* view_;
    Listening* listener_;
};

TEST_F(ContentLocationTest, Layout) {
    // The rectangles are inset by half a pixel from the view's sides (175 becomes 175.5). Both
    // rows are 13 high with 3 between them: the box ends at 71.5 and the buttons start at 74.5.
    EXPECT_EQ(view_->getPathBox(), CRect(175.5, 58.5, 524.5, 71.5));
    EXPECT_EQ(view_->getSelectButton(), CRect(175.5, 74.5, 275.5, 88.5));
    EXPECT_EQ(view_->getOpenButton(), CRect(278.5, 74.5, 378.5, 88.5));
}

TEST_F(ContentLocationTest, ChosenFolderIsStoredWithSlashesAndAnnounced) {
    // The chooser's answer has backslashes and no final separator; the stored form has forward
    // slashes and one at the end.
    qor_platform::scriptFileDialogPath("folder", u"C:\\Presets");
    EXPECT_EQ(click(view_->getSelectButton()), kMouseEventHandled);
    EXPECT_STREQ(getContentLocation(kEffect), "C:/Presets/");
    ASSERT_EQ(listener_->messages.size(), 1u);
    EXPECT_EQ(listener_->messages[0], kNotifyPresetFolderChanged);  // by identity
    EXPECT_EQ(view_->getSelectHover(), 255);

    // A path that already ends in a slash must not gain a second one.
    qor_platform::scriptFileDialogPath("folder", u"/srv/fx/");
    click(view_->getSelectButton());
    EXPECT_STREQ(getContentLocation(kEffect), "/srv/fx/");
    EXPECT_EQ(listener_->messages.size(), 2u);
}

TEST_F(ContentLocationTest, CancelledChooserChangesNothing) {
    // Stores a known folder first, so that a cancelled chooser that cleared or replaced it would
    // show.
    setContentLocation(kEffect, "/srv/kept/");
    qor_platform::scriptFileDialogCancel("folder");
    click(view_->getSelectButton());
    EXPECT_STREQ(getContentLocation(kEffect), "/srv/kept/");
    EXPECT_TRUE(listener_->messages.empty());
}

TEST_F(ContentLocationTest, OpenStartsTheBrowserOnceForAnExistingFolderOnly) {
    const std::filesystem::path log = recordingOpener();
    const unsigned before = qor_platform::startedProgramCount();
    // The click on a missing folder starts no program but still lights the button, as the hover
    // value of 255 shows.
    setContentLocation(kEffect, (home_.root() / "missing/").string().c_str());
    click(view_->getOpenButton());
    EXPECT_EQ(qor_platform::startedProgramCount(), before);
    EXPECT_EQ(view_->getOpenHover(), 255);

    // The space, quotes and semicolon would split or end the argument if the path went through a
    // shell command line unquoted.
    const std::filesystem::path folder = home_.root() / "My \"Presets\"; ls";
    std::filesystem::create_directories(folder);
    const std::string stored = folder.string() + "/";
    setContentLocation(kEffect, stored.c_str());
    click(view_->getOpenButton());
    EXPECT_EQ(qor_platform::startedProgramCount(), before + 1);
    std::string line;
    // The opener runs as its own process, so the log may not exist yet. Reopening it up to 500
    // times with 10 ms pauses waits about 5 seconds before the comparison fails on an empty line.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::ifstream in(log);
        std::getline(in, line);
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(line, stored);  // one argument, quotes and separators untouched
}

TEST_F(ContentLocationTest, HighlightFadesInStepsOfTen) {
    qor_platform::scriptFileDialogCancel("folder");
    click(view_->getSelectButton());
    CDrawContext* ctx = new CDrawContext(nullptr, nullptr, nullptr);
    std::vector<int32_t> seen;
    // The click sets 255 and each draw takes off 10: draw 1 shows 245 and draw 25 shows 5. Draw 26
    // must stop at 0 instead of reaching -5, and draw 27 checks that it stays there.
    for (int i = 0; i < 27; ++i) {
        view_->draw(ctx);
        seen.push_back(view_->getSelectHover());
    }
    ctx->forget();
    EXPECT_EQ(seen[0], 245);
    EXPECT_EQ(seen[1], 235);
    EXPECT_EQ(seen[24], 5);
    EXPECT_EQ(seen[25], 0);
    EXPECT_EQ(seen[26], 0);
    EXPECT_EQ(view_->getOpenHover(), 0);
}

}  // namespace
