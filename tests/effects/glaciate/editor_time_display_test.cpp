// The time read-out (glyph cells, the offset in engine frames at every host rate,
// blinking near the oldest audio) and the reset button's flash.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/effects/glaciate/editor_views_fixture.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace glaciate_h3_test {
namespace {

using Velum::CGlaciateResetButton;
using Velum::CTimeDisplay;

constexpr int kSpeed = 2;
constexpr int kFreeze = 0;

class TimeDisplayTest : public EditorViewsTest {
protected:
    // A picture of 12 glyphs of 11 x 20 (or of the given size) that logs its blends.
    LoggingBitmap* glyphs(int width = 132, int height = 20) {
        const std::string path = (home_.root() / "glyphs.png").string();
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 200);
        EXPECT_TRUE(qor_test::writePngBGRA(path, pixels.data(), width, height, width * 4));
        auto* b = new LoggingBitmap(path);
        EXPECT_EQ(b->getWidth(), width);
        return b;
    }
    // Freeze on with Speed 0: the read point stands while the recording goes on.
    void holdReadPoint(int recordIndex) {
        fx_->setRecordSize(recordIndex);
        parameter(kSpeed)->setValue(0.0f);
        parameter(kFreeze)->setValue(1.0f);
    }
    // Milliseconds (of 1 ms timer calls) at which the brightness changed within one second.
    static std::vector<int> brightnessChanges(CTimeDisplay* view) {
        std::vector<int> at;
        float last = view->getBrightness();
        for (int ms = 1; ms <= 1000; ++ms) {
            view->timerFired(1);
            if (view->getBrightness() != last) at.push_back(ms);
            last = view->getBrightness();
        }
        return at;
    }
};

TEST_F(TimeDisplayTest, GlyphsShowMinutesModulo100SecondsAndMilliseconds) {
    // Glyph 10 first, then mm, separator 11, ss, separator 11, mmm; counts in 44.1 kHz frames.
    const struct {
        int frames;
        std::vector<int> glyphs;
    } cases[] = {
        {0, {10, 0, 0, 11, 0, 0, 11, 0, 0, 0}},
        {101 * 60 * 44100, {10, 0, 1, 11, 0, 0, 11, 0, 0, 0}},
        {-(62 * 44100 + 22050), {10, 0, 1, 11, 0, 2, 11, 5, 0, 0}},  // the offset is shown by its size
        {44, {10, 0, 0, 11, 0, 0, 11, 0, 0, 0}},                     // 0.998 ms
        {45, {10, 0, 0, 11, 0, 0, 11, 0, 0, 1}},
        {(59 * 60 + 59) * 44100 + 44056, {10, 5, 9, 11, 5, 9, 11, 9, 9, 9}},
        {441000 * 1000, {10, 6, 6, 11, 4, 0, 11, 0, 0, 0}},  // 10000 s: 166 min 40 s
    };
    for (const auto& c : cases) {
        int32_t out[CTimeDisplay::kCellCount] = {};
        CTimeDisplay::formatGlyphs(c.frames, out);
        EXPECT_EQ(std::vector<int>(out, out + CTimeDisplay::kCellCount), c.glyphs) << c.frames;
    }
}

TEST_F(TimeDisplayTest, CellsOverlapAroundTheSeparatorsAndDrawTheGlyphsAtTheirBrightness) {
    open(48000.0f);
    LoggingBitmap* bitmap = glyphs();
    auto* view = new CTimeDisplay(CRect(283, 356, 418, 380), bitmap, fx_);
    bitmap->forget();  // the view keeps its own reference
    editor_->addView(view);
    const double lefts[] = {0, 11, 22, 29, 36, 47, 54, 61, 72, 83};
    for (int i = 0; i < CTimeDisplay::kCellCount; ++i)
        EXPECT_EQ(view->getCellRect(i), CRect(283 + lefts[i], 356, 294 + lefts[i], 376)) << i;

    // 9 s behind in engine frames at a 48 kHz host: 9 s shown (not 9 x 44.1 / 48 = 8.27 s).
    holdReadPoint(0);
    runUntilLeft(44100 * 1);
    view->timerFired(1);
    EXPECT_EQ(view->getShownCount(), std::abs(fx_->engine()->getReadOffset()));
    EXPECT_EQ(view->getRecordingLength(), 441010);
    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
    view->draw(context);
    ASSERT_EQ(bitmap->blends.size(), 10u);
    const int seconds[] = {10, 0, 0, 11, 0, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bitmap->blends[i].offset, CPoint(11.0 * seconds[i], 0)) << i;
        EXPECT_EQ(bitmap->blends[i].rect, view->getCellRect(i)) << i;
        EXPECT_EQ(bitmap->blends[i].alpha, 255) << i;
    }
    // 1 s left blinks every 100 ms: the off phase draws the glyphs at alpha 0.
    for (int ms = 0; ms < 99; ++ms) view->timerFired(1);
    ASSERT_EQ(view->getBrightness(), 0.0f);
    bitmap->blends.clear();
    view->draw(context);
    ASSERT_EQ(bitmap->blends.size(), 10u);
    EXPECT_EQ(bitmap->blends[0].alpha, 0);
    context->forget();

    // Without a picture nothing is drawn and the cells are empty.
    CTimeDisplay bare(CRect(0, 0, 10, 10), nullptr, fx_);
    EXPECT_EQ(bare.getCellRect(9), CRect(-16, 0, -16, 0));
    bare.draw(context);
}

TEST_F(TimeDisplayTest, BlinksNearTheOldestAudioAtEveryHostRate) {
    // Time left in the 10 s ring (30 s for the 25 s case); period 0 means no blinking.
    const struct {
        float rate;
        int recordIndex;
        double secondsLeft;
        float speed;
        int period;
    } cases[] = {
        {44100, 0, 4.0, 0.0f, 250},
        {44100, 0, 1.0, 0.0f, 100},
        {44100, 2, 25.0, 0.0f, 0},
        {44100, 0, 4.0, 1.0f, 0},
        {44100, 0, 1.0, 0.999f, 100},
        {48000, 0, 4.0, 0.0f, 250},
        {48000, 0, 1.0, 0.0f, 100},
        {48000, 2, 25.0, 0.0f, 0},
        {48000, 0, 1.0, 1.0f, 0},
        // Near the thresholds, where host-rate milliseconds would pick the shorter period.
        {48000, 0, 5.2, 0.0f, 0},
        {48000, 0, 2.15, 0.0f, 250},
        {96000, 0, 5.2, 0.0f, 0},
    };
    for (const auto& c : cases) {
        open(c.rate);
        CTimeDisplay* view = editor_->getTimeDisplay();
        holdReadPoint(c.recordIndex);
        runUntilLeft(int(44100 * c.secondsLeft));
        parameter(kSpeed)->setValue(c.speed);
        EXPECT_EQ(view->isNoBlink(), c.speed == 1.0f);

        std::vector<int> expected;
        for (int t = c.period; c.period > 0 && t <= 1000; t += c.period) expected.push_back(t);
        EXPECT_EQ(brightnessChanges(view), expected) << c.rate << " Hz, " << c.secondsLeft << " s left";
        EXPECT_EQ(view->getBrightness(), c.period > 0 && (1000 / c.period) % 2 ? 0.0f : 1.0f);
    }
}

class ResetButtonTest : public EditorViewsTest {};

TEST_F(ResetButtonTest, FlashFadesOverTwentySixRedraws) {
    // Three images of 49 pixels; the flash is the third.
    const std::string path = (home_.root() / "reset.png").string();
    std::vector<uint8_t> pixels(110 * 147 * 4, 90);
    ASSERT_TRUE(qor_test::writePngBGRA(path, pixels.data(), 110, 147, 110 * 4));
    auto* image = new LoggingBitmap(path);
    CGlaciateResetButton button(CRect(297, 375, 407, 424), nullptr, image, 49, true, 2.0f);
    image->forget();
    EXPECT_EQ(button.getFlashOffset(), CPoint(0, 98));
    EXPECT_EQ(button.getFlashLevel(), 0);

    std::thread audio([&] { button.flash(); });
    audio.join();
    EXPECT_EQ(button.getFlashLevel(), 255);
    Velum::CDrawContext* context = new Velum::CDrawContext(nullptr, nullptr, nullptr);
    std::vector<int> alphas;
    for (int draw = 1; draw <= 27; ++draw) {
        image->blends.clear();
        button.draw(context);
        for (const auto& b : image->blends)
            if (b.offset == CPoint(0, 98)) {
                EXPECT_EQ(b.rect, CRect(297, 375, 407, 424));
                alphas.push_back(b.alpha);
            }
        EXPECT_EQ(button.isDirty(), draw <= 26) << draw;
    }
    context->forget();
    ASSERT_EQ(alphas.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(alphas[size_t(i)], 245 - 10 * i);
    EXPECT_EQ(button.getFlashLevel(), 0);
}

TEST_F(ResetButtonTest, FlashFromTheAudioThreadReachesTheFrameAtIdleOnly) {
    open();
    CGlaciateResetButton* button = editor_->getResetButton();
    Velum::CFrame* frame = frameOf();
    const CRect rect(297, 375, 407, 424);
    auto pending = [&] {
        for (int32_t i = 0; i < frame->getPendingRects().getCount(); ++i)
            if (frame->getPendingRects().getRect(i) == rect) return true;
        return false;
    };
    frame->idle();  // draws and empties the pending list
    ASSERT_FALSE(pending());

    std::thread audio([&] { editor_->flashResetButton(); });
    audio.join();
    EXPECT_FALSE(pending()) << "no dirty rectangle from the audio thread";
    EXPECT_EQ(button->getFlashLevel(), 255);
    editor_->idle();
    EXPECT_TRUE(pending());
    EXPECT_FALSE(button->applyPendingDirty()) << "one flash, one rectangle";
}

}  // namespace
}  // namespace glaciate_h3_test
