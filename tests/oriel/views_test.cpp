// The update views in an editor frame: where they lie, what they show on each
// page, the clicks, the timer that drives the context and applies the download's
// events, the meter's text, and a view destroyed while its download runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "oriel/UpdateViews.h"
#include "session_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

using namespace Oriel;
using namespace oriel_test;
using Velum::CColor;
using Velum::CFrame;
using Velum::CPoint;
using Velum::CRect;
namespace fs = std::filesystem;

namespace {

// The fixture owns the session through a unique_ptr and the frame through its reference count.
// notification_ and the three accessors are plain pointers to views the frame holds, so they are
// good only until the views are removed.
class Views : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session_.reset(makeSession());
        frame_ = new CFrame(CRect(0, 0, 500, 300), nullptr, nullptr);
        notification_ = createUpdateViews(frame_, CPoint(2, 2), session_.get());
    }
    void TearDown() override {
        // The views were built on the raw session pointer, so they must be gone before the session
        // is reset.
        releaseFrame();
        session_.reset();
        Velum::clearTimerClients(true);
        SessionTest::TearDown();
    }
    // Returns at once when there is no frame, so a test may release the frame itself and TearDown
    // can call this again. Both pointers are cleared because the views go with the frame.
    void releaseFrame() {
        if (!frame_) return;
        frame_->removeAll(true);
        frame_->forget();
        frame_ = nullptr;
        notification_ = nullptr;
    }
    // Stands for closing and reopening the editor: new frame and views over the same session, so
    // whatever the session remembers carries over.
    void rebuild() {
        releaseFrame();
        frame_ = new CFrame(CRect(0, 0, 500, 300), nullptr, nullptr);
        notification_ = createUpdateViews(frame_, CPoint(2, 2), session_.get());
    }
    // The notification's timer, every 15 ms of the scripted clock, until done() holds.
    bool runTimerUntil(const std::function<bool()>& done) {
        // Each poll is one tick, and done() is asked after it, so a condition that already holds
        // still costs a tick.
        return qor_test::waitUntil([&] {
            // The clock moves before the timer fires, so the notification reads the new time in
            // this same tick.
            ticks() += 15;
            notification_->timerFired(15);
            return done();
        });
    }
    CUpdateInfoIcon* icon() const { return notification_->getIcon(); }
    CUpdateMessageBox* box() const { return notification_->getMessageBox(); }
    CProgressMeter* meter() const { return notification_->getMeter(); }
    // Calls the view's handler directly, past the frame, so the point reaches it even if the view
    // is hidden or covered.
    void click(Velum::CView* view, double x, double y) {
        CPoint p(x, y);
        view->onMouseDown(p, Velum::kLButton);
    }
    // Waits for the check and the offer: the icon shows.
    void offerUpdate(const std::string& path = "/dir/setup.exe") {
        // The reply is queued before the first tick, because it is a tick that sends the request.
        server_.script(offer(path));
        ASSERT_TRUE(runTimerUntil([&] { return icon()->isVisible(); }));
    }

    std::unique_ptr<COrielSession> session_;
    CFrame* frame_ = nullptr;
    CUpdateNotification* notification_ = nullptr;
};

TEST_F(Views, FourHiddenViewsInOrderWithTheirRectangles) {
    ASSERT_EQ(frame_->getNbViews(), 4);
    EXPECT_EQ(frame_->getView(0), notification_);
    EXPECT_EQ(frame_->getView(1), icon());
    EXPECT_EQ(frame_->getView(2), box());
    EXPECT_EQ(frame_->getView(3), meter());
    // The notification lies wholly at negative coordinates, outside the frame: it is there for its
    // timer, not to be seen.
    EXPECT_EQ(notification_->getViewSize(), CRect(-100, -100, -10, -10));
    // The icon is 100 by 40 and starts at the point passed in: 2 + 100 = 102 and 2 + 40 = 42.
    EXPECT_EQ(icon()->getViewSize(), CRect(2, 2, 102, 42));
    EXPECT_EQ(box()->getViewSize(), CRect(0, 0, 500, 300));
    // The meter is 120 by 50 in the bottom right corner: 500 - 120 = 380 and 300 - 50 = 250.
    EXPECT_EQ(meter()->getViewSize(), CRect(380, 250, 500, 300));
    for (int64_t i = 0; i < 4; ++i) EXPECT_FALSE(frame_->getView(i)->isVisible()) << i;
    // The dialog is 499 by 199, centred in the box: (500 - 499) / 2 = 0.5 and (300 - 199) / 2 =
    // 50.5.
    EXPECT_EQ(box()->getDialogRect(), CRect(0.5, 50.5, 499.5, 249.5));
    // Buttons are 100 by 30 and end 20 above the dialog's bottom. OK starts 100 in from the left
    // edge, Cancel ends 100 in from the right, and the result page's single OK is centred on x =
    // 250.
    EXPECT_EQ(box()->getQuestionOkRect(), CRect(100.5, 199.5, 200.5, 229.5));
    EXPECT_EQ(box()->getCancelRect(), CRect(299.5, 199.5, 399.5, 229.5));
    EXPECT_EQ(box()->getResultOkRect(), CRect(200, 199.5, 300, 229.5));
    EXPECT_EQ(box()->getPage(), CUpdateMessageBox::kQuestion);
    EXPECT_EQ(box()->getKind(), 1);
    EXPECT_FALSE(notification_->getMouseEnabled());
    EXPECT_TRUE(notification_->isTypeOf("CUpdateNotification"));
    EXPECT_TRUE(notification_->isTypeOf("CView"));
    EXPECT_FALSE(notification_->isTypeOf("CControl"));
    EXPECT_STREQ(notification_->getClassName(), "CUpdateNotification");
    EXPECT_TRUE(notification_->handlesPrompt());
    EXPECT_EQ(notification_->ownerWindow(), nullptr);
    // Without a frame nothing is built and the result is null.
    EXPECT_EQ(createUpdateViews(nullptr, CPoint(2, 2), session_.get()), nullptr);
}

TEST_F(Views, PagesCarryTheirTitleAndMessage) {
    const struct {
        int32_t page;
        int32_t kind;
        const char* title;
        const char* message;
    } cases[] = {
        {CUpdateMessageBox::kQuestion, 1, "New version available",
         "Do you want to download the installer file to your Desktop?"},
        {CUpdateMessageBox::kQuestion, 2, "New version available",
         "Do you want to open the update page in your browser?"},
        {CUpdateMessageBox::kFinished, 1, "Download finished",
         "Close your host-DAW and run the\ninstaller file that is located on your desktop"},
        {CUpdateMessageBox::kFailed, 1, "Download failed", "Download failed. The plugin will try it again later!"},
    };
    // The question is tried with both kinds, since its message depends on the kind while its title
    // does not.
    for (const auto& c : cases) {
        CUpdateMessageBox page(CRect(0, 0, 500, 300), nullptr, c.kind);
        page.setPage(c.page);
        EXPECT_STREQ(page.getTitle(), c.title) << c.page;
        EXPECT_STREQ(page.getMessage(), c.message) << c.page;
    }
}

TEST_F(Views, TimerDrivesTheCheckAndTheOfferShowsTheIcon) {
    // Building the views does not start the check; the first ticks do.
    EXPECT_EQ(session_->getState(), COrielSession::kMayBeDue);
    offerUpdate();
    // Many ticks may pass while the check runs, yet they send one request between them.
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_FALSE(box()->isVisible());
    // Equal because nothing moves the clock after the last tick of offerUpdate.
    EXPECT_EQ(notification_->getLastTick(), ticks().load());
}

TEST_F(Views, IconOpensTheQuestionAndCancelGoesBackToTheIcon) {
    offerUpdate();
    click(icon(), 50, 20);
    EXPECT_FALSE(icon()->isVisible());
    EXPECT_TRUE(box()->isVisible());
    EXPECT_EQ(box()->getPage(), CUpdateMessageBox::kQuestion);
    EXPECT_FALSE(meter()->isVisible());
    // Outside the dialog, and inside it away from the buttons: the box stays.
    click(box(), 0.2, 10);
    // In the gap between the buttons, which runs from 200.5 to 299.5, and above both of them.
    click(box(), 250, 100);
    // At the buttons' height but 0.1 short of Cancel's left edge at 299.5.
    click(box(), 299.4, 214);
    EXPECT_TRUE(box()->isVisible());
    // The Cancel button's edge counts as inside.
    click(box(), 299.5, 229.5);
    EXPECT_TRUE(icon()->isVisible());
    EXPECT_FALSE(box()->isVisible());
    EXPECT_FALSE(meter()->isVisible());
    EXPECT_EQ(session_->getState(), COrielSession::kBusy) << "the offer stays open";
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(Views, AfterCancelARebuiltFrameOffersAgainAfterTheNextCheck) {
    offerUpdate();
    click(icon(), 50, 20);
    click(box(), 350, 214);
    // The cancelled offer left the session busy. Creating views on it again must bring it back to
    // the state where a check may be due, with the icon hidden until that check has answered.
    rebuild();
    EXPECT_EQ(session_->getState(), COrielSession::kMayBeDue);
    EXPECT_FALSE(icon()->isVisible());
    offerUpdate();
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(Views, OkDownloadsAndTheResultShowsAtTheNextTick) {
    offerUpdate();
    // Queued before the click on OK, because that click starts the download.
    server_.script(httpReply(200, {"Content-Length: 5"}, "bytes"));
    click(icon(), 50, 20);
    // The top left corner of the OK button, so the edges count as inside here too.
    click(box(), 100.5, 199.5);
    EXPECT_FALSE(box()->isVisible());
    EXPECT_TRUE(meter()->isVisible());
    EXPECT_EQ(meter()->getTarget(), 0.0f);
    EXPECT_TRUE(session_->isDone());
    // The last-check value is written when the download completes, which lets the test wait for
    // the end without firing the timer.
    ASSERT_TRUE(waitFor([&] { return lastCheck() == qor_test::regSzBytes(std::to_string(kNow)); }))
        << "the download completed";
    EXPECT_FALSE(box()->isVisible()) << "nothing reaches the views between ticks";
    ASSERT_TRUE(runTimerUntil([&] { return box()->isVisible(); }));
    EXPECT_EQ(box()->getPage(), CUpdateMessageBox::kFinished);
    EXPECT_FALSE(icon()->isVisible());
    EXPECT_FALSE(meter()->isVisible());
    EXPECT_EQ(qor_test::readFileBytes(home_.desktop() / "setup.exe"), "bytes");
    // The bottom left corner of the result page's OK button.
    click(box(), 200, 229.5);
    EXPECT_FALSE(box()->isVisible());
}

TEST_F(Views, EventsFromAnotherThreadWaitForTheTimer) {
    const struct {
        bool finished;
        int32_t page;
    } cases[] = {{false, CUpdateMessageBox::kFailed}, {true, CUpdateMessageBox::kFinished}};
    for (const auto& c : cases) {
        // Each round sets the views to the opposite of what the tick should leave, so the second
        // case can't pass on what the first one left behind.
        meter()->setVisible(true);
        meter()->setTarget(0.0f);
        icon()->setVisible(true);
        box()->setVisible(false);
        // Joined at once: both events have been delivered before the checks below, so unchanged
        // views mean the events are held and not merely late.
        std::thread([&] {
            notification_->downloadProgress(0.25f);
            if (c.finished)
                notification_->downloadFinished();
            else
                notification_->downloadFailed();
        }).join();
        EXPECT_FALSE(box()->isVisible());
        EXPECT_EQ(meter()->getTarget(), 0.0f);
        notification_->timerFired(15);
        EXPECT_TRUE(box()->isVisible());
        EXPECT_EQ(box()->getPage(), c.page);
        EXPECT_FALSE(icon()->isVisible());
        EXPECT_FALSE(meter()->isVisible());
        // One tick applies both the progress and the end, and the target is updated even though
        // the meter is hidden in the same tick.
        EXPECT_EQ(meter()->getTarget(), 0.25f);
    }
}

TEST_F(Views, DestroyedViewsHearNothingOfTheDownloadThatGoesOn) {
    offerUpdate();
    server_.script(Reply{httpReply(200, {"Content-Length: 5"}, "bytes"), false, 100});
    // Starts the download directly, without opening the box.
    notification_->onDownloadButton();
    // Given the notification, this removes the other three views as well. The pointer is cleared
    // next because the accessors would go through it.
    removeUpdateViews(notification_);
    notification_ = nullptr;
    EXPECT_EQ(frame_->getNbViews(), 0);
    // The completion and the saved file must come about with no view and no timer left.
    ASSERT_TRUE(waitFor([&] { return lastCheck() == qor_test::regSzBytes(std::to_string(kNow)); }));
    EXPECT_EQ(qor_test::readFileBytes(home_.desktop() / "setup.exe"), "bytes");
}

TEST_F(Views, OpenPageKindOpensTheCheckedAddress) {
    // SetUp built the views on a session of the default kind, so they are released before that
    // session is replaced.
    releaseFrame();
    session_.reset(makeSession(COrielSession::kOpenPage));
    frame_ = new CFrame(CRect(0, 0, 500, 300), nullptr, nullptr);
    notification_ = createUpdateViews(frame_, CPoint(2, 2), session_.get());
    EXPECT_EQ(box()->getKind(), COrielSession::kOpenPage);
    offerUpdate("/page");
    const std::string report = (home_.root() / "opened").string();
    // Must be set before the click: the opened address is read back from this file.
    setenv("QOR_PROBE_OUT", report.c_str(), 1);
    // Shown by hand, so that the check after the click proves this path hides it.
    meter()->setVisible(true);
    click(icon(), 50, 20);
    click(box(), 150, 214);
    EXPECT_FALSE(meter()->isVisible());
    ASSERT_TRUE(waitFor([&] { return fs::exists(report); }));
    unsetenv("QOR_PROBE_OUT");
    EXPECT_EQ(qor_test::readFileBytes(report), "arg:http://" + server_.address() + "/page\n");
    EXPECT_EQ(server_.requests().size(), 1u) << "nothing downloaded";
}

TEST_F(Views, MeterGlidesTowardItsTargetAndNeverShowsMoreThanAll) {
    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
    // A target above 1 is accepted; the limit applies to what is displayed.
    meter()->setTarget(2.0f);
    char text[32];
    meter()->draw(context);
    EXPECT_FLOAT_EQ(meter()->getDisplayed(), 0.2f);
    meter()->getText(text, sizeof text);
    EXPECT_STREQ(text, "DOWNLOAD\n20.00%");
    // Every draw moves the value, with no tick in between. Ten more end at exactly 1.0 and not at
    // 2.0.
    for (int i = 0; i < 10; ++i) meter()->draw(context);
    EXPECT_EQ(meter()->getDisplayed(), 1.0f);
    meter()->getText(text, sizeof text);
    EXPECT_STREQ(text, "DOWNLOAD\n100.00%");
    // Comparisons with NaN are false, so a simple upper limit would let it through. It must read
    // as 0, even coming from a full meter.
    meter()->setTarget(std::nanf(""));
    meter()->draw(context);
    EXPECT_EQ(meter()->getDisplayed(), 0.0f);
    context->forget();
}

TEST_F(Views, DialogDrawsItsBodyAndTheHoveredButtonGrown) {
    box()->setVisible(true);
    ticks() += 400;  // the fade is over
    // A fresh context for each sample keeps earlier drawings from blending into the pixel. The
    // colour is copied before the context is released.
    auto pixel = [&](double x, double y) {
        Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
        box()->draw(context);
        const CColor c = context->getPixel(x, y);
        context->forget();
        return c;
    };
    const CColor body = pixel(250, 120);
    EXPECT_LT(body.red, 60);
    EXPECT_GT(body.alpha, 200);
    // Above the dialog's top edge at 50.5, where only the veil over the editor is drawn.
    const CColor veil = pixel(250, 20);
    EXPECT_EQ(veil.alpha, 90);
    const CColor okEdge = pixel(100.5, 214);
    EXPECT_GT(okEdge.green, okEdge.red + 100);
    const CColor cancelEdge = pixel(399.5, 214);
    EXPECT_GT(cancelEdge.red, cancelEdge.green + 100);
    // Three left of OK's edge at 100.5. Sampled before the mouse moves, as the hover changes what
    // is drawn here.
    EXPECT_LT(pixel(97.5, 214).green, 100) << "not hovered: nothing left of the button";
    CPoint over(150, 214);
    box()->onMouseMoved(over, 0);
    EXPECT_GT(pixel(97.5, 214).green, 150) << "hovered: grown by 3";
}

}  // namespace
