// The editor on a headless frame and its views: band 2 greyed with one band,
// the idle interval, the shared images, the LED ring's frames, the slider's
// handle and middle click, and the disabled button and text drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "effects/punchband/CFXPunchbandEditor.h"
#include "halyard/IdleList.h"
#include "punchband_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "tests/velum/control_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace punchband_test {
namespace {

using Velum::CPoint;
using Velum::CRect;
using View = CFXPunchbandEditor::BandView;

struct EditorWindow {
    EditorWindow() : editor(log), frame(new control_test::ReadoutFrame(CRect(0, 0, 700, 440), host.handle, &editor)) {
        editor.frame = frame;
    }
    ~EditorWindow() { velum_test::releaseFrame(frame); }
    // Members are built in this order whatever the initializer list says: editor needs log, and
    // frame needs host.handle and editor. The destructor releases the frame while the other three
    // still exist.
    control_test::Log log;
    velum_test::HostWindow host;
    control_test::HostEditor editor;
    control_test::ReadoutFrame* frame;
};

// SetUp serves the pictures and fonts, open then builds an effect and shows its editor in a frame.
// Tests may replace a served picture, but must do so before open, when the editor takes its
// images.
class EditorTest : public PunchbandTest {
protected:
    void SetUp() override {
        PunchbandTest::SetUp();
        served_.emplace();
        add("Solo.png", 32, 36);
        add("ButtonOnOffSmall.png", 32, 36);
        add("ButtonLink.png", 29, 36);
        add("SliderLED.png", 346, 10);
        add("SliderHandle.png", 40, 39);
        add("SingleLED.png", 14, 14);
        // Strips stack their frames vertically: 65 frames of 55 rows here, 128 and 65 frames of 40
        // rows in the two dials below.
        add("DialLED.png", 60, 55 * 65);
        add("DialFilmstrip.png", 40, 40 * 128);
        add("NormalDial.png", 40, 40 * 65);
        shell_test::pictures()["arial.ttf"] = fileBytes(VELUM_REGULAR_FONT);
        shell_test::pictures()["arialbd.ttf"] = fileBytes(VELUM_BOLD_FONT);
    }
    static std::vector<uint8_t> fileBytes(const char* path) {
        // Binary mode keeps Windows from translating line ends inside the data. A path that cannot
        // be opened gives an empty vector, not a test failure.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void TearDown() override {
        // The window goes first so that its frame lets go of the editor while the effect is still
        // alive; the served pictures outlast both.
        window_.reset();
        effect_.reset();
        served_.reset();
        PunchbandTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    CFXPunchbandEditor* open() {
        // This replaces the previous effect at once. A test that opens a second time must reset
        // window_ beforehand, or the old frame would still hold an editor whose effect is gone.
        effect_ = makeEffect();
        auto* editor = static_cast<CFXPunchbandEditor*>(effect_->createEditor());
        window_.emplace();
        shell_test::openEditorIn(window_->frame, editor, CRect(0, 0, 700, 440));
        return editor;
    }

    // Reverse destruction of these members gives the same order as TearDown: window, effect,
    // pictures.
    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXPunchband> effect_;
    std::optional<EditorWindow> window_;
};

// Band 2's views are expected to share one state. Band 1's stay enabled apart from its solo
// button, which makes sense only next to a second band. A failed ASSERT leaves just this helper,
// not the calling test.
void expectBands(CFXPunchbandEditor* editor, bool band2, bool solo1) {
    for (int b = 0; b < 2; ++b)
        for (int v = 0; v < CFXPunchbandEditor::kBandViewCount; ++v) {
            Velum::CView* view = editor->bandView(b, View(v));
            ASSERT_NE(view, nullptr) << b << " " << v;
            const bool want = b == 1 ? band2 : (v == View::kSolo ? solo1 : true);
            EXPECT_EQ(view->getEnabled(), want) << b << " " << v;
        }
}

TEST_F(EditorTest, BandTwoGreyedWhileOneBandRuns) {
    CFXPunchbandEditor* editor = open();
    expectBands(editor, false, false);
    EXPECT_EQ(editor->display()->scopeCount(), 1);
    EXPECT_EQ(editor->display()->scopeRect(0), CRect(140, 94, 558, 214));
    set(*effect_, kSplitFreq, 1000.0f);
    expectBands(editor, true, true);
    EXPECT_EQ(editor->display()->scopeCount(), 2);
    // The area of 120 rows is split into 61 and 60: the first scope ends at 155 and the second
    // starts at 154, so they overlap by one row.
    EXPECT_EQ(editor->display()->scopeRect(0), CRect(140, 94, 558, 155));
    EXPECT_EQ(editor->display()->scopeRect(1), CRect(140, 154, 558, 214));
    set(*effect_, kSplitFreq, 22050.0f);
    // A split of 22050 Hz counts as one band again, so band 2 and band 1's solo button must grey
    // out once more.
    expectBands(editor, false, false);
    // The enabled switches change nothing here.
    set(*effect_, kB1Enabled, 0.0f);
    expectBands(editor, false, false);
}

// Whether every pixel of the bitmap has equal blue, green and red.
bool allGrey(const Velum::CBitmap& bitmap) {
    const auto& image = bitmap.getImage();
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            // The cast makes the row offset signed and 64 bits wide, as an image stored bottom-up
            // with a negative stride needs; an unsigned product would point far outside the
            // pixels.
            const uint8_t* p = image.firstRow + int64_t(y) * image.stride + x * 4;
            if (p[0] != p[1] || p[1] != p[2]) return false;
        }
    // An image without width has no pixel to contradict the test, so it is answered with false
    // instead of passing as grey.
    return image.width > 0;
}

std::vector<uint8_t> bytesOf(const Velum::CBitmap& bitmap) {
    const auto& image = bitmap.getImage();
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.firstRow + int64_t(y) * image.stride;
        // Only width * 4 bytes of each row are taken. Padding up to the stride is left out, so
        // comparing two results compares pixels alone.
        out.insert(out.end(), row, row + image.width * 4);
    }
    return out;
}

// The greyed copies are made grey with the editor that first holds them; an
// editor made beside it shares them as they are.
TEST_F(EditorTest, GreyedCopiesTurnGreyOnceWhenFirstMade) {
    // The served pictures are replaced with coloured ones: blue runs from 40 to 88, green is 120
    // and red 220. No pixel is grey by itself, so a grey copy must come from the conversion.
    for (auto [name, w, h] : {std::tuple{"DialLED.png", 60, 55 * 65}, std::tuple{"SliderHandle.png", 40, 39}}) {
        std::vector<uint8_t> coloured(size_t(w) * h * 4);
        for (size_t i = 0; i < coloured.size(); i += 4) {
            coloured[i] = uint8_t(40 + i % 50);
            coloured[i + 1] = 120;
            coloured[i + 2] = 220;
            coloured[i + 3] = 255;
        }
        const std::filesystem::path path = home_.root() / name;
        ASSERT_TRUE(qor_test::writePngBGRA(path, coloured.data(), w, h, w * 4));
        shell_test::pictures()[name] = fileBytes(path.c_str());
    }
    // The second round starts after the images were dropped, which shows that a fresh copy is
    // converted as well and not just the first one of the process.
    for (int round = 0; round < 2; ++round) {
        open();
        ASSERT_NE(gImages.dialLedGreyed, nullptr);
        for (Velum::CBitmap* greyed : {gImages.dialLedGreyed, gImages.sliderHandleGreyed})
            EXPECT_TRUE(allGrey(*greyed)) << round;
        for (Velum::CBitmap* original : {gImages.dialLed, gImages.sliderHandle})
            EXPECT_FALSE(allGrey(*original)) << round;
        Velum::CBitmap* const shared = gImages.dialLedGreyed;
        // An image made grey twice would still pass allGrey, so the bytes are kept to catch a
        // second conversion that alters them.
        const std::vector<uint8_t> before = bytesOf(*shared);
        auto beside = makeEffect();
        ASSERT_NE(beside->createEditor(), nullptr);
        EXPECT_EQ(gImages.dialLedGreyed, shared);
        EXPECT_EQ(bytesOf(*shared), before);
        // The effect beside goes first, leaving the opened editor as the last holder; only when
        // that one goes too may the pointer become null.
        beside.reset();
        // Both editors gone, the next one greys a fresh copy.
        window_.reset();
        effect_.reset();
        EXPECT_EQ(gImages.dialLedGreyed, nullptr);
    }
}

TEST_F(EditorTest, LayoutAndBindings) {
    CFXPunchbandEditor* editor = open();
    EXPECT_EQ(editor->display()->getViewSize(), CRect(140, 94, 558, 214));
    // 418 is the width of the display, 558 - 140, so the renderer and the effect's history both
    // hold one point per pixel column.
    EXPECT_EQ(editor->display()->renderer(0).getPointCount(), 418);
    EXPECT_EQ(effect_->history(1).getPointCount(), 418);
    EXPECT_EQ(editor->splitDial()->getViewSize(), CRect(340, 270, 380, 310));
    EXPECT_EQ(editor->splitText()->getViewSize(), CRect(320, 297, 380, 311));
    struct Case {
        int band;
        View view;
        CRect size;
        int32_t row;
    };
    const Case cases[] = {
        {0, View::kOnOff, CRect(136, 230, 168, 248), kB1Enabled},
        {1, View::kSolo, CRect(529, 332, 561, 350), kB2Solo},
        {1, View::kAttackDial, CRect(254, 361, 294, 401), kB2AttackBoost},
        {0, View::kSustainText, CRect(457, 266, 517, 280), kB1SusBoost},
    };
    for (const Case& c : cases) {
        // bandView hands out plain views, and not each of them need be a control. The cast is
        // checked so that a wrong view fails here and is not read as a control.
        auto* control = dynamic_cast<Velum::CControl*>(editor->bandView(c.band, c.view));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getViewSize(), c.size) << c.row;
        EXPECT_EQ(control->getParameter(), effect_->getParameter(c.row)) << c.row;
    }
    EXPECT_EQ(editor->bandView(1, View::kSlider)->getViewSize(), CRect(154, 323, 531, 362));
    EXPECT_EQ(editor->bandView(1, View::kSustainRing)->getViewSize(), CRect(395, 351, 455, 406));
    // The area that takes the mouse is smaller than the view: 17 x 12 pixels, set 6 to the right
    // and 2 down within the 32 x 18 button.
    EXPECT_EQ(editor->bandView(0, View::kOnOff)->getMouseableArea(), CRect(142, 232, 159, 244));
    EXPECT_EQ(editor->linkButton(1)->getParameter(), effect_->getLinkParameter(1));
    EXPECT_EQ(editor->linkButton(0)->overlayRect(), CRect(303, 358, 328, 370));
    EXPECT_NE(gImages.sliderHandle, gImages.sliderHandleGreyed);
    EXPECT_NE(gImages.dialLed, gImages.dialLedGreyed);
    for (const char* name : {"CFXPunchbandEditor", "CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(name)) << name;
}

TEST_F(EditorTest, EveryEditorIdlesEvery10Ms) {
    // The idle list is shared by the whole process, so the interval is put back to its default
    // first. The other editor then has the timer running before open, and the new interval has to
    // reach a timer already in use.
    Halyard::IdleList::setInterval(Halyard::IdleList::kIntervalMs);
    control_test::Log log;
    control_test::HostEditor other(log);
    Halyard::IdleList::add(&other);
    ASSERT_TRUE(Halyard::IdleList::isTimerRunning());
    open();
    EXPECT_EQ(Halyard::IdleList::interval(), CFXPunchbandEditor::kIdleIntervalMs);
    EXPECT_TRUE(Halyard::IdleList::isTimerRunning());
    // other is a local object and the list holds its address, so it has to be taken out before the
    // test returns.
    Halyard::IdleList::remove(&other);
    Halyard::IdleList::stopAndClear();
}

TEST_F(EditorTest, TwoInstancesShareTheImages) {
    // Each pair ties a shared image pointer to the picture it is loaded from. The greyed copies
    // have no picture of their own and are covered by the test above that opens two editors.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gImages.solo, "Solo.png"},
                                                          {&gImages.onOffSmall, "ButtonOnOffSmall.png"},
                                                          {&gImages.link, "ButtonLink.png"},
                                                          {&gImages.dialStrip, "DialFilmstrip.png"},
                                                          {&gImages.sliderLed, "SliderLED.png"},
                                                          {&gImages.singleLed, "SingleLED.png"}});
}

TEST_F(PunchbandTest, LedRingFramesFollowBoostAndEnvelope) {
    auto fx = makeEffect();
    const std::vector<float> open(64, 1.0f), half(64, 0.5f);
    struct Case {
        float boost;
        const std::vector<float>* envelope;
        int32_t frame;
    };
    // The frames follow 32 + 32 x boost x envelope, with 32 as the middle of 0 to 64. Boost 1 with
    // the envelope at 0.5 gives 48, and boost 0 stays at 32 whatever the envelope does.
    for (const Case& c : {Case{0.0f, &open, 32}, Case{-1.0f, &open, 0}, Case{1.0f, &open, 64}, Case{1.0f, &half, 48},
                          Case{0.0f, &half, 32}}) {
        set(*fx, kB1AttackBoost, c.boost);
        auto* ring =
            new CLEDGainRing(CRect(0, 0, 60, 55), nullptr, nullptr, 65, fx->getParameter(kB1AttackBoost), false);
        ring->meterBlock(c.envelope->data(), 64, 44100.0f);
        EXPECT_EQ(ring->frame(), c.frame) << c.boost;
        // The ring was made with new and never put into a container, so the test gives up the
        // reference itself.
        ring->forget();
    }
    // A sustain ring closes at once and opens no faster than its speed allows.
    auto* sustain = new CLEDGainRing(CRect(0, 0, 60, 55), nullptr, nullptr, 65, fx->getParameter(kB1SusBoost), true);
    sustain->meterBlock(open.data(), 64, 44100.0f);
    // The same full envelope that drives an attack ring to its end brings a sustain ring's level
    // down to nearly nothing, within a single block.
    EXPECT_LT(sustain->level(), 0.01f);
    sustain->forget();
}

// The meters run at the effect's rate, also in an editor that has no window
// (its frame may be gone while the audio thread feeds them).
TEST_F(EditorTest, MetersFallAtTheEffectsRateWithoutAWindow) {
    for (float rate : {22050.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        effect_ = makeEffect();
        effect_->setSampleRate(rate);
        auto* editor = static_cast<CFXPunchbandEditor*>(effect_->createEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->getFrame(), nullptr);
        const std::vector<float> strong(100, 1.0f), quiet(100, 0.0f);
        // The strong block lifts the levels to 1 and the quiet one lets them fall for 100 frames,
        // so what is left is 1 - meterStep(100, rate). Running both rates shows that no fixed rate
        // is built in.
        for (const std::vector<float>* block : {&strong, &quiet}) {
            // The channels all point at the same block, so it does not matter here which trace a
            // view reads. The slider is taken from band 1 and the ring from band 2 to cover both
            // halves of the array.
            std::vector<float*> channels(2 * TransientDetector::kTraceCount, const_cast<float*>(block->data()));
            editor->updateMeters(channels.data(), 100);
        }
        auto* slider = static_cast<CPunchbandSenseSlider*>(editor->bandView(0, View::kSlider));
        auto* ring = static_cast<CLEDGainRing*>(editor->bandView(1, View::kAttackRing));
        EXPECT_FLOAT_EQ(slider->level(), 1.0f - meterStep(100, rate));
        EXPECT_FLOAT_EQ(ring->level(), 1.0f - meterStep(100, rate));
    }
}

TEST_F(PunchbandTest, SliderHandleAndMiddleClick) {
    auto fx = makeEffect();
    CPunchbandSenseSlider::CInfo info;
    info.size = CRect(154, 221, 531, 260);
    info.parameter = fx->getParameter(kB1Sense);
    auto* slider = new CPunchbandSenseSlider(info);
    set(*fx, kB1Sense, 1.0f);
    const CRect left = slider->handleRect();
    EXPECT_EQ(left.left, 154.0);
    set(*fx, kB1Sense, 0.0f);
    // The scale runs backwards: full sensitivity puts the handle at the left edge and zero puts it
    // 335 pixels further right.
    EXPECT_EQ(slider->handleRect().left, 154.0 + 335.0);
    CPoint where(300, 240);
    slider->onMouseDown(where, Velum::kMButton);
    // The pointer is 146 pixels into a travel of 335, which would read as roughly 0.56. Getting
    // 0.75 shows that a middle click does not move the handle to the pointer.
    EXPECT_EQ(value(*fx, kB1Sense), 0.75f);
    // A transient at the handle lights the trigger LED fully.
    const std::vector<float> strong(100, 1.0f);
    slider->meterBlock(strong.data(), 100, 44100.0f);
    EXPECT_EQ(slider->flash(), 1.0f);
    EXPECT_EQ(slider->level(), 1.0f);
    EXPECT_EQ(slider->dotIndex(0), 84);
    const std::vector<float> quiet(100, 0.0f);
    slider->meterBlock(quiet.data(), 100, 44100.0f);
    EXPECT_LT(slider->flash(), 1.0f);
    slider->forget();
}

// Blue, green, red, alpha at (x, y) of a bitmap's pixels.
const uint8_t* pixel(const Velum::CBitmap& bitmap, int x, int y) {
    // The result points into the bitmap's own pixels and the coordinates are not checked, so x and
    // y must lie inside and the bitmap must outlive the pointer.
    const auto& image = bitmap.getImage();
    return image.firstRow + int64_t(y) * image.stride + x * 4;
}

TEST_F(PunchbandTest, DisabledButtonIsShadedOverItsOverlay) {
    auto fx = makeEffect();
    Velum::CBitmap canvas(60, 30);
    Velum::CDrawContext* context = canvas.getDrawContext();
    auto* button =
        new CPunchbandActionButton(CRect(0, 0, 32, 18), fx->getParameter(kB1Enabled), nullptr, 18, true, 1.0f);
    for (bool enabled : {true, false}) {
        // The canvas is painted white again for each state, so shading from one draw cannot carry
        // over into the next.
        context->setFillColor(Velum::CColor(255, 255, 255, 255));
        context->drawRect(CRect(0, 0, 60, 30), Velum::kDrawFilled);
        button->setEnabled(enabled);
        button->draw(context);
        // (10, 8) lies inside the overlay rectangle and (1, 1) just outside it. Black at alpha 165
        // over white leaves 255 - 165 = 90, with 1 allowed for rounding.
        const int inside = pixel(canvas, 10, 8)[2], outside = pixel(canvas, 1, 1)[2];
        EXPECT_EQ(outside, 255);
        if (enabled)
            EXPECT_EQ(inside, 255);
        else
            EXPECT_NEAR(inside, 255 - 165, 1);
    }
    EXPECT_EQ(button->overlayRect(), CRect(2, 2, 27, 14));
    button->forget();
}

TEST_F(EditorTest, DisabledTextIsDrawnAtAlpha85) {
    auto fx = makeEffect();
    Velum::CBitmap canvas(60, 14);
    Velum::CDrawContext* context = canvas.getDrawContext();
    auto* text = new CPunchbandTextEdit(CRect(0, 0, 60, 14), fx->getParameter(kSplitFreq));
    text->setFont(Velum::getDefaultFontDesc(), 12);
    text->setFontColor(Velum::CColor(255, 255, 255, 225));
    std::vector<int> brightest;
    for (bool enabled : {true, false}) {
        context->setFillColor(Velum::CColor(0, 0, 0, 255));
        context->drawRect(CRect(0, 0, 60, 14), Velum::kDrawFilled);
        text->setEnabled(enabled);
        text->draw(context);
        // Glyph edges cover their pixels only partly, so the brightest pixel is the best measure
        // of the colour the text was drawn with.
        int top = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 60; ++x) top = std::max(top, int(pixel(canvas, x, y)[2]));
        brightest.push_back(top);
    }
    ASSERT_GT(brightest[0], 150) << "the text is drawn";
    // White at alpha 85 over black gives 85. The check before it makes sure that text was drawn at
    // all in the enabled state, which is set to alpha 225.
    EXPECT_NEAR(brightest[1], 85, 6);
    text->forget();
}

}  // namespace
}  // namespace punchband_test
