// System page: its children, the limiter hand-over, the mouse rules and the two
// buttons acting on release only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "CORE/CoreRegistry.h"
#include "halyard/CInsertFX.h"
#include "halyard/HalyardOS.h"
#include "insertfx/CContentLocationView.h"
#include "insertfx/CCreditsView.h"
#include "insertfx/CLimiterView.h"
#include "insertfx/CSysPage.h"
#include "oriel/UpdateSettings.h"
#include "tests/support/test_support.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"
#include "velum/Velum_ActionButton.h"
#include "win32/process.h"

// The key under which the support test stores the content location and reads it back. The page is
// built with the same text.
const char* getPluginName() { return "QOR Syspagefx"; }

using namespace Velum;
namespace fs = std::filesystem;

namespace {

// The figures a host would supply. They come back in the support report as 48000, 256 and VST3, so
// a change here must be made there too.
struct HostedPlugin : Halyard::HalyardOS {
    HostedPlugin() : HalyardOS(nullptr) {}
    float getSampleRate() override { return 48000.0f; }
    int32_t getBlockSize() override { return 256; }
    const char* getHostFormatName() override { return "VST3"; }
};

// Shared by the whole file, so SetUp sets it back to 0 before each test.
int gUpdateCalls = 0;
void countUpdate(CSysPage*) { ++gUpdateCalls; }

class SysPageTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // reports() walks this folder, and a directory_iterator throws when the folder does not
        // exist.
        fs::create_directories(home_.desktop());
        editor_ = new CVelumineEditor(&plugin_);
        frame_ = new CFrame(CRect(0, 0, 700, 400), nullptr, editor_);
        page_ = new CSysPage(CRect(0, 46, 700, 312), frame_, nullptr, "QOR Syspagefx");
        frame_->addView(page_);
        gUpdateCalls = 0;
        CSysPage::setUpdateAction(countUpdate);
    }
    // The update action is static and would outlast this page, so it is cleared first. The views
    // go next, then the frame, and the editor last because the frame was built with a pointer to
    // it. plugin_ is a member and outlives them all.
    void TearDown() override {
        CSysPage::setUpdateAction(nullptr);
        frame_->removeAll(true);
        frame_->forget();
        delete editor_;
        HomeTest::TearDown();
    }
    // The cast is unchecked: only indices 3 and 4 hold action buttons.
    Velum_ActionButton* button(int64_t index) { return static_cast<Velum_ActionButton*>(page_->getView(index)); }
    // Press, then release, the button in page coordinates.
    void press(Velum_ActionButton* b) {
        // The event goes straight to the button, not through the page, so it does not matter that
        // the rectangles of the two buttons overlap from x 229 to 255.
        CPoint p = b->getViewSize().getCenter();
        b->onMouseDown(p, kLButton);
    }
    void release(Velum_ActionButton* b) {
        CPoint p = b->getViewSize().getCenter();
        b->onMouseUp(p, 0);
    }
    // Lists whatever lies on the desktop, not just reports, so an empty result means that nothing
    // at all was written there.
    std::vector<fs::path> reports() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(home_.desktop())) out.push_back(entry.path());
        return out;
    }

    HostedPlugin plugin_;
    CVelumineEditor* editor_;
    CFrame* frame_;
    CSysPage* page_;
};

TEST_F(SysPageTest, ChildrenInOrderWithTheirRectangles) {
    ASSERT_EQ(page_->getNbViews(), 5);
    EXPECT_NE(dynamic_cast<CCreditsView*>(page_->getView(0)), nullptr);
    EXPECT_NE(dynamic_cast<CContentLocationView*>(page_->getView(1)), nullptr);
    EXPECT_EQ(page_->getView(2), page_->getLimiterView());
    const struct {
        int64_t index;
        CRect rect;
    } cases[] = {
        {0, CRect(174, 217, 527, 291)}, {1, CRect(175, 44, 525, 94)}, {2, CRect(175, 95, 525, 145)},
        {3, CRect(165, -3, 255, 46)},   {4, CRect(229, -3, 319, 46)},
    };
    for (const auto& c : cases) EXPECT_EQ(page_->getView(c.index)->getViewSize(), c.rect) << c.index;
    EXPECT_EQ(CSysPage::kUpdateTag, 0x55504454);  // "UPDT"
    EXPECT_EQ(button(3)->getTag(), CSysPage::kUpdateTag);
    EXPECT_EQ(button(4)->getTag(), CSysPage::kSupportTag);
    // Also the height of the button's rectangle, from -3 to 46.
    EXPECT_EQ(button(3)->getImageHeight(), 49);
}

// A lower gain is taken over as it is, while a higher one closes 30 percent of the gap per call:
// from 0.5 towards 1 gives 0.5 + 0.3 * 0.5 = 0.65, then 0.65 + 0.3 * 0.35 = 0.755.
TEST_F(SysPageTest, GainReductionShowsAtOnceAndRecoversThirtyPercent) {
    CLimiterView* view = page_->getLimiterView();
    EXPECT_FLOAT_EQ(view->getGain(), 1.0f);
    page_->setLimiterGainReduction(0.5f);
    EXPECT_FLOAT_EQ(view->getGain(), 0.5f);
    page_->setLimiterGainReduction(1.0f);
    EXPECT_FLOAT_EQ(view->getGain(), 0.65f);
    page_->setLimiterGainReduction(1.0f);
    EXPECT_FLOAT_EQ(view->getGain(), 0.755f);
    page_->setLimiterGainReduction(0.25f);
    EXPECT_FLOAT_EQ(view->getGain(), 0.25f);
    // The hand-over only marks the view; the frame learns of it at idle.
    EXPECT_TRUE(view->applyPendingDirty());
    // The first call took the mark away, so the four hand-overs above lead to a single update.
    EXPECT_FALSE(view->applyPendingDirty());
}

// Half gain is about 6 dB down and fills 37 of 148 pixels, a quarter of the bar; 0.01 is 40 dB
// down and fills it to the end.
TEST_F(SysPageTest, LimiterBarFillByHandedOverGain) {
    const struct {
        float gain;
        float width;
    } cases[] = {{1.0f, 0.0f}, {0.5f, 37.0f}, {0.01f, 148.0f}};
    for (const auto& c : cases) {
        // A new page starts at gain 1, so each case is a plain drop, with no recovery from the
        // case before it mixed in.
        CSysPage page(CRect(0, 46, 700, 312), nullptr, nullptr, "QOR Syspagefx");
        page.setLimiterGainReduction(c.gain);
        const float fill = CLimiterView::reductionWidth(page.getLimiterView()->getGain(), 148.0f);
        EXPECT_NEAR(fill, c.width, 0.5f) << c.gain;
        page.removeAll(true);
    }
}

TEST_F(SysPageTest, ClicksAndMovesNeverPassThrough) {
    CPoint empty(20, 20);  // over no child
    EXPECT_EQ(page_->onMouseDown(empty, kLButton), kMouseEventHandled);
    EXPECT_EQ(page_->onMouseMoved(empty, 0), kMouseEventHandled);
    page_->onMouseUp(empty, 0);
}

TEST_F(SysPageTest, UpdateButtonActsOnReleaseOnly) {
    press(button(3));
    EXPECT_EQ(gUpdateCalls, 0);
    EXPECT_TRUE(reports().empty());
    release(button(3));
    EXPECT_EQ(gUpdateCalls, 1);
    EXPECT_TRUE(reports().empty());
    // Without an action, a full click must be harmless and leave the count at 1.
    CSysPage::setUpdateAction(nullptr);
    press(button(3));
    release(button(3));
    EXPECT_EQ(gUpdateCalls, 1);
}

TEST_F(SysPageTest, UpdateButtonOpensTheDownloadPageOfTheBuildOnly) {
    CSysPage::setUpdateAction(&CSysPage::openDownloadPage);
    // The probe runs in place of the program that would open the page, and writes the arguments it
    // gets to the file named in QOR_PROBE_OUT. The variable has to be set before the click, since
    // a program gets its environment when it starts.
    qor_platform::setShellOpener(QOR_ARGV_PROBE);
    const std::string report = (home_.root() / "opened").string();
    setenv("QOR_PROBE_OUT", report.c_str(), 1);
    // The count covers the whole process, so the click is judged by the difference and not against
    // zero.
    const unsigned started = qor_platform::startedProgramCount();
    press(button(3));
    release(button(3));
    EXPECT_EQ(qor_platform::startedProgramCount(), started) << "no page set: nothing opens";
    Oriel::setDownloadPage("http://updates.example/download");
    press(button(3));
    release(button(3));
    // The started program runs beside the test, so its file is awaited for up to 500 * 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Page, opener and variable hold for the whole process and are put back for the tests that
    // follow.
    Oriel::setDownloadPage(nullptr);
    qor_platform::setShellOpener("");
    unsetenv("QOR_PROBE_OUT");
    EXPECT_EQ(qor_test::readFileBytes(report), "arg:http://updates.example/download\n");
}

TEST_F(SysPageTest, SupportButtonWritesTheReportOnRelease) {
    setContentLocation(getPluginName(), "/data/presets/");
    press(button(4));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(gUpdateCalls, 0);
    release(button(4));
    EXPECT_EQ(gUpdateCalls, 0);
    const auto files = reports();
    ASSERT_EQ(files.size(), 1u);
    // rfind from position 0 matches at the start only; the rest of the name after the prefix is
    // left open.
    EXPECT_EQ(files[0].filename().string().rfind("QOR Syspagefx_support_", 0), 0u) << files[0];
    const std::string text = qor_test::readFileBytes(files[0]);
    EXPECT_NE(text.find("MaxBufSize : 256\nSamplerate : 48000\nInterface  : VST3\n\n"), std::string::npos) << text;
    // The location is read back through getContentLocation, so the expected text follows the form
    // in which it is stored.
    const std::string tail =
        "Product    : QOR Syspagefx\nVersion    : 1.0.9\nPlatform   : WIN_64\n\n"
        "\n-\n- Product specific\n-\n\nCont.Locat.: " +
        std::string(getContentLocation(getPluginName())) + "\n\n";
    // With a shorter text the subtraction below would wrap round and substr would throw, so the
    // test stops here instead.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(SysPageTest, SupportButtonWithoutAFrameWritesNothing) {
    CSysPage loose(CRect(0, 0, 700, 266), nullptr, nullptr, "QOR Syspagefx");
    auto* support = static_cast<Velum_ActionButton*>(loose.getView(4));
    // The page is called directly with the button at 0, in place of a press and a release.
    support->setValue(0.0f);
    loose.valueChanged(support);
    EXPECT_TRUE(reports().empty());
    loose.removeAll(true);
}

}  // namespace
