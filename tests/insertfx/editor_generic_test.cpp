// The generic effect editor: what it copies and binds at construction, the preset
// name store, the shared dial strips and the dials with value texts it places.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "generic_fx.h"
#include "insertfx/CFXGenericEditor.h"
#include "tests/support/test_support.h"
#include "velum/CBitmap.h"
#include "velum/CFontDesc.h"
#include "velum/CTextEdit.h"
#include "velum/VelumResources.h"
#include "velum/Velum_AnimKnob.h"

using namespace Velum;
using Halyard::ParameterProperty;

namespace {

// Pictures served by name, with a count of the reads of each.
std::map<std::string, std::vector<uint8_t>> gPictures;
std::map<std::string, int> gReads;

// Counts a read only when the name is found. The returned pointer leads into gPictures, so it
// holds until that entry is replaced or the map is cleared.
const uint8_t* pictureEntry(const char* name, uint32_t* size) {
    auto it = gPictures.find(name);
    if (it == gPictures.end()) return nullptr;
    ++gReads[name];
    *size = uint32_t(it->second.size());
    return it->second.data();
}
// Nothing to free, because gPictures keeps owning the bytes that pictureEntry() hands out.
void keepEntry(const uint8_t*) {}

// Goes through a file because the PNG writer takes a path; the encoded bytes are then read back
// whole. Every channel, alpha included, is 200.
std::vector<uint8_t> pngBytes(const std::filesystem::path& path, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 200);
    EXPECT_TRUE(qor_test::writePngBGRA(path, pixels.data(), width, height, width * 4));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A parameter of the display type and range, one above its minimum.
void rangeParameter(ParameterProperty& parameter, int32_t displayType, float minimum, float maximum) {
    parameter.setDisplayType(displayType);
    parameter.setMin(minimum);
    parameter.setMax(maximum);
    // One above the minimum is step 1 of an integer range: for 1 to 8 the value is 2, the second
    // of eight steps. The knob tests build their expected positions on this.
    parameter.setValue(minimum + 1.0f);
}

// Fixture that replaces the resource pack with pictures made in memory, so that tests can count
// how often a strip is read. The pack access is process-wide state, which is why it is saved
// before the change and put back in TearDown().
class GenericEditorTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        saved_ = getResourcePackAccess();
        ResourcePackAccess access;
        access.get = pictureEntry;
        access.release = keepEntry;
        setResourcePackAccess(access);
        // Both maps are globals that outlive a single test, so without clearing them the read
        // counts would carry over from the test before.
        gPictures.clear();
        gReads.clear();
        // A strip of square frames stacked downwards: 4225 / 65 gives 65 frames of 65 x 65, the
        // dial size the knob test expects.
        gPictures["NormalDial.png"] = pngBytes(home_.root() / "normal.png", 65, 4225);
        gPictures["BigDial.png"] = pngBytes(home_.root() / "big.png", 90, 900);
    }
    void TearDown() override {
        setResourcePackAccess(saved_);
        HomeTest::TearDown();
    }

    std::vector<CView*> children(CViewContainer* container) {
        // Lists the views in the order they were added; the knob tests rely on the dial coming
        // first and its text second.
        std::vector<CView*> out;
        for (int32_t i = 0; i < container->getNbViews(); ++i) out.push_back(container->getView(i));
        return out;
    }

    ResourcePackAccess saved_;
    // A fixture member, so it outlives the editors, which the tests create and release within
    // their own bodies.
    insertfx_test::GenericFX effect_{"QOR Glaciate"};
};

TEST_F(GenericEditorTest, ConstructionBindsThePresetNameAndCopiesTheEffectName) {
    CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
    EXPECT_STREQ(editor->getEffectName(), "QOR Glaciate");
    EXPECT_EQ(editor->getEffect(), &effect_);
    EXPECT_TRUE(editor->getTransparency());
    EXPECT_EQ(editor->getViewSize(), CRect());
    ParameterProperty* name = editor->getPresetNameParameter();
    EXPECT_EQ(name->getDisplayType(), 11);
    // The parameter's userData is the address of the editor's own name buffer, so text written
    // through either one is seen by the other.
    EXPECT_EQ(name->userData, static_cast<void*>(const_cast<char*>(editor->getPresetName())));
    // One store for the name: the preset interface writes what the editor reads.
    editor->getPresetInterface()->setCurrentPresetName("Via Interface");
    EXPECT_STREQ(editor->getPresetName(), "Via Interface");
    EXPECT_EQ(editor->getAdditionalSysPageViewCount(), 0);
    EXPECT_EQ(editor->createAdditionalSysPageView(0), nullptr);
    EXPECT_FALSE(editor->isOpened());
    // Construction alone does not count as opened; the flag changes with this call.
    editor->editorOpened();
    EXPECT_TRUE(editor->isOpened());
    EXPECT_STREQ(editor->getClassName(), "CFXGenericEditor");
    for (const char* type : {"CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(type)) << type;
    EXPECT_FALSE(editor->isTypeOf("CFrame"));
    editor->setViewSize(CRect(0, 60, 700, 400));
    EXPECT_EQ(editor->getMouseableArea(), CRect(0, 60, 700, 400));
    editor->forget();

    const std::string longName(80, 'e');
    insertfx_test::GenericFX longFx(longName);
    CFXGenericEditor* cut = new CFXGenericEditor(&longFx);
    // The editor keeps at most 63 characters of the effect name, so the last 17 of these 80 are
    // dropped.
    EXPECT_EQ(std::string(cut->getEffectName()), longName.substr(0, 63));
    cut->forget();
}

// Writes its id into a log shared with other listeners, so the log shows the order of the calls as
// well as their number.
struct NameListener : Halyard::ParameterChangeListener {
    NameListener(std::vector<std::string>* log, std::string id) : log(log), id(std::move(id)) {}
    void parameterChanged(Halyard::IPluginParameter*) override { log->push_back(id); }
    std::vector<std::string>* log;
    std::string id;
};

TEST_F(GenericEditorTest, PresetNameIsCutToItsFieldAndToldToListenersNewestFirst) {
    CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
    std::vector<std::string> log;
    NameListener first(&log, "first"), second(&log, "second");
    ParameterProperty* parameter = editor->getPresetNameParameter();
    parameter->addListener(&first, false);
    parameter->addListener(&second, false);

    editor->setPresetName("Big Room");
    EXPECT_STREQ(editor->getPresetName(), "Big Room");
    // The listener added last is told first, hence "second" before "first".
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));

    const std::string longName(200, 'n');
    editor->setPresetName(longName.c_str());
    // The preset name field holds 127 characters, so 73 of the 200 are cut off.
    EXPECT_EQ(std::string(editor->getPresetName()), longName.substr(0, 127));

    log.clear();
    // With the flag off, the new name is still stored but no listener hears of it.
    parameter->notifyFlag = false;
    editor->setPresetName("Quiet");
    EXPECT_STREQ(editor->getPresetName(), "Quiet");
    EXPECT_TRUE(log.empty());
    // The listeners live on this stack frame while the parameter belongs to the editor, so they
    // are detached before the editor is released.
    parameter->removeListener(&first);
    parameter->removeListener(&second);
    editor->forget();
}

TEST_F(GenericEditorTest, EditorsShareTheDialStripsTheyAskForUntilTheLastIsGone) {
    // Creating the editors must not touch the strips; the first call of normalDialImage() decodes
    // one and sets the global pointer, and later callers get the same bitmap.
    CFXGenericEditor* a = new CFXGenericEditor(&effect_);
    CFXGenericEditor* b = new CFXGenericEditor(&effect_);
    EXPECT_EQ(gReads["NormalDial.png"], 0) << "nothing decoded before an editor asks";
    EXPECT_EQ(gNormalDialImage, nullptr);
    CBitmap* normal = a->normalDialImage();
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(a->normalDialImage(), normal);
    EXPECT_EQ(b->normalDialImage(), normal);
    EXPECT_EQ(gNormalDialImage, normal);
    EXPECT_EQ(gReads["NormalDial.png"], 1);
    EXPECT_TRUE(normal->isLoaded());
    // Editor a has asked twice and b once, yet the count is 2. If repeated requests added
    // references, the strip would outlive both editors.
    EXPECT_EQ(normal->getNbReference(), 2) << "one reference an editor, however often it asks";
    EXPECT_EQ(gReads["BigDial.png"], 0) << "a strip no editor asked for is never decoded";
    EXPECT_EQ(gBigDialImage, nullptr);
    a->forget();
    // Releasing a gives back its single reference, so b still has a loaded strip.
    EXPECT_EQ(gNormalDialImage->getNbReference(), 1);
    b->forget();
    // The last release also clears the global pointer, which is what makes a later request decode
    // the picture anew instead of using a freed bitmap.
    EXPECT_EQ(gNormalDialImage, nullptr);
    CFXGenericEditor* c = new CFXGenericEditor(&effect_);
    ASSERT_NE(c->bigDialImage(), nullptr);
    EXPECT_EQ(gReads["BigDial.png"], 1);
    EXPECT_EQ(c->normalDialImage(), gNormalDialImage);
    EXPECT_EQ(gReads["NormalDial.png"], 2) << "decoded again after the last one went";
    c->forget();
    EXPECT_EQ(gNormalDialImage, nullptr);
    EXPECT_EQ(gBigDialImage, nullptr);

    // The release helper must accept a pointer to a null object as well as a null pointer, which
    // covers a strip that was never requested.
    CBitmap* empty = nullptr;
    releaseSharedObject(&empty);
    releaseSharedObject(nullptr);
    EXPECT_EQ(empty, nullptr);
}

TEST_F(GenericEditorTest, ParameterKnobPlacesADialAndItsValueText) {
    struct Case {
        int32_t displayType;
        float minimum, maximum;
        bool beatTime, detent;
        bool stepped;  // steps counted through the value the knob shows
        // For display type 13 this is maximum - minimum + 1, as in 8 for the range 1 to 8. The
        // rows that are not stepped do not use it.
        int32_t steps;
        const char* textClass;
    };
    // Display type 13 makes the knob stepped, with or without a detent. The beat-time flag picks
    // the other text class and leaves the knob continuous.
    const Case cases[] = {
        {13, 0.0f, 3.0f, false, false, true, 4, "Velum_TextEdit"},
        {13, 1.0f, 8.0f, false, true, true, 8, "Velum_TextEdit"},
        {0, 0.0f, 3.0f, true, false, false, 10, "Velum_BeatTimeEdit"},
        {10, 0.0f, 100.0f, false, true, false, 10, "Velum_TextEdit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.displayType << " max " << c.maximum);
        CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
        ParameterProperty parameter;
        rangeParameter(parameter, c.displayType, c.minimum, c.maximum);
        // The first two numbers place the dial's top left corner and the next two that of the
        // text, which is 60 x 14 whatever the dial's size.
        editor->addParameterKnob(40, 50, 43, 120, &parameter, c.detent, c.beatTime);
        const std::vector<CView*> views = children(editor);
        // Stops here on a wrong count, because the casts below index both views and depend on
        // their order.
        ASSERT_EQ(views.size(), 2u);

        ASSERT_TRUE(views[0]->isTypeOf("Velum_AnimKnob"));
        auto* knob = static_cast<Velum_AnimKnob*>(views[0]);
        EXPECT_EQ(knob->getViewSize(), CRect(40, 50, 105, 115));  // 65 x 4225 / 65
        EXPECT_EQ(knob->getParameter(), &parameter);
        EXPECT_EQ(knob->isSteppedKnob(), c.stepped);
        // A stepped knob shows the parameter's step k as k / (steps - 1).
        const float shown = c.stepped ? 1.0f / float(c.steps - 1) : parameter.getNormalizedValue();
        // With the range 1 to 8 the value 2 is step 1 of 8, so the knob shows 1 / 7; with 0 to 3
        // it shows 1 / 3. A continuous knob shows the parameter's normalized value unchanged.
        EXPECT_FLOAT_EQ(knob->getValue(), shown);
        EXPECT_TRUE(knob->isAnimated());

        auto* text = static_cast<Velum_TextEdit*>(views[1]);
        EXPECT_STREQ(text->getClassName(), c.textClass);
        EXPECT_EQ(text->getViewSize(), CRect(43, 120, 103, 134));
        EXPECT_EQ(text->getParameter(), &parameter);
        EXPECT_EQ(static_cast<CParamDisplay*>(text)->getFontSize(), 12);
        EXPECT_TRUE(text->getTransparency());
        editor->forget();
    }
}

TEST_F(GenericEditorTest, KnobFormWithOutArgumentsHandsBackWhatItAdded) {
    CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
    ParameterProperty parameter;
    rangeParameter(parameter, 10, 0.0f, 100.0f);
    CView* knob = nullptr;
    CView* text = nullptr;
    editor->addParameterKnob(40, 50, 43, 120, &parameter, false, false, &knob, &text);
    const std::vector<CView*> views = children(editor);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(knob, views[0]);
    EXPECT_EQ(text, views[1]);
    EXPECT_EQ(text->getViewSize(), CRect(43, 120, 103, 134));

    // Both pointers start out non-null, so the checks prove that a null parameter makes the call
    // reset them instead of leaving them as they were.
    knob = text = views[0];
    editor->addParameterKnob(0, 0, 0, 20, nullptr, false, false, &knob, &text);
    EXPECT_EQ(knob, nullptr);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(editor->getNbViews(), 2);
    editor->forget();
}

TEST_F(GenericEditorTest, NullParameterAddsNothing) {
    CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
    editor->addParameterKnob(0, 0, 0, 20, nullptr, true, false);
    EXPECT_EQ(editor->getNbViews(), 0);
    editor->forget();
}

}  // namespace

namespace {

// The big strip of the fixture: 128 frames of 200 x 10, so a knob's corner lies
// outside the 60-pixel circle.
class BigKnobTest : public GenericEditorTest {
protected:
    void SetUp() override {
        GenericEditorTest::SetUp();
        // Must come after the base SetUp(), which clears the map and stores a 90 x 900 strip under
        // this name. Replacing it is still in time, since a strip is decoded only when an editor
        // asks for it.
        gPictures["BigDial.png"] = pngBytes(home_.root() / "wide.png", 200, 1280);
    }
};

TEST_F(BigKnobTest, PlacesTheBigStripKnobAndAnOpaqueValueText) {
    struct Case {
        int32_t displayType;
        float minimum, maximum;
        bool stepped;
        int32_t steps;
    };
    // The range 2 to 5 gives four steps, so its value 3 is step 1 and shows as 1 / 3. The last row
    // is continuous and has no step position to check.
    const Case cases[] = {
        {13, 0.0f, 7.0f, true, 8},
        {13, 2.0f, 5.0f, true, 4},
        {1, 0.0f, 1.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.displayType << " max " << c.maximum);
        CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
        ParameterProperty parameter;
        rangeParameter(parameter, c.displayType, c.minimum, c.maximum);
        editor->addBigParameterKnob(280, 251, 306, 376, &parameter, false);
        const std::vector<CView*> views = children(editor);
        ASSERT_EQ(views.size(), 2u);

        ASSERT_TRUE(views[0]->isTypeOf("Velum_AnimKnob"));
        auto* knob = static_cast<Velum_AnimKnob*>(views[0]);
        EXPECT_EQ(knob->getBackground(), gBigDialImage);
        // The size is one frame of the strip, 200 x 10, with its corner at the given 280, 251.
        EXPECT_EQ(knob->getViewSize(), CRect(280, 251, 480, 261));
        EXPECT_EQ(knob->getParameter(), &parameter);
        EXPECT_EQ(knob->isSteppedKnob(), c.stepped);
        if (c.stepped) {
            EXPECT_FLOAT_EQ(knob->getValue(), 1.0f / float(c.steps - 1));
        }
        EXPECT_EQ(knob->getHitRadius(), 60);
        // Inside the knob rectangle, but taken only within 60 pixels of (380, 256).
        EXPECT_TRUE(knob->hitTest(CPoint(380 + 59, 256)));
        EXPECT_FALSE(knob->hitTest(CPoint(380 + 61, 256)));
        // This point lies 95 pixels left of the centre, within the rectangle's 280 to 480 but
        // outside the circle.
        EXPECT_FALSE(knob->hitTest(CPoint(285, 256)));

        ASSERT_TRUE(views[1]->isTypeOf("Velum_TextEdit"));
        auto* text = static_cast<Velum_TextEdit*>(views[1]);
        EXPECT_STREQ(text->getClassName(), "Velum_TextEdit");
        EXPECT_EQ(text->getViewSize(), CRect(306, 376, 366, 390));
        EXPECT_EQ(text->getParameter(), &parameter);
        // Unlike the text under a normal dial, this one paints its own background, so the back
        // colour checked below is visible.
        EXPECT_FALSE(text->getTransparency());
        EXPECT_EQ(text->getMaxLength(), 200);
        EXPECT_EQ(static_cast<CParamDisplay*>(text)->getFontSize(), 12);
        CColor back;
        text->getBackColor(back);
        EXPECT_EQ(back, CColor(0, 0, 0, 255));
        CColor font;
        text->getFontColor(font);
        // The expected colour is the amber scaled by its alpha and made opaque: 250 * 225 / 255 =
        // 220.6, 200 gives 176.5 and 60 gives 52.9, each cut to a whole number.
        EXPECT_EQ(font, CColor(220, 176, 52, 255)) << "amber (250, 200, 60, 225) as the in-place field takes it";
        editor->forget();
    }
}

// Runs the same drag twice, so the flag is the only difference between the two results.
TEST_F(BigKnobTest, DetentFlagDecidesWhetherADragStopsAtTheCentre) {
    for (bool detent : {false, true}) {
        SCOPED_TRACE(detent ? "detent" : "no detent");
        CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
        ParameterProperty parameter;
        parameter.setValue(0.3f);
        editor->addBigParameterKnob(0, 0, 0, 20, &parameter, detent);
        auto* knob = static_cast<Velum_AnimKnob*>(children(editor).at(0));
        // 50 of the 200 drag pixels from 0.3: the detent's 0.1 on each side of the
        // centre takes up the last 0.05 of them.
        CPoint down(100, 5), moved(100, -45);
        // Moving up from y = 5 to -45 raises the value. Without a detent the result is 0.3 + 50 /
        // 200 = 0.55; with one it rests at 0.5.
        knob->onMouseDown(down, kLButton);
        knob->onMouseMoved(moved, kLButton);
        knob->onMouseUp(moved, kLButton);
        EXPECT_NEAR(parameter.getValue(), detent ? 0.5f : 0.55f, 1e-5);
        editor->forget();
    }
}

TEST_F(BigKnobTest, NullParameterAddsNothing) {
    CFXGenericEditor* editor = new CFXGenericEditor(&effect_);
    // The detent flag is set here to show that it makes no difference when there is no parameter.
    editor->addBigParameterKnob(0, 0, 0, 20, nullptr, true);
    EXPECT_EQ(editor->getNbViews(), 0);
    editor->forget();
}

}  // namespace
