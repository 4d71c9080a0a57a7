// The Tonematch editor: shared images, its views in order, the curves and
// messages of the effect, the buttons and the save dialog, loading and
// previewing fingerprints, the system page option and drawing.
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/tonematch/CEnvelopePresetBrowser.h"
#include "effects/tonematch/CFFTBandView.h"
#include "effects/tonematch/CMagnitudeView.h"
#include "effects/tonematch/TonematchControls.h"
#include "effects/tonematch/TonematchSnapshot.h"
#include "tests/effects/tonematch/editor/editor_fixture.h"
#include "velum/CBitmap.h"
#include "velum/Velum_AnimKnob.h"
#include "win32/comdlg.h"
#include "win32/user_dialogs.h"

namespace tonematch_view_test {
namespace {

using namespace Tonematch;
using Velum::CPoint;
using Velum::CRect;
namespace fs = std::filesystem;

// Each of the kCurveSize samples holds the same level, so a test may read back any index, such as
// 50 or 100, and expect that level.
std::vector<float> flat(float level) { return std::vector<float>(size_t(kCurveSize), level); }

// Tests share two helpers here: press() plays a whole click on a button, and boxes() picks the
// message boxes out of the recorded dialogs.
class TonematchEditorTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Clears recorded and scripted file dialogs, because tests below count the records from
        // zero and must not meet an answer left by an earlier test.
        qor_platform::resetFileDialogs();
    }
    // Presses and releases a button of the editor inside its mouse area.
    void press(CFXTonematchEditor* editor, int32_t tag) {
        // The point comes from the mouse area and not from the view's rectangle, as neighbouring
        // buttons overlap. Record spans x 147 to 193 and save starts at 187, but record's mouse
        // area has its centre at (170, 396), clear of save. The press acts at mouse down; the
        // release ends the gesture so that the next press starts afresh.
        CActionButtonWithReadoutText* button = editor->getButton(tag);
        CPoint p = button->getMouseableArea().getCenter();
        button->onMouseDown(p, Velum::kLButton);
        button->onMouseUp(p, Velum::kLButton);
    }
    // The request log can hold other kinds of dialog, so only entries of kind "messagebox" are
    // copied, in the order they were shown.
    std::vector<qor_platform::DialogRequest> boxes() {
        std::vector<qor_platform::DialogRequest> out;
        for (const auto& r : qor_platform::dialogRequests())
            if (r.kind == "messagebox") out.push_back(r);
        return out;
    }
};

TEST_F(TonematchEditorTest, EditorsDecodeEachImageOnceAndTheLastOneFreesThem) {
    // The helper gets a factory for fresh effects and, for each image, the address of the global
    // that holds it with the name it is served under. The names must match those the fixture adds
    // in SetUp, or there is no picture to decode.
    shell_test::expectImagesSharedUntilTheLastEditorGoes([] { return makeEffect(); },
                                                         {{&gArrowDownBigImage, "ArrowDownBig.png"},
                                                          {&gArrowLeftBigImage, "ArrowLeftBig.png"},
                                                          {&gArrowRightBigImage, "ArrowRightBig.png"},
                                                          {&gButtonRecordImage, "ButtonRecord.png"},
                                                          {&gButtonSaveImage, "ButtonSave.png"},
                                                          {&gButtonClearImage, "ButtonClear.png"},
                                                          {&gOnOffButtonImage, "OnOff_Button.png"},
                                                          {&gLockImage, "lock.png"}});
}

TEST_F(TonematchEditorTest, TheModulesEffectMakesThisEditor) {
    // Goes through the module's factory instead of the fixture's makeEffect, so the link from
    // module to effect to editor is what gets tested. The unique_ptr keeps the effect alive while
    // its editor is used.
    std::unique_ptr<CInsertFX> fx(createInsertFX());
    ASSERT_NE(fx, nullptr);
    auto* editor = static_cast<CFXTonematchEditor*>(fx->createEditor());
    ASSERT_NE(editor, nullptr);
    // The static_cast above checks nothing at run time; this type query is what shows that the
    // object really is the expected editor.
    EXPECT_TRUE(editor->isTypeOf("CFXTonematchEditor"));
    EXPECT_EQ(editor->getTonematch(), fx.get());
    EXPECT_STREQ(editor->getEffectName(), "Tonematch");
}

// Positions in the container are part of what is tested: the table is compared by index, and the
// checks after it fetch views by the same index. The editor is not put on a frame here, so the
// layout has to be complete once it is created.
TEST_F(TonematchEditorTest, ViewsLieWhereTheLayoutPutsThemInOrder) {
    CFXTonematchEditor* editor = editorOf(newEffect());
    struct Expected {
        const char* what;
        CRect rect;
        // Equal to the view's rectangle except for the four buttons. The record button is inset by
        // 2 at the sides and 5 at top and bottom, so 147, 383, 193, 409 becomes 149, 388, 191,
        // 404; automatic gain is inset by 8 on all sides. Button sizes follow the fixture's
        // pictures: a 46 x 52 strip holds two frames of 46 x 26.
        CRect mouse;
    };
    // The big dial strip of the fixture has frames of 60 x 60.
    const Expected expected[] = {
        {"magnitude", CRect(138, 108, 562, 244), CRect(138, 108, 562, 244)},
        {"display buttons", CRect(137, 88, 439, 108), CRect(137, 88, 439, 108)},
        {"range", CRect(444, 88, 504, 108), CRect(444, 88, 504, 108)},
        {"bands", CRect(502, 88, 562, 108), CRect(502, 88, 562, 108)},
        {"mix knob", CRect(280, 251, 340, 311), CRect(280, 251, 340, 311)},
        {"mix text", CRect(306, 376, 366, 390), CRect(306, 376, 366, 390)},
        {"label", CRect(146, 257, 274, 271), CRect(146, 257, 274, 271)},
        {"target", CRect(146, 274, 274, 327), CRect(146, 274, 274, 327)},
        {"current", CRect(146, 330, 274, 383), CRect(146, 330, 274, 383)},
        {"browser", CRect(426, 260, 554, 398), CRect(426, 260, 554, 398)},
        {"record", CRect(147, 383, 193, 409), CRect(149, 388, 191, 404)},
        {"save", CRect(187, 383, 233, 409), CRect(189, 388, 231, 404)},
        {"restore", CRect(227, 383, 273, 409), CRect(229, 388, 271, 404)},
        {"automatic gain", CRect(372, 369, 404, 398), CRect(380, 377, 396, 390)},
    };
    // An ASSERT, because the loop and the lookups below would otherwise ask for views that do not
    // exist.
    ASSERT_EQ(editor->getNbViews(), int64_t(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        Velum::CView* view = editor->getView(int64_t(i));
        EXPECT_EQ(view->getViewSize(), expected[i].rect) << expected[i].what;
        EXPECT_EQ(view->getMouseableArea(), expected[i].mouse) << expected[i].what;
    }
    EXPECT_EQ(editor->getView(0), editor->getMagnitudeView());
    EXPECT_EQ(editor->getView(1), editor->getDisplayButtons());
    EXPECT_EQ(editor->getView(2), editor->getRangeDial());
    EXPECT_EQ(editor->getView(3), editor->getBandMenu());
    // Compares the image pointer, which shows that the knob uses the shared big dial and not a
    // copy or the smaller dial.
    EXPECT_EQ(static_cast<Velum::Velum_AnimKnob*>(editor->getView(4))->getBackground(), Velum::gBigDialImage);
    EXPECT_EQ(editor->getView(6), editor->getFingerprintLabel());
    EXPECT_EQ(editor->getView(7), editor->getTargetBandView());
    EXPECT_EQ(editor->getView(8), editor->getCurrentBandView());
    EXPECT_EQ(editor->getView(9), editor->getFingerprintBrowser());
    // A button's tag is also its offset from view 10: tag 2 must be view 12, the "restore" row of
    // the table. Reordering either the tags or the views breaks this.
    for (int32_t tag = 0; tag < 4; ++tag) EXPECT_EQ(editor->getView(10 + tag), editor->getButton(tag)) << tag;

    EXPECT_STREQ(editor->getFingerprintLabel()->getText(), "no fingerprint");
    EXPECT_STREQ(editor->getTargetBandView()->getHintText(),
                 "Please load a fingerprint file\nfrom the fingerprint browser.");
    EXPECT_STREQ(editor->getCurrentBandView()->getHintText(),
                 "Please record a part\nof your song.\nThe fingerprint will be applied\n to this frequency curve.");
    EXPECT_EQ(editor->getFingerprintLabel()->getScrollInterval(), 16);
    EXPECT_STREQ(editor->getButton(CFXTonematchEditor::kRecordTag)->getReadoutText(), "Record a new fingerprint");
    EXPECT_STREQ(editor->getButton(CFXTonematchEditor::kAutoGainTag)->getReadoutText(), "Automatic Gain Control");
    // The button starts pressed because automatic gain is on in a fresh effect.
    EXPECT_EQ(editor->getButton(CFXTonematchEditor::kAutoGainTag)->getValue(), 1.0f);
    for (const char* type : {"CFXTonematchEditor", "CFXGenericEditor", "CViewContainer", "CView"})
        EXPECT_TRUE(editor->isTypeOf(type)) << type;
    EXPECT_STREQ(editor->getClassName(), "CFXTonematchEditor");

    EXPECT_EQ(editor->getAdditionalSysPageViewCount(), 1);
    // With one additional view the only valid index is 0, and an index past the end gives null.
    EXPECT_EQ(editor->createAdditionalSysPageView(1), nullptr);
    Velum::CView* page = editor->createAdditionalSysPageView(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getViewSize(), CRect(175, 150, 425, 172));
    auto* option = static_cast<CAdditionalSystemPageView*>(page);
    EXPECT_EQ(option->getLabelRect(), CRect(175, 150, 380, 162));
    // A box of 12 x 12 whose centre is (391, 156), the pixel the lock test below probes to tell a
    // filled box from an empty one.
    EXPECT_EQ(option->getCheckRect(), CRect(385, 150, 397, 162));
    // This page was never added to a frame, so the test itself has to give up the reference it got
    // from the create call.
    page->forget();
}

TEST_F(TonematchEditorTest, CurvesReachTheirViewsAndOtherSlotsChangeNothing) {
    CFXTonematch& fx = newEffect();
    set(fx, kFingerprintMix, 1.0f);
    CFXTonematchEditor* editor = editorOf(fx);
    // Uses up whatever creating the editor left pending, so that takeHandOver() below can only
    // report what the calls in between caused.
    editor->applyPending();
    const std::vector<float> a = flat(-12.0f), b = flat(-24.0f), delta = flat(6.0f), band = flat(-3.0f);
    // Slot numbers outside the known ones must be ignored, negative ones included. The two
    // clearCurve calls after it cover slots that have nothing to clear.
    for (int32_t slot : {5, -1, 100}) editor->setCurve(a.data(), slot);
    editor->clearCurve(0);
    editor->clearCurve(4);
    EXPECT_FALSE(editor->getMagnitudeView()->takeHandOver());
    EXPECT_FALSE(editor->getTargetBandView()->takeHandOver());
    EXPECT_FALSE(editor->getCurrentBandView()->takeHandOver());

    // Curves travel in two steps: setCurve leaves the data waiting and applyPending passes it to
    // the views, so nothing is checked until both have run. Five different inputs, one of them
    // null, would expose slots that are mixed up.
    editor->setCurve(a.data(), kSlotInput);
    editor->setCurve(b.data(), kSlotOutput);
    editor->setCurve(delta.data(), kSlotDelta);
    editor->setCurve(band.data(), kSlotCurrent);
    editor->setCurve(nullptr, kSlotTarget);
    editor->applyPending();
    CMagnitudeView* view = editor->getMagnitudeView();
    // Input and output are read as incoming curves, while the delta is already expected in the
    // shown curve after the same applyPending.
    EXPECT_EQ(view->incomingCurve(CMagnitudeView::kInput)[50], -12.0f);
    EXPECT_EQ(view->incomingCurve(CMagnitudeView::kOutput)[50], -24.0f);
    EXPECT_EQ(view->shownCurve(CMagnitudeView::kDelta)[50], 6.0f);
    EXPECT_FALSE(editor->getCurrentBandView()->isEmpty());
    EXPECT_EQ(editor->getCurrentBandView()->getLevel(0, 3), -3.0f);
    // A null curve for the target counts as no data, so the view stays empty instead of showing a
    // flat line.
    EXPECT_TRUE(editor->getTargetBandView()->isEmpty());

    // Clearing takes the same path as setting: the view is expected to be empty only after
    // applyPending.
    editor->clearCurve(kSlotCurrent);
    editor->applyPending();
    EXPECT_TRUE(editor->getCurrentBandView()->isEmpty());

    // The states are bits, one for each of the three curves, so 7 means all shown. The value 2
    // leaves one bit set and hides the input. In -1 every bit is set, and only the lower three are
    // kept, which gives 7 again.
    EXPECT_EQ(editor->getDisplayButtonStates(), 7);
    editor->setDisplayButtonStates(2);
    EXPECT_EQ(editor->getDisplayButtonStates(), 2);
    EXPECT_FALSE(view->showsInput());
    editor->setDisplayButtonStates(-1);
    EXPECT_EQ(editor->getDisplayButtonStates(), 7);
    EXPECT_TRUE(view->showsInput() && view->showsOutput() && view->showsDifference());
}

TEST_F(TonematchEditorTest, MessagesAreKnownByTheirConstantOnly) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    CActionButtonWithReadoutText* autoGain = editor->getButton(CFXTonematchEditor::kAutoGainTag);
    CActionButtonWithReadoutText* record = editor->getButton(CFXTonematchEditor::kRecordTag);

    fx.setAutoGain(false);
    // A local array has the same characters as the constant but another address. Messages are told
    // apart by pointer, so this one must have no effect, and the button keeps 1 although the
    // effect's automatic gain is already off.
    char copy[] = "kNotifyUpdateAutogainButton";
    editor->notify(nullptr, copy);
    editor->idle();
    EXPECT_EQ(autoGain->getValue(), 1.0f) << "the same characters elsewhere are another message";
    editor->notify(nullptr, kNotifyUpdateAutogainButton);
    // The message only marks the change; the button follows the effect's state at the next idle.
    editor->idle();
    EXPECT_EQ(autoGain->getValue(), 0.0f);

    // Set by hand, since no recording runs here; the fall to 0 can then only come from the
    // message.
    record->setValue(1.0f);
    editor->notify(nullptr, kNotifyRecordStopped);
    editor->idle();
    EXPECT_EQ(record->getValue(), 0.0f);

    const std::string file = writeFingerprint("prints/Warm Pad.Fingerprint", -6.0f);
    fx.loadTargetFingerprint(file.c_str());
    editor->notify(nullptr, kNotifyUpdateFingerprintLabel);
    editor->idle();
    // The label shows the file name without folder and extension: "prints/Warm Pad.Fingerprint"
    // becomes "Warm Pad".
    EXPECT_STREQ(editor->getFingerprintLabel()->getText(), "Warm Pad");

    fx.setLockCurrent(true);
    // Unlike the messages above, this one takes effect at once, which is why no idle call stands
    // before the check.
    editor->notify(nullptr, kNotifyUpdateLockState);
    EXPECT_TRUE(editor->getCurrentBandView()->isLocked());

    // A stop the effect noted at a reset turns the record button off at the next idle.
    record->setValue(1.0f);
    fx.startRecording();
    // The order matters: the reset has to meet a running recording, or there is no stop to note.
    // No message is sent, so idle must find the stop by asking the effect.
    fx.reset();
    editor->idle();
    EXPECT_EQ(record->getValue(), 0.0f);
}

TEST_F(TonematchEditorTest, ButtonsStartStopRestoreAndSwitchTheEffect) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    press(editor, CFXTonematchEditor::kRecordTag);
    EXPECT_TRUE(fx.isRecording());
    EXPECT_FALSE(fx.isStopRequested());
    press(editor, CFXTonematchEditor::kRecordTag);
    // The second press only requests the stop. No audio is processed in this test, so the request
    // flag is checked and not isRecording().
    EXPECT_TRUE(fx.isStopRequested());

    press(editor, CFXTonematchEditor::kRestoreTag);
    // Restoring counts as having data: the current fingerprint becomes a flat curve at 0 dB, which
    // can then be saved.
    EXPECT_TRUE(fx.currentHasData());
    EXPECT_EQ(fx.currentRecord().bandCurve[100], 0.0f);

    EXPECT_TRUE(fx.isAutoGainEnabled());
    press(editor, CFXTonematchEditor::kAutoGainTag);
    EXPECT_FALSE(fx.isAutoGainEnabled());
    press(editor, CFXTonematchEditor::kAutoGainTag);
    EXPECT_TRUE(fx.isAutoGainEnabled());
}

TEST_F(TonematchEditorTest, SavingWithNothingRecordedShowsTheErrorAndReturnsTheButton) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    CActionButtonWithReadoutText* save = editor->getButton(CFXTonematchEditor::kSaveTag);
    CPoint p = save->getMouseableArea().getCenter();
    // The click is split by hand instead of using press(), because the button's value has to be
    // read between mouse down and mouse up.
    save->onMouseDown(p, Velum::kLButton);
    EXPECT_EQ(save->getValue(), 0.0f) << "back to off at once";
    save->onMouseUp(p, Velum::kLButton);
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Save Fingerprint");
    EXPECT_EQ(shown[0].text, "There is no data ready to save.\nPlease record a part of your song first.");
    // The missing data is noticed before any file dialog opens, so the user is not asked for a
    // name in vain.
    EXPECT_TRUE(qor_platform::fileDialogRecords().empty());
}

TEST_F(TonematchEditorTest, SaveDialogAppendsTheExtensionAndAsksBeforeOverwriting) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    // Gives the effect a current fingerprint without recording; otherwise each save would end in
    // the error box of the test above.
    fx.restoreFlatFingerprint();
    const fs::path folder = home_.root() / "saved";
    fs::create_directories(folder);
    // The extension is matched without regard to case and, when present, kept as typed, so
    // "Kick.FINGERPRINT" stays as it is. Any other ending is treated as part of the name, and
    // "Bass.wav" becomes "Bass.wav.Fingerprint".
    struct Case {
        std::string typed;
        std::string written;
    } cases[] = {
        {"Vocal", "Vocal.Fingerprint"},
        {"Kick.FINGERPRINT", "Kick.FINGERPRINT"},
        {"Pad.fingerprint", "Pad.fingerprint"},
        {"Bass.wav", "Bass.wav.Fingerprint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path typed = folder / c.typed;
        // The answer must be scripted before the press, because the dialog runs inside the mouse
        // handling. Each press uses one scripted answer.
        qor_platform::scriptFileDialogPath("save-file", typed.u16string());
        press(editor, CFXTonematchEditor::kSaveTag);
        EXPECT_TRUE(fs::exists(folder / c.written));
        // Starts at 5 dB so that the 0 found afterwards must have come from the file and not from
        // the record's initial state.
        const auto back = tonematch_test::makeRecord(5.0f);
        EXPECT_TRUE(CFXTonematch::readFingerprintFile(*back, (folder / c.written).c_str()));
        EXPECT_EQ(back->magnitudes[100], 0.0f) << "the flat current fingerprint";
    }
    const auto dialogs = qor_platform::fileDialogRecords();
    // One dialog for each case, and at least one is needed before element 0 is read below.
    ASSERT_EQ(dialogs.size(), std::size(cases));
    EXPECT_EQ(dialogs[0].kind, "save-file");
    EXPECT_EQ(dialogs[0].title, u"Save Fingerprint as...");
    EXPECT_NE(dialogs[0].filter.find(u"Tonematch Fingerprint"), std::u16string::npos);
    EXPECT_NE(dialogs[0].filter.find(u"*.Fingerprint"), std::u16string::npos);
    EXPECT_NE(dialogs[0].initialDir.find(u"Tonematch/Fingerprints"), std::u16string::npos)
        << qor_platform::utf8FromWide(dialogs[0].initialDir.c_str());

    // An existing file: "No" keeps it as it was, "Yes" replaces it.
    const fs::path existing = folder / "Vocal.Fingerprint";
    { std::ofstream(existing, std::ios::binary | std::ios::trunc) << "old"; }
    // The typed name lacks the extension, and no file called just "Vocal" exists. The overwrite
    // question therefore has to be about the completed name, "Vocal.Fingerprint".
    qor_platform::scriptFileDialogPath("save-file", (folder / "Vocal").u16string());
    qor_test::answerDialog("messagebox", IDNO);
    press(editor, CFXTonematchEditor::kSaveTag);
    // Three bytes are the text "old", so the file was not touched. After "Yes" a real fingerprint,
    // which is longer, has taken its place.
    EXPECT_EQ(fs::file_size(existing), 3u);
    qor_platform::scriptFileDialogPath("save-file", (folder / "Vocal").u16string());
    qor_test::answerDialog("messagebox", IDYES);
    press(editor, CFXTonematchEditor::kSaveTag);
    EXPECT_GT(fs::file_size(existing), 3u);
    // A cancelled dialog writes nothing.
    qor_platform::scriptFileDialogCancel("save-file");
    press(editor, CFXTonematchEditor::kSaveTag);
    // Four files, one for each case above: the overwrite replaced one of them and the cancelled
    // dialog added none.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

TEST_F(TonematchEditorTest, LoadingReportsAStateChangeThroughBypassWithoutChangingIt) {
    // Needs the plug-in's effect, since kBypass is one of the framework's parameters and an effect
    // from newEffect() does not get those.
    CFXTonematch& fx = pluginEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    Halyard::ParameterProperty* bypass = fx.getPropertyManager()->findParameterByName("kBypass");
    ASSERT_NE(bypass, nullptr);
    const float before = bypass->getValue();
    // Drops what opening the editor logged, so that only the gestures of the load are compared.
    logOf().clear();
    const std::string path = (fingerprintFolder() / "Default.fingerprint").string();
    editor->loadFingerprint(path.c_str());
    EXPECT_TRUE(fx.targetHasData()) << "a missing Default is the flat target";
    EXPECT_EQ(fx.targetRecord().bandCurve[100], 0.0f);
    std::vector<std::string> gestures;
    // Keeps only lines that start with "host " and cuts each after its last space. A line like
    // "host perform kBypass 0.5" becomes "host perform kBypass ", so the comparison does not
    // depend on the value; that is checked separately through the property.
    for (const std::string& line : logOf())
        if (line.rfind("host ", 0) == 0) gestures.push_back(line.substr(0, line.rfind(' ') + 1));
    const std::vector<std::string> expected = {"host begin ", "host perform kBypass ", "host end "};
    EXPECT_EQ(gestures, expected);
    EXPECT_EQ(bypass->getValue(), before);
    // The label is up to date right after the load, while the target's band view still needs
    // applyPending to receive its curve.
    EXPECT_STREQ(editor->getFingerprintLabel()->getText(), "Default");
    editor->applyPending();
    EXPECT_FALSE(editor->getTargetBandView()->isEmpty());
}

TEST_F(TonematchEditorTest, PreviewDrawsAFileOverTheTargetAndAnUnreadableOneAtZeroDecibels) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    CFFTBandView* target = editor->getTargetBandView();
    const std::string quiet = writeFingerprint("p/Quiet.Fingerprint", -50.0f);
    editor->previewFingerprint(quiet.c_str());
    editor->applyPending();
    // The preview occupies channel 1 of the target's view, beside the target's own channel 0, so
    // it can be shown without loading anything into the effect.
    EXPECT_TRUE(target->showsSecondChannel());
    EXPECT_EQ(target->getLevel(1, 2), -50.0f);
    EXPECT_EQ(fx.targetHasData(), false) << "a preview changes nothing of the effect";

    const std::string broken = home_.writeFile("p/Broken.Fingerprint", "not a fingerprint").string();
    editor->previewFingerprint(broken.c_str());
    editor->applyPending();
    // The earlier preview left this bar at -50, so 0 shows that the unreadable file replaced it
    // and was not merely skipped.
    EXPECT_EQ(target->getLevel(1, 2), 0.0f);
    // The target view begins at y 274, so a bar at 0 dB reaches half a pixel below its upper edge.
    EXPECT_EQ(target->getBar(1, 2).top, 274.5) << "the cleared record reaches the top";
}

TEST_F(TonematchEditorTest, SystemPageCheckBoxAndTheBandViewShowOneLock) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    auto* page = static_cast<CAdditionalSystemPageView*>(editor->createAdditionalSysPageView(0));
    // The page goes onto the editor's frame because its read-out text is shown there. It is not
    // forgotten here, unlike the page in the layout test, which never joined a frame.
    frameOf()->addView(page);
    CPoint box = page->getCheckRect().getCenter();
    page->onMouseMoved(box, 0);
    EXPECT_EQ(frameOf()->readout, "Lock destination: Off");
    page->onMouseDown(box, Velum::kLButton);
    EXPECT_TRUE(fx.isCurrentLocked());
    EXPECT_TRUE(editor->getCurrentBandView()->isLocked()) << "at once";
    page->onMouseMoved(box, 0);
    EXPECT_EQ(frameOf()->readout, "Lock destination: On");
    CPoint label = page->getLabelRect().getCenter();
    // The lock is on at this point, so a label that acted as a check box would switch it off and
    // be noticed.
    page->onMouseDown(label, Velum::kLButton);
    EXPECT_TRUE(fx.isCurrentLocked()) << "the label is no check box";
    page->onMouseMoved(label, 0);
    EXPECT_EQ(frameOf()->readout, "");

    // And the other way: a double-click on the band view shows on the page.
    CPoint bands(200, 350);
    // The point lies inside the current band view, which spans 146 to 274 by 330 to 383. The
    // double-click toggles the lock, here from on to off.
    editor->getCurrentBandView()->onMouseDown(bands, Velum::kLButton | Velum::kDoubleClick);
    EXPECT_FALSE(fx.isCurrentLocked());
    Canvas canvas;
    page->draw(canvas.context);
    EXPECT_FALSE(canvas.inked(391, 156)) << "an empty box";
    editor->getCurrentBandView()->onMouseDown(bands, Velum::kLButton | Velum::kDoubleClick);
    // A second canvas, because anything drawn on the first one would still be there and could be
    // mistaken for the filled box.
    Canvas locked;
    page->draw(locked.context);
    EXPECT_TRUE(locked.inked(391, 156)) << "a filled box";
}

TEST_F(TonematchEditorTest, OpenEditorDrawsItsViewsIntoTheFrame) {
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    Velum::CFrame* frame = frameOf();
    // Draws the frame once with no curve set, so that the first pixel read below shows the
    // finished empty editor.
    frame->idle();
    // The frame's own pixels, through a context on its canvas.
    auto pixel = [&](int x, int y) {
        // A new context for each reading, released at once, so none is held while the frame draws
        // itself in between.
        Velum::CDrawContext* context = frame->createDrawContext();
        const Velum::CColor c = context->getPixel(x, y);
        context->forget();
        return c;
    };
    // Close to the lower left corner of the current band view, 4 pixels in from the left and 3 up
    // from the bottom. A bar at 0 dB fills nearly the whole height and must cover this point.
    const Velum::CColor before = pixel(150, 380);
    const std::vector<float> curve = flat(0.0f);
    editor->setCurve(curve.data(), kSlotCurrent);
    // The editor's idle comes first, as it hands the curve to the view; the frame's idle then
    // draws it. In the reverse order the old picture would be read.
    editor->idle();
    frame->idle();
    const Velum::CColor after = pixel(150, 380);
    EXPECT_NE(before, after) << "the current fingerprint's bar after the hand-over";
    EXPECT_GT(after.green, after.blue);
}

}  // namespace
}  // namespace tonematch_view_test

namespace tonematch_view_test {
namespace {

TEST_F(TonematchEditorTest, SnapshotStateRecordsACurrentAndLoadsTheFactoryTarget) {
    // A level of -12 dB differs from a flat 0 dB target, so finding it later shows that this
    // served entry was loaded.
    const tonematch_test::Bytes trance = tonematch_test::blobOf(*tonematch_test::makeRecord(-12.0f));
    pictures()["Presets/Fingerprints/Trance.Fingerprint"].assign(trance.begin(), trance.end());
    CFXTonematch& fx = newEffect();
    CFXTonematchEditor* editor = openEditor(fx);
    Tonematch::prepareEditorSnapshot(fx);
    // The helper has finished its recording when it returns, so a snapshot does not show an effect
    // that is still recording.
    EXPECT_FALSE(fx.isRecording());
    ASSERT_TRUE(fx.currentHasData());
    // Noise falling with frequency: the low bands lie above the high ones.
    EXPECT_GT(fx.currentRecord().bandCurve[100], fx.currentRecord().bandCurve[6000]);
    ASSERT_TRUE(fx.targetHasData());
    EXPECT_EQ(fx.targetRecord().magnitudes[100], -12.0f);
    // The label and both band views are read only after idle, which brings over what the helper
    // changed in the effect.
    editor->idle();
    EXPECT_STREQ(editor->getFingerprintLabel()->getText(), "Trance");
    EXPECT_FALSE(editor->getCurrentBandView()->isEmpty());
    EXPECT_FALSE(editor->getTargetBandView()->isEmpty());
    EXPECT_FALSE(fs::exists(fingerprintFolder() / "Trance.Fingerprint")) << "nothing written for the user";

    // Without the entry the target stays empty.
    pictures().erase("Presets/Fingerprints/Trance.Fingerprint");
    // A fresh effect is needed, since the first one already holds the target. It has no editor, so
    // the helper must also work without one, and the recorded half must succeed even when the
    // target is not found.
    CFXTonematch& bare = newEffect();
    Tonematch::prepareEditorSnapshot(bare);
    EXPECT_TRUE(bare.currentHasData());
    EXPECT_FALSE(bare.targetHasData());
}

}  // namespace
}  // namespace tonematch_view_test
