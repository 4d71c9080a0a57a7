// The fingerprint band views: bars per band, the hint while empty, the second
// channel, the band count, and the lock of the current fingerprint.
#include <cmath>
#include <string>
#include <vector>

#include "effects/tonematch/CFFTBandView.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "velum/CBitmap.h"
#include "velum/COptionMenu.h"
#include "win32/menu.h"

namespace tonematch_view_test {
namespace {

using Tonematch::CFFTBandView;
using Tonematch::CFFTBandViewWithLock;
using Tonematch::kNumBands;
using Velum::CPoint;
using Velum::CRect;

constexpr int kLength = CFFTBandView::kCurveLength;
// Each rect is 128 pixels wide and 53 high. The bar and lock positions expected below are worked
// out from these edges.
const CRect kTargetRect(146, 274, 274, 327);
const CRect kCurrentRect(146, 330, 274, 383);

// With the same level at every point, a band reads that level wherever its edges fall, so tests
// can expect exact bar heights for any band count.
std::vector<float> flat(float level) { return std::vector<float>(size_t(kLength), level); }

// Holds views that have no parent frame. keep() records each one and TearDown drops its reference;
// a view handed to a frame must not go through keep() as well, or it would be released twice.
class BandViewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fx_ = &newEffect();
    }
    void TearDown() override {
        // The views were built with fx_, so they go before the base fixture tears down.
        for (Velum::CView* v : owned_) v->forget();
        EditorTest::TearDown();
    }
    template <class View>
    View* keep(View* view) {
        owned_.push_back(view);
        return view;
    }
    CFFTBandView* target() { return keep(new CFFTBandView(kTargetRect, fx_, true)); }

    CFXTonematch* fx_ = nullptr;
    std::vector<Velum::CView*> owned_;
};

// The bar top falls linearly with the level: 274 + 53 * (-level / 72), floored to a pixel and
// moved to its centre. For -36 that is 300.5. At -72 the formula would give 327.5, so the top is
// held at the bottom edge, 326.5, and the bar has no height. Levels above 0 are held at the top
// edge.
TEST_F(BandViewTest, LevelsFromZeroToMinus72FillTheHeightAndLowerOnesKeepNone) {
    set(*fx_, kNumBands, 1.0f);
    CFFTBandView* view = target();
    const double top = 274.5, bottom = 326.5;
    struct Case {
        float level;
        double barTop;
    } cases[] = {
        {0.0f, top}, {-36.0f, std::floor(274 + 0.5 * 53) + 0.5}, {-72.0f, bottom}, {-100.0f, bottom}, {12.0f, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const std::vector<float> curve = flat(c.level);
        view->setChannelData(curve.data(), 0);
        // New data counts only once it has been taken over, so the bars are read after this call.
        // It is an ASSERT because the bar checks would otherwise look at the previous level.
        ASSERT_TRUE(view->takeHandOver());
        for (int i = 0; i < view->getBandCount(); ++i) {
            EXPECT_EQ(view->getBar(0, i).top, c.barTop) << i;
            EXPECT_EQ(view->getBar(0, i).bottom, bottom) << i;
        }
    }
    // Eight bands across 128 pixels, edges on pixel centres.
    ASSERT_EQ(view->getBandCount(), 8);
    // Each band gets 128 / 8 = 16 pixels. Bar i starts at 146.5 + 16 * i and is 14 wide, which
    // leaves two pixels before the next one; bar 7 starts at 146.5 + 112 = 258.5.
    EXPECT_EQ(view->getBar(0, 0).left, 146.5);
    EXPECT_EQ(view->getBar(0, 0).right, 160.5);
    EXPECT_EQ(view->getBar(0, 7).left, 258.5);
    EXPECT_EQ(view->getBar(0, 7).right, 272.5);
}

TEST_F(BandViewTest, BandCountFollowsNumBandsAndStopsAt64) {
    CFFTBandView* view = target();
    const std::vector<float> curve = flat(-20.0f);
    // The curve is handed over once, before the loop. Every later round has to rebuild its bars
    // from what the view kept.
    view->setChannelData(curve.data(), 0);
    const struct {
        float value;
        int32_t bars;
    } steps[] = {{0, 4}, {1, 8}, {2, 16}, {3, 24}, {4, 32}, {5, 64}, {6, 64}, {7, 64}};
    for (const auto& s : steps) {
        set(*fx_, kNumBands, s.value);
        // True is expected in each round, even from 5 to 6 and from 6 to 7, where the count stays
        // at 64.
        EXPECT_TRUE(view->takeHandOver());
        EXPECT_EQ(view->getBandCount(), s.bars) << s.value;
        // The last bar is the one to check, since it did not exist at the smaller count of the
        // round before.
        EXPECT_EQ(view->getLevel(0, s.bars - 1), -20.0f) << "bars made anew from the kept data";
        EXPECT_FALSE(view->isEmpty());
    }
}

TEST_F(BandViewTest, HintShowsUntilTheFirstDataAndAgainAfterMarkEmpty) {
    CFFTBandView* view = target();
    view->setHintText("Please load\nsomething.");
    EXPECT_TRUE(view->isEmpty());
    Canvas empty;
    view->draw(empty.context);
    EXPECT_TRUE(empty.inked(200, 274)) << "the line along the top edge";
    EXPECT_FALSE(empty.inked(150, 320)) << "no bars";

    const std::vector<float> loud = flat(0.0f);
    view->setChannelData(loud.data(), 0);
    Canvas bars;
    // There is no takeHandOver before this draw, so drawing alone has to bring the waiting data
    // in.
    view->draw(bars.context);
    EXPECT_FALSE(view->isEmpty());
    EXPECT_TRUE(bars.inked(150, 320));
    EXPECT_GT(bars.at(150, 320).green, bars.at(150, 320).blue) << "channel 0 in green";

    // The later of the two wins when both arrive before the GUI looks.
    view->setChannelData(loud.data(), 0);
    view->markEmpty();
    view->takeHandOver();
    EXPECT_TRUE(view->isEmpty());
    view->markEmpty();
    view->setChannelData(loud.data(), 0);
    view->takeHandOver();
    EXPECT_FALSE(view->isEmpty());
}

TEST_F(BandViewTest, PreviewShowsOverTheTargetUntilTheNextTarget) {
    CFFTBandView* view = target();
    // At -60 the bar top is 274 + 53 * 60 / 72, about 318, and at 0 it is the top edge. A probe at
    // y 280 therefore meets only the loud preview.
    const std::vector<float> quiet = flat(-60.0f), loud = flat(0.0f);
    view->setChannelData(quiet.data(), 0);
    view->takeHandOver();
    EXPECT_FALSE(view->showsSecondChannel());
    view->setChannelData(loud.data(), 1);
    view->takeHandOver();
    EXPECT_TRUE(view->showsSecondChannel());
    Canvas both;
    view->draw(both.context);
    EXPECT_GT(both.at(150, 280).red, both.at(150, 280).green) << "the preview's orange bar reaches the top";

    view->setChannelData(loud.data(), 0);
    view->takeHandOver();
    EXPECT_FALSE(view->showsSecondChannel());
    // A preview and then a target before the GUI looks: the target alone.
    view->setChannelData(quiet.data(), 1);
    view->setChannelData(quiet.data(), 0);
    view->takeHandOver();
    EXPECT_FALSE(view->showsSecondChannel());
    // The reverse order keeps both: a preview that arrives after the target is still shown.
    view->setChannelData(quiet.data(), 0);
    view->setChannelData(loud.data(), 1);
    view->takeHandOver();
    EXPECT_TRUE(view->showsSecondChannel());
    // Other channels and null curves are ignored.
    view->setChannelData(loud.data(), 2);
    view->setChannelData(loud.data(), -1);
    view->setChannelData(nullptr, 0);
    // The takeHandOver before these three calls left nothing waiting, so false shows that none of
    // them queued anything.
    EXPECT_FALSE(view->takeHandOver());
}

class LockViewTest : public BandViewTest {
protected:
    void SetUp() override {
        BandViewTest::SetUp();
        window_ = std::make_unique<EditorWindow>();
        lockImage_ = control_test::makeBitmap(home_, 24, 24);
        view_ = new CFFTBandViewWithLock(kCurrentRect, fx_, lockImage_);
        // The frame releases the view when the window goes, which is why the view is not passed to
        // keep().
        window_->frame->addView(view_);
        const std::vector<float> curve = flat(-10.0f);
        view_->setChannelData(curve.data(), 0);
        qor_platform::resetMenus();
    }
    void TearDown() override {
        // The view draws with lockImage_, so the window and its view go first and the fixture's
        // own bitmap reference after them.
        window_.reset();
        lockImage_->forget();
        BandViewTest::TearDown();
    }
    // A right click with a scripted outcome: the item id, or -1 to dismiss.
    std::vector<qor_platform::TrackedMenu> rightClick(int item) {
        // The outcome has to be scripted before the press, because onMouseDown returns only after
        // the menu has closed. Clearing the record first means the returned list holds this
        // click's menus alone.
        qor_platform::resetMenus();
        item < 0 ? qor_platform::scriptMenuDismiss() : qor_platform::scriptMenuChoice(UINT(item));
        CPoint p(200, 350);
        EXPECT_EQ(view_->onMouseDown(p, Velum::kRButton), Velum::kMouseEventHandled);
        return qor_platform::trackedMenus();
    }

    std::unique_ptr<EditorWindow> window_;
    Velum::CBitmap* lockImage_ = nullptr;
    CFFTBandViewWithLock* view_ = nullptr;
};

TEST_F(LockViewTest, LockSymbolSitsCentredAndShowsGreyBarsWhileLocked) {
    // The middle of the view is (210, 356.5). A 24 x 24 image around it starts at x 198 and y
    // 344.5, and the latter is rounded to 345.
    EXPECT_EQ(view_->getLockRect(), CRect(198, 345, 222, 369));
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        fx_->setLockCurrent(locked);
        // setLockCurrent changes the effect; the view picks the state up here. In the first round
        // the curve from SetUp is also still waiting to be taken over.
        view_->updateLockState();
        EXPECT_TRUE(view_->takeHandOver());
        Canvas canvas;
        view_->draw(canvas.context);
        // The -10 bar reaches from about y 337 down to the bottom edge, so this point near the
        // lower left lies inside the first bar and clear of the lock.
        const Velum::CColor bar = canvas.at(150, 380);
        // Grey bars while locked, green otherwise.
        EXPECT_EQ(bar.red == bar.green && bar.green == bar.blue, locked);
        // The lock at alpha 128 over the bar below it: grey over grey, or over green.
        const Velum::CColor lock = canvas.at(210, 357);
        EXPECT_EQ(lock.red == lock.green && lock.green == lock.blue, locked);
    }
}

TEST_F(LockViewTest, DoubleClickTogglesTheLock) {
    CPoint p(200, 350);
    // The lock starts open, so the first double click closes it and the second opens it again.
    // Effect and view must agree after each.
    for (bool expected : {true, false}) {
        EXPECT_EQ(view_->onMouseDown(p, Velum::kLButton | Velum::kDoubleClick), Velum::kMouseEventHandled);
        EXPECT_EQ(fx_->isCurrentLocked(), expected);
        EXPECT_EQ(view_->isLocked(), expected);
    }
    view_->onMouseDown(p, Velum::kLButton);
    EXPECT_FALSE(fx_->isCurrentLocked()) << "a single click changes nothing";
}

TEST_F(LockViewTest, MenuOffersTheCheckedLockAndADismissChangesNothing) {
    std::vector<qor_platform::TrackedMenu> menus = rightClick(-1);
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 1u);
    EXPECT_EQ(menus[0].items[0].text, u"Lock during Preset change");
    EXPECT_FALSE(menus[0].items[0].flags & MF_CHECKED);
    EXPECT_FALSE(fx_->isCurrentLocked());
    // A closed menu must not stay behind as the frame's focus view.
    EXPECT_EQ(window_->frame->getFocusView(), nullptr);

    menus = rightClick(0);
    EXPECT_TRUE(fx_->isCurrentLocked());
    EXPECT_TRUE(view_->isLocked());
    menus = rightClick(-1);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(menus[0].items[0].flags & MF_CHECKED) << "checked while locked";
    EXPECT_TRUE(fx_->isCurrentLocked());
    // The same entry works as a toggle, so choosing it while checked unlocks again.
    rightClick(0);
    EXPECT_FALSE(fx_->isCurrentLocked());
    // Each menu handle made for these clicks has to be destroyed by now, on the dismissed path as
    // well as the chosen one.
    EXPECT_EQ(qor_platform::liveMenuCount(), 0u);
}

}  // namespace
}  // namespace tonematch_view_test
