// LED level meters: geometry, smoothing and hold, the lit rows they copy from their
// images, and the hand-over of a dirty mark from the audio thread to idle.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "insertfx/CLEDVUMeter.h"
#include "tests/support/test_support.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

using namespace Velum;

namespace {

uint32_t gTick = 0;
uint32_t scriptedTick() { return gTick; }

struct Blit {
    std::string how;  // "blend" or "copy"
    CRect dest;
    CPoint offset;
    int alpha;
    int drawMode;
    bool operator==(const Blit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Blit& b) {
    return os << b.how << " (" << b.dest.left << "," << b.dest.top << "," << b.dest.right << "," << b.dest.bottom
              << ") from (" << b.offset.x << "," << b.offset.y << ") alpha " << b.alpha << " mode " << b.drawMode;
}

// An image of the given size loaded from a PNG; it records the copies drawn from it.
class RecordingBitmap : public CBitmap {
public:
    explicit RecordingBitmap(const std::string& path) : CBitmap(path.c_str(), true) {}
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha) override {
        blits.push_back({"blend", rect, offset, alpha, context->getDrawMode()});
    }
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset) override {
        blits.push_back({"copy", rect, offset, 255, context->getDrawMode()});
    }
    std::vector<Blit> blits;
};

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override { gTick = 1000; }

    RecordingBitmap* image(int width, int height) {
        const std::string path =
            (home_.root() / ("lit_" + std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 255);
        EXPECT_TRUE(qor_test::writePngBGRA(path, pixels.data(), width, height, width * 4));
        auto* bitmap = new RecordingBitmap(path);
        EXPECT_TRUE(bitmap->isLoaded());
        return bitmap;
    }
    // The shell's level meter: 55 x 147 at (31, 78), two 20-px channel images.
    CLEDVUMeter* levelMeter() {
        left_ = image(20, 147);
        right_ = image(20, 147);
        auto* meter = new CLEDVUMeter(CRect(31, 78, 86, 225), 2, 5, 5, 2, left_, right_);
        left_->forget();
        right_->forget();
        meter->range = 48.0f;
        meter->setTickSource(&scriptedTick);
        return meter;
    }
    // The shell's gain-reduction meter: 10 x 46 at (424, 0).
    CLimiterGainReductionVU* gainMeter() {
        left_ = image(10, 46);
        auto* meter = new CLimiterGainReductionVU(CRect(424, 0, 434, 46), 1, 1, 11, 10, left_);
        left_->forget();
        meter->range = 24.0f;
        meter->headroom = 0.0f;
        meter->setTickSource(&scriptedTick);
        return meter;
    }
    std::vector<Blit> drawOnce(CLEDVUMeter* meter, RecordingBitmap* bitmap) {
        bitmap->blits.clear();
        meter->draw(&context_);
        return bitmap->blits;
    }
    void feed(CLEDVUMeter* meter, float a, float b = 0.0f) {
        const float values[2] = {a, b};
        meter->setLevels(values, 2);
        gTick += 25;
    }

    qor_test::TempHome home_;
    CDrawContext context_{CDrawContext::NoTarget{}};
    RecordingBitmap* left_ = nullptr;
    RecordingBitmap* right_ = nullptr;
};

TEST_F(MeterTest, LedCountAndChannelAreas) {
    struct Case {
        CRect rect;
        int channels, pitch, first, last, imageWidth, imageHeight;
        int leds, channelCount;
        CRect second;  // area of channel 2
    };
    const Case cases[] = {
        {CRect(31, 78, 86, 225), 2, 5, 5, 2, 20, 147, 28, 2, CRect(66, 78, 86, 225)},
        {CRect(424, 0, 434, 46), 1, 1, 11, 10, 10, 46, 25, 1, CRect(424, 0, 434, 46)},
        {CRect(0, 0, 30, 100), 3, 4, 2, 3, 12, 100, 23, 2, CRect(18, 0, 30, 100)},
        {CRect(0, 0, 30, 100), 1, 0, 2, 3, 12, 100, 0, 1, CRect(18, 0, 30, 100)},
    };
    for (const Case& c : cases) {
        RecordingBitmap* bitmap = image(c.imageWidth, c.imageHeight);
        CLEDVUMeter meter(c.rect, c.channels, c.pitch, c.first, c.last, bitmap);
        EXPECT_EQ(bitmap->getNbReference(), 3);  // one image serves both channels
        EXPECT_EQ(meter.getLedCount(), c.leds);
        EXPECT_EQ(meter.getChannelCount(), c.channelCount);
        EXPECT_EQ(meter.getChannel(0).rect,
                  CRect(c.rect.left, c.rect.top, c.rect.left + c.imageWidth, c.rect.top + c.imageHeight));
        EXPECT_EQ(meter.getChannel(1).rect, c.second);
        bitmap->forget();
    }
}

// Lit height g, partial LED and hold LED per level on the shell's two meters.
TEST_F(MeterTest, LitRowsByLevel) {
    struct Case {
        bool gain;
        float value;
        int lit, partialAlpha, partialStart, partialEnd;
        bool hold;
        int holdStart, holdEnd;
    };
    const Case cases[] = {
        // Full scale: LEDs 0..23 lit (5 + 24 x 5 rows), LED 24 at alpha 35, hold on LED 24.
        {false, 1.0f, 5 + 24 * 5, 35, 125, 129, true, 125, 129},
        // +6 dBFS: all 28 LEDs, no partial LED; hold on the top LED.
        {false, 2.0f, 5 + 28 * 5, 0, 0, 0, true, 140, 144},
        // Below -48 dBFS nothing shows.
        {false, 0.001f, 0, 0, 0, 0, false, 0, 0},
        // Gain 0.5 (-6.02 dB): 18 rows from the top, LED 7 at alpha 5.
        {true, 0.5f, 11 + 7, 5, 18, 18, true, 18, 18},
        // No reduction: nothing lit.
        {true, 1.0f, 0, 0, 0, 0, false, 0, 0},
        // Full reduction at -24 dB: all 25 LEDs, hold on the last.
        {true, 0.0f, 11 + 25, 0, 0, 0, true, 35, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.gain ? "gain " : "level ") << c.value);
        CLEDVUMeter* meter = c.gain ? gainMeter() : levelMeter();
        feed(meter, c.value, c.value);
        meter->draw(&context_);
        const CLEDVUMeter::Channel& ch = meter->getChannel(0);
        EXPECT_EQ(ch.litHeight, c.lit);
        EXPECT_EQ(ch.partialAlpha, c.partialAlpha);
        if (c.partialAlpha > 0) {
            EXPECT_EQ(ch.partialStart, c.partialStart);
            EXPECT_EQ(ch.partialEnd, c.partialEnd);
        }
        EXPECT_EQ(ch.holdShown, c.hold);
        if (c.hold) {
            EXPECT_EQ(ch.holdStart, c.holdStart);
            EXPECT_EQ(ch.holdEnd, c.holdEnd);
        }
        meter->forget();
    }
}

TEST_F(MeterTest, LevelMeterCopiesRowsUpFromTheBottomInAdditiveMode) {
    CLEDVUMeter* meter = levelMeter();
    feed(meter, 1.0f, 2.0f);
    const std::vector<Blit> left = drawOnce(meter, left_);
    const std::vector<Blit> expected = {
        {"blend", CRect(31, 225 + 1 - 125, 51, 225), CPoint(0, 225 - 125 - 78), 255, 4},
        {"blend", CRect(31, 225 - 129, 51, 225 - 125), CPoint(0, 225 - 129 - 1 - 78), 35, 4},
        {"blend", CRect(31, 225 - 129, 51, 225 - 125), CPoint(0, 225 - 129 - 1 - 78), 128, 4},
    };
    EXPECT_EQ(left, expected);
    right_->blits.clear();
    meter->draw(&context_);
    ASSERT_EQ(right_->blits.size(), 2u);  // all lit and the hold LED
    EXPECT_EQ(right_->blits[0], (Blit{"blend", CRect(66, 225 + 1 - 145, 86, 225), CPoint(0, 2), 255, 4}));
    EXPECT_EQ(context_.getDrawMode(), 3);
    meter->forget();
}

TEST_F(MeterTest, GainMeterCopiesRowsDownFromTheTop) {
    CLimiterGainReductionVU* meter = gainMeter();
    feed(meter, 0.5f);
    const std::vector<Blit> expected = {
        {"blend", CRect(424, 0, 434, 17), CPoint(0, 0), 255, 4},
        {"blend", CRect(424, 18, 434, 18), CPoint(0, 17), 5, 4},
        {"blend", CRect(424, 18, 434, 18), CPoint(0, 17), 128, 4},
    };
    EXPECT_EQ(drawOnce(meter, left_), expected);
    meter->forget();
}

// No meter of the shell runs sideways; the flipped scale and the right-to-left rows are
// reached through a subclass.
struct SidewaysMeter : CLEDVUMeter {
    using CLEDVUMeter::CLEDVUMeter;
    void makeHorizontal() { horizontal_ = 1; }
};

TEST_F(MeterTest, HorizontalMeterRunsFromTheRightEdge) {
    RecordingBitmap* bitmap = image(150, 20);
    // The LED count follows the meter's height as for the vertical meters (28); the
    // channel area is the image's 150 x 20.
    auto* meter = new SidewaysMeter(CRect(0, 0, 150, 147), 1, 5, 5, 2, bitmap);
    bitmap->forget();
    meter->range = 48.0f;
    meter->setTickSource(&scriptedTick);
    meter->makeHorizontal();
    feed(meter, 0.001f);  // shows 0 dB, flipped to R
    const std::vector<Blit> expected = {
        {"copy", CRect(150 - 125, 0, 150, 20), CPoint(150 - 125, 0), 255, 4},
        {"blend", CRect(150 - 1 - 129, 0, 150 - 1 - 125, 20), CPoint(150 - 1 - 129, 0), 35, 4},
        {"blend", CRect(150 - 1 - 129, 0, 150 - 1 - 125, 20), CPoint(150 - 1 - 129, 0), 128, 4},
    };
    EXPECT_EQ(drawOnce(meter, bitmap), expected);
    meter->forget();
}

TEST_F(MeterTest, LevelRisesAtOnceAndFallsThirtyPercentPerCall) {
    CLEDVUMeter* meter = levelMeter();
    feed(meter, 1.0f);
    EXPECT_EQ(meter->getChannel(0).level, 1.0f);
    const float falls[] = {0.7f, 0.49f, 0.343f};
    for (float f : falls) {
        feed(meter, 0.0f);
        EXPECT_NEAR(meter->getChannel(0).level, f, 1e-6f);
    }
    feed(meter, 0.9f);
    EXPECT_EQ(meter->getChannel(0).level, 0.9f);
    meter->forget();
}

TEST_F(MeterTest, HoldStandsOneSecondThenFalls) {
    struct Case {
        bool gain;
        float peak, rest;
        float heldValue, fallPer25ms;  // meter units
    };
    const Case cases[] = {
        {false, 1.0f, 0.0f, 48.0f, -0.6f},                // 24 dB per second down
        {true, 0.5f, 1.0f, 20 * std::log10(0.5f), 0.3f},  // 12 dB per second back up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain ? "gain" : "level");
        gTick = 1000;
        CLEDVUMeter* meter = c.gain ? static_cast<CLEDVUMeter*>(gainMeter()) : levelMeter();
        feed(meter, c.peak);  // at 1000
        while (gTick <= 2000) {
            feed(meter, c.rest);
            ASSERT_FLOAT_EQ(meter->getChannel(0).hold.load(), c.heldValue) << gTick;
        }
        feed(meter, c.rest);  // at 2025, past the second
        EXPECT_NEAR(meter->getChannel(0).hold.load(), c.heldValue + c.fallPer25ms, 1e-4f);
        feed(meter, c.rest);
        EXPECT_NEAR(meter->getChannel(0).hold.load(), c.heldValue + 2 * c.fallPer25ms, 1e-4f);
        meter->forget();
    }
}

TEST_F(MeterTest, CountsBeyondTheChannelsAreIgnored) {
    CLimiterGainReductionVU* meter = gainMeter();
    const float values[2] = {0.5f, 0.25f};
    meter->setLevels(values, 2);
    EXPECT_EQ(meter->getChannel(0).level, 0.5f);
    EXPECT_EQ(meter->getChannel(1).level, 0.0f);
    meter->setLevels(values, 0);
    meter->setLevels(nullptr, 2);
    EXPECT_EQ(meter->getChannel(0).level, 0.5f);
    EXPECT_TRUE(meter->applyPendingDirty());  // a count of 0 still marks the view
    meter->forget();
}

TEST_F(MeterTest, CopyTakesItsOwnImageReferencesAndAnswersAsALevelMeter) {
    CLimiterGainReductionVU* meter = gainMeter();
    feed(meter, 0.5f);
    const int refs = left_->getNbReference();
    CView* copy = meter->newCopy();
    EXPECT_EQ(left_->getNbReference(), refs + 2);
    EXPECT_STREQ(copy->getClassName(), "CLEDVUMeter");
    EXPECT_STREQ(meter->getClassName(), "CLEDVUMeter");
    EXPECT_TRUE(copy->isTypeOf("CLEDVUMeter"));
    EXPECT_TRUE(copy->isTypeOf("CView"));
    EXPECT_FALSE(copy->isTypeOf("CControl"));
    auto* asMeter = static_cast<CLEDVUMeter*>(copy);
    EXPECT_EQ(asMeter->getChannel(0).level, 0.5f);
    EXPECT_EQ(asMeter->getLedCount(), 25);
    copy->forget();
    EXPECT_EQ(left_->getNbReference(), refs);
    meter->forget();
}

// Levels from another thread only set a flag; the idle tick turns it into a dirty rectangle.
TEST_F(MeterTest, AudioThreadMarkReachesTheFrameAtIdle) {
    CFrame* frame = new CFrame(CRect(0, 0, 700, 300), nullptr, nullptr);
    CLEDVUMeter* meter = levelMeter();
    frame->addView(meter);
    CDrawContext* drawing = frame->createDrawContext();
    frame->draw(drawing);  // takes the rectangles of the attach
    drawing->forget();
    const int32_t before = frame->getPendingRects().getCount();
    ASSERT_EQ(before, 0);
    std::thread audio([meter] {
        for (int i = 0; i < 200; ++i) {
            const float v[2] = {0.5f, 0.25f};
            meter->setLevels(v, 2);
        }
    });
    audio.join();
    EXPECT_EQ(frame->getPendingRects().getCount(), before);
    EXPECT_TRUE(meter->applyPendingDirty());
    ASSERT_EQ(frame->getPendingRects().getCount(), before + 1);
    EXPECT_EQ(frame->getPendingRects().getRect(before), CRect(31, 78, 86, 225));
    EXPECT_FALSE(meter->applyPendingDirty());
    frame->removeAll(true);
    frame->forget();
}

}  // namespace
