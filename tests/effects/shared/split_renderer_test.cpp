// The analyser that colours the spectrum below and above a followed split frequency,
// with its soft level curve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "effects/shared/CFXBlurwarpFFTRenderer.h"
#include "halyard/ParameterProperty.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"

using Velum::CColor;
using Velum::CFFTRenderer;
using Velum::CFXBlurwarpFFTRenderer;
using Velum::CRect;

namespace {

// One push of this many samples fills a whole transform, so a single block is enough for an
// analysis.
constexpr int kN = 4096;
// Pure colours with no shared channel let a pixel's red and green tell which side of the split
// drew it.
constexpr CColor kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

struct SplitParameter : Halyard::ParameterProperty {
    SplitParameter() {
        setId("SplitFreq");
        setMax(22050);
    }
};

std::vector<float> noise(int n) {
    // The fixed seed gives the same noise on each run, so the pixel checks are repeatable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> s(static_cast<size_t>(n));
    for (float& v : s) v = u(rng);
    return s;
}

std::vector<float> sine(int bin) {
    std::vector<float> s(kN);
    // A whole number of cycles fits the transform, which puts the peak exactly on the given bin.
    for (int i = 0; i < kN; ++i) s[size_t(i)] = float(std::sin(2.0 * M_PI * bin * i / kN));
    return s;
}

// The EQ display's analyser on a 417-pixel rectangle, both colours opaque.
class SplitRenderer : public ::testing::Test {
protected:
    SplitRenderer() {
        // The renderer keeps following the parameter through this pointer, so split must outlive
        // it.
        renderer = std::make_unique<CFXBlurwarpFFTRenderer>(16, 22050, &split);
        renderer->setFFTSize(kN);
        renderer->setFillColors(kRed, kGreen);
        renderer->setLineColors(kRed, kGreen);
        // The bitmap is taller than the 150 rows drawn by default, which leaves room for a
        // rectangle that starts lower down.
        target->setSize(417, 180);
    }
    ~SplitRenderer() override { target->forget(); }

    void drawWith(const std::vector<float>& signal, const CRect& rect = CRect(0, 0, 417, 150)) {
        // Clearing first means that any ink found afterwards belongs to this drawing and not to an
        // earlier one in the same test.
        target->getDrawContext()->clear();
        renderer->pushSamples(signal.data(), nullptr, kN, 0, nullptr);
        renderer->draw(target->getDrawContext(), rect);
    }
    CColor at(int x, int y) { return target->getDrawContext()->getPixel(x, y); }
    // The factor 4 accepts blended edge pixels in which one colour clearly leads, and the 10
    // rejects nearly black ones: red 60 with green 10 passes, red 45 with green 10 does not.
    static bool red(const CColor& c) { return c.alpha > 0 && c.red > 4 * c.green + 10; }
    static bool green(const CColor& c) { return c.alpha > 0 && c.green > 4 * c.red + 10; }

    // Members are destroyed in reverse order, so split, declared first, is still there when the
    // renderer goes and takes itself off its listeners.
    SplitParameter split;
    std::unique_ptr<CFXBlurwarpFFTRenderer> renderer;
    Velum::CBitmap* target = new Velum::CBitmap();
};

}  // namespace

TEST(SplitRendererLevels, TheSoftCurveCompressesQuietLevelsAndLiftsLoudOnes) {
    struct Case {
        float x, level;
    };
    // The second argument is the floor without its sign: results stay between -90 and 100. Levels
    // of 0 and 1 pass unchanged, -100 is drawn in to -79.84, and 40 is raised to 44.321.
    const Case cases[] = {{0, 0},        {1, 1},       {-20, -19.002f}, {-100, -79.84f}, {40, 44.321f},
                          {80, 99.688f}, {80.3f, 100}, {500, 100},      {-1000, -90},    {-192, -90}};
    for (const Case& c : cases) EXPECT_NEAR(CFXBlurwarpFFTRenderer::softLevel(c.x, 90), c.level, 0.0006f) << c.x;
    // NaN ends on the floor, so it cannot travel on into the analysis.
    EXPECT_EQ(CFXBlurwarpFFTRenderer::softLevel(std::nanf(""), 90), -90.0f);
}

TEST_F(SplitRenderer, TheAnalysisIsTheSoftCurveOfThePlainLevels) {
    // The plain analyser gets the same size and samples and serves as the reference; its levels
    // are put through the curve by hand below.
    CFFTRenderer plain(16, 22050);
    plain.setFFTSize(kN);
    const std::vector<float> tone = sine(100);
    plain.pushSamples(tone.data(), nullptr, kN, 0, nullptr);
    renderer->pushSamples(tone.data(), nullptr, kN, 0, nullptr);
    ASSERT_TRUE(plain.analyse());
    ASSERT_TRUE(renderer->analyse());
    // The first call used up the frame. With no new samples there is nothing to analyse, and the
    // second call says so.
    EXPECT_FALSE(renderer->analyse());
    // The peak and a bin on either side, so that both loud and quieter levels go through the
    // curve.
    for (int bin : {95, 100, 105})
        EXPECT_NEAR(renderer->getAnalysis()[size_t(bin)],
                    CFXBlurwarpFFTRenderer::softLevel(plain.getAnalysis()[size_t(bin)], 90), 1e-4f)
            << bin;
    EXPECT_NEAR(renderer->getAnalysis()[100], 28.24f, 0.1f);
}

TEST_F(SplitRenderer, TheSplitFollowsItsParameterWithinTheAxis) {
    EXPECT_EQ(renderer->getSplitFrequency(), 16.0f);  // the parameter's value 0 at construction
    struct Case {
        float value, split;
    };
    // The split is held to the axis from 16 to 22050 Hz: 15.5 is raised to 16 and 30000 cut to
    // 22050.
    for (const Case& c :
         {Case{1000, 1000}, Case{0, 16}, Case{16, 16}, Case{15.5f, 16}, Case{22050, 22050}, Case{30000, 22050}}) {
        split.setValue(c.value);
        EXPECT_EQ(renderer->getSplitFrequency(), c.split) << c.value;
    }
    Halyard::ParameterProperty other;
    other.setMax(22050);
    other.setValue(500);
    // A change reported by some other parameter must be ignored. Its 500 would be a valid split,
    // so taking it by mistake would show.
    renderer->parameterChanged(&other);
    EXPECT_EQ(renderer->getSplitFrequency(), 22050.0f);  // still the last value of its own

    CFXBlurwarpFFTRenderer unfollowing(16, 22050, nullptr);
    // With no parameter to follow, the split rests at the top of the axis, so the whole spectrum
    // counts as below it.
    EXPECT_EQ(unfollowing.getSplitFrequency(), 22050.0f);
    const int listeners = split.getListenerCount();
    { CFXBlurwarpFFTRenderer second(16, 22050, &split); }
    // A renderer must remove itself when destroyed; an entry left behind would have the parameter
    // call an object that no longer exists.
    EXPECT_EQ(split.getListenerCount(), listeners);
}

TEST_F(SplitRenderer, TheColoursMeetAtTheSplitColumnWithAVerticalEdge) {
    split.setValue(1000);
    drawWith(noise(kN));
    const int u = int(renderer->frequencyToX(1000, 417));
    // The axis is logarithmic: ln(1000 / 16) / ln(22050 / 16) is 0.572, and 0.572 of 417 pixels is
    // 238.5, cut to 238.
    EXPECT_EQ(u, 238);  // 1000 Hz on the 16 Hz .. 22050 Hz axis
    // Steps of 3 from 2 land on 236 and 239, the nearest columns to the split that must show a
    // single colour. Columns 237 and 238 hold the edge strokes and are looked at separately.
    for (int x = 2; x < 417; x += 3) {
        const CColor c = at(x, 75);
        if (x <= u - 2) {
            EXPECT_TRUE(red(c)) << x;
        } else if (x >= u + 1) {
            EXPECT_TRUE(green(c)) << x;
        }
    }
    // The upper segment starts with a stroke from the bottom up, over the end of the lower
    // one; the fill on either side of it is faint.
    for (int y : {110, 130, 145}) {
        EXPECT_GT(at(u, y).green, at(u, y).red) << y;
        EXPECT_GT(at(u, y).alpha, at(u + 3, y).alpha + 100) << y;
        EXPECT_GT(at(u - 1, y).alpha, at(u - 4, y).alpha + 100) << y;
    }
}

TEST_F(SplitRenderer, ASplitAtEitherEndDrawsOneColourOnly) {
    struct Case {
        float split;
        bool below;
    };
    // A split at an end of the axis leaves one segment without width. It must vanish altogether,
    // including its vertical edge: at 16 Hz all is green, at 22050 Hz all is red.
    for (const Case& c : {Case{0, false}, Case{16, false}, Case{22050, true}}) {
        split.setValue(c.split);
        drawWith(noise(kN));
        for (int x = 1; x < 416; x += 5) {
            const CColor colour = at(x, 75);
            EXPECT_TRUE(c.below ? red(colour) : green(colour)) << c.split << " at " << x;
        }
    }
}

TEST_F(SplitRenderer, ALevelAboveTheTopIsDrawnOnTheTopEdge) {
    split.setValue(22050);
    // The rectangle starts at row 20, so a peak drawn too high would still fall on the bitmap and
    // be seen.
    drawWith(sine(100), CRect(0, 20, 417, 170));  // about 1077 Hz at 44.1 kHz, far above 0 dB
    const int x = int(renderer->frequencyToX(100 * 44100.0f / kN, 417));
    // 180 is the bitmap's height and means that no ink was found; the loop ends at the first inked
    // row.
    int top = 180;
    for (int y = 0; y < 180 && top == 180; ++y)
        if (at(x, y).alpha > 0) top = y;
    EXPECT_EQ(top, 20);
}
