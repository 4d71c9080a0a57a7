// The editor on a headless frame: its controls where they belong on their
// strips, the shared film strip, and the one-level preset scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "CORE/CoreRegistry.h"
#include "effects/grimedrive/CFXGrimedriveEditor.h"
#include "grimedrive_fixture.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/CBitmap.h"
#include "velum/CControl.h"
#include "velum/Velum_AnimKnob.h"

namespace grimedrive_test {
namespace {

using Velum::CRect;
namespace fs = std::filesystem;

class EditorTest : public GrimedriveTest {
protected:
    void SetUp() override {
        GrimedriveTest::SetUp();
        served_.emplace();
        add("DialFilmstrip.png", 28, 28 * 128);
        add("NormalDial.png", 40, 40 * 65);
        add("BigDial.png", 140, 140 * 128);
    }
    void TearDown() override {
        effect_.reset();
        served_.reset();
        GrimedriveTest::TearDown();
    }
    void add(const char* name, int w, int h) { shell_test::servePicture(home_.root(), name, w, h); }
    CFXGrimedriveEditor* open() {
        effect_ = makeEffect();
        return static_cast<CFXGrimedriveEditor*>(effect_->createEditor());
    }

    std::optional<shell_test::ServedPictures> served_;
    std::unique_ptr<CFXGrimedrive> effect_;
};

TEST_F(EditorTest, ControlsSitOnTheirStripsInOrder) {
    CFXGrimedriveEditor* editor = open();
    struct Case {
        CRect size;
        int32_t parameter;
        Velum::CBitmap* strip;  // null for a value text
    };
    // The order is the order of the views: each knob is followed by its value text. A knob is as
    // wide as its strip's picture: 420 - 280 = 140 for the big dial, 330 - 302 = 28 for the film
    // strip, 233 - 193 = 40 for a normal dial.
    const Case cases[] = {
        {CRect(280, 155, 420, 295), kFuzz, Velum::gBigDialImage},       {CRect(320, 280, 380, 294), kFuzz, nullptr},
        {CRect(302, 315, 330, 343), kMix, gDialFilmstripImage},         {CRect(332, 319, 392, 333), kMix, nullptr},
        {CRect(193, 119, 233, 159), kEQ1Freq, Velum::gNormalDialImage}, {CRect(238, 163, 298, 177), kEQ1Freq, nullptr},
        {CRect(166, 256, 206, 296), kEQ1Gain, Velum::gNormalDialImage}, {CRect(218, 250, 278, 264), kEQ1Gain, nullptr},
        {CRect(465, 119, 505, 159), kEQ2Freq, Velum::gNormalDialImage}, {CRect(402, 163, 462, 177), kEQ2Freq, nullptr},
        {CRect(492, 256, 532, 296), kEQ2Gain, Velum::gNormalDialImage}, {CRect(422, 250, 482, 264), kEQ2Gain, nullptr},
    };
    // Has to stop the test on a mismatch, since the loop uses the table's indices on the editor.
    ASSERT_EQ(editor->getNbViews(), int64_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* control = dynamic_cast<Velum::CControl*>(editor->getView(int64_t(i)));
        ASSERT_NE(control, nullptr) << i;
        EXPECT_EQ(control->getViewSize(), cases[i].size) << i;
        // Compares pointers: the control must be tied to this effect's own parameter object, not
        // to one with equal values.
        EXPECT_EQ(control->getParameter(), effect_->getParameter(cases[i].parameter)) << i;
        if (cases[i].strip) {
            ASSERT_TRUE(control->isTypeOf("Velum_AnimKnob")) << i;
            EXPECT_EQ(control->getBackground(), cases[i].strip) << i;
        } else {
            EXPECT_FALSE(control->isTypeOf("Velum_AnimKnob")) << i;
        }
    }
    EXPECT_STREQ(editor->getClassName(), "CFXGrimedriveEditor");
    // isTypeOf answers for the base classes too, unlike getClassName. The unrelated name below
    // shows that it does not simply accept everything.
    for (const char* name : {"CFXGrimedriveEditor", "CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(name)) << name;
    EXPECT_FALSE(editor->isTypeOf("CFXCenterlockEditor"));
}

TEST_F(EditorTest, ACopyEditsTheSameEffect) {
    CFXGrimedriveEditor* editor = open();
    // Size and preset name are changed before copying, so that a copy built from defaults alone
    // would be noticed.
    editor->setViewSize(CRect(0, 0, 700, 400), false);
    editor->setPresetName("Warm Drive");
    Velum::CView* copy = editor->newCopy();
    auto* twin = static_cast<CFXGrimedriveEditor*>(copy);
    EXPECT_STREQ(twin->getClassName(), "CFXGrimedriveEditor");
    EXPECT_EQ(twin->getEffect(), effect_.get());
    EXPECT_EQ(twin->getViewSize(), editor->getViewSize());
    EXPECT_EQ(twin->getNbViews(), editor->getNbViews());
    EXPECT_STREQ(twin->getPresetName(), "Warm Drive");
    // The copy is the caller's to release; the effect knows only the editor that open() made.
    copy->forget();
}

TEST_F(EditorTest, TwoInstancesShareTheFilmStrip) {
    // The helper is given a way to make effects, because it needs more than one alive to see the
    // image shared.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gDialFilmstripImage, "DialFilmstrip.png"}});
}

TEST_F(EditorTest, ThePresetScanListsOneFolderLevelAndCreatesTheFolder) {
    CFXGrimedriveEditor* editor = open();
    Velum::CPresetInterface* presets = editor->getPresetInterface();
    // Depth 1 means the folder itself and its direct subfolders: "top" and "Drums/one" are listed,
    // "Drums/Deeper/two" is not.
    EXPECT_EQ(presets->getScanDepth(), 1);
    const fs::path root = home_.root() / "grimedrive presets";
    for (const char* f : {"top.fxPreset", "Drums/one.fxPreset", "Drums/Deeper/two.fxPreset"})
        home_.writeFile(std::string("grimedrive presets/") + f, "x");
    presets->setFolder((root.string() + "/").c_str());
    presets->rescan();
    // A set, so that the order in which the folder is read does not matter.
    std::set<std::string> names;
    for (int32_t i = 0; i < presets->getCount(); ++i) names.insert(presets->getEntry(i)->name);
    EXPECT_EQ(names, (std::set<std::string>{"top", "one"}));

    // Two levels are missing, so the scan has to create the parent as well. The count of 0 also
    // shows that the entries of the previous folder are gone.
    const fs::path missing = home_.root() / "not yet" / "there";
    presets->setFolder((missing.string() + "/").c_str());
    presets->rescan();
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(presets->getCount(), 0);
}

}  // namespace
}  // namespace grimedrive_test
