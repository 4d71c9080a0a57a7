/*
 * Checks the parameter objects the host sees and the editor views the component hands out. The
 * first tests build a HalyardVST3Parameter straight on a ParameterProperty; the later ones call
 * make() and go through the component. A parameter object listens to its property, so a test that
 * builds one removes it from the listeners before it goes away. Views hold a reference on the
 * component and share the plug-in's one editor, so a second view can attach once the first is
 * removed.
 */
#include <windows.h>

#include "vst3_fixture.h"

namespace vst3test {
namespace {

using Halyard::HalyardVST3Parameter;
using Halyard::ParameterProperty;

// The frame of the editor a view opened; null while it shows none.
Velum::CFrame* openFrame(IPlugView* view) {
    // The static_cast relies on the view having come from this component's createView. The editor
    // is asked of the view and not of the plug-in, so a view that failed to attach gives null even
    // while another view has the editor open.
    auto* editor =
        dynamic_cast<Velum::CVelumineEditor*>(static_cast<Halyard::Halyard_VST3_EditorView*>(view)->getOpenEditor());
    return editor ? editor->getFrame() : nullptr;
}

// Runs values through toNormalized and back for a negative, a zero and two positive skews. The end
// points must map to 0 and 1 whatever the skew.
TEST(HalyardVST3ParameterTest, PlainAndNormalizedMappingsInvertEachOther) {
    for (float skew : {-1.0f, 0.0f, 1.0f, 30.0f}) {
        ParameterProperty p;
        p.setMin(-20.0f);
        p.setMax(80.0f);
        p.setSkew(skew);
        auto* v = new HalyardVST3Parameter(&p, 0, false, 0, false);
        for (double plain : {-20.0, -19.5, 0.0, 12.25, 50.0, 79.0, 80.0}) {
            const double x = v->toNormalized(plain);
            EXPECT_GE(x, -1e-6) << skew;
            EXPECT_LE(x, 1.0 + 1e-6) << skew;
            // The tolerance is relative to the range: 1e-4 of 100 units, or 0.01.
            EXPECT_NEAR(v->toPlain(x), plain, 1e-4 * 100.0) << "skew " << skew << " plain " << plain;
        }
        EXPECT_NEAR(v->toPlain(0.0), -20.0, 1e-4);
        EXPECT_NEAR(v->toPlain(1.0), 80.0, 1e-4);
        if (skew == 0.0f) {
            // Skew 0 is the straight line: -20 + 0.25 * 100 = 5.
            EXPECT_NEAR(v->toPlain(0.25), 5.0, 1e-5);
        }
        // The property outlives the object within this pass, so the object leaves the listener
        // list before its reference is dropped; otherwise the property would keep a dangling
        // pointer.
        p.removeListener(v);
        v->releaseObject();
    }
}

TEST(HalyardVST3ParameterTest, FlagsOfOrdinaryBypassAndProgramChangeObjects) {
    ParameterProperty p;
    p.setName("Drive");
    p.setShortName("Drv");
    p.setHostFlag(true);
    p.setMax(4.0f);
    p.setDefault(1.0f);
    struct Case {
        bool program, bypass, host;
        int32_t flags;
        double defaultValue;
    };
    // In VST3 terms 1 is kCanAutomate, 0x10001 adds kIsBypass, and 0x8008 is kIsProgramChange with
    // kIsList. The host flag decides the automation bit of an ordinary parameter. Its default of
    // 1.0 in a range up to 4.0 gives 0.25, while bypass and program objects report 0 whatever the
    // property's default is.
    for (const Case& k : {Case{false, false, true, 1, 0.25}, Case{false, false, false, 0, 0.25},
                          Case{false, true, true, 0x10001, 0.0}, Case{true, false, true, 0x8008, 0.0}}) {
        p.setHostFlag(k.host);
        auto* v = new HalyardVST3Parameter(&p, 9, k.program, 1, k.bypass);
        EXPECT_EQ(v->getInfo().flags, k.flags);
        EXPECT_DOUBLE_EQ(v->getInfo().defaultNormalizedValue, k.defaultValue);
        EXPECT_EQ(narrow(v->getInfo().title), "Drive");
        EXPECT_EQ(narrow(v->getInfo().shortTitle), "Drv");
        p.removeListener(v);
        v->releaseObject();
    }
}

using ParameterViewTest = ComponentTest;

TEST_F(ParameterViewTest, TextEntryAnswersAClampedValueAndSetsNothing) {
    make();
    const ParamID range = idOf("Range");
    ParameterProperty* p = c->getPlugin()->getHostParameter(int32_t(range));
    ASSERT_EQ(std::string(p->getId()), "Range");
    const float before = p->getValue();
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Range runs from 0 to 10, so 12.5 is clamped to 10 and gives 1.0, 2.5 gives 0.25 with the
    // blanks and the unit ignored, and -3 is clamped to 0. Text without a number fails and leaves
    // the caller's -1.0 untouched.
    for (const Case& k : {Case{"12.5", true, 1.0}, Case{"  2.5 units", true, 0.25}, Case{"-3", true, 0.0},
                          Case{"abc", false, -1.0}, Case{"", false, -1.0}}) {
        std::u16string t = wide(k.text);
        ParamValue v = -1.0;
        EXPECT_EQ(c->getParamValueByString(range, t.data(), v), k.ok ? kResultOk : kResultFalse) << k.text;
        EXPECT_DOUBLE_EQ(v, k.value) << k.text;
        EXPECT_EQ(p->getValue(), before);
    }
    String128 text;
    ASSERT_EQ(c->getParamStringByValue(range, 0.25, text), kResultOk);
    // rfind at position 0 is a starts-with test, so further digits or a unit may follow.
    EXPECT_EQ(narrow(text).rfind("2.5", 0), 0u) << narrow(text);
}

TEST_F(ParameterViewTest, SetNormalizedWhileDraggedChangesNothing) {
    make();
    const ParamID level = idOf("Level");
    ParameterProperty* p = c->getPlugin()->getHostParameter(int32_t(level));
    const float before = p->getNormalizedValue();
    // The host's value for a dragged control: no change, still accepted.
    HalyardVST3Parameter probe(p, 99, false, 0, false);
    // The probe is a second object on the same property. While it is marked as edited,
    // setNormalized answers true but changes neither the property nor the probe's own value, so
    // the host cannot pull a control away from the user's hand.
    probe.setBeingEdited(true);
    EXPECT_TRUE(probe.setNormalized(0.9));
    EXPECT_EQ(p->getNormalizedValue(), before);
    EXPECT_EQ(probe.getNormalized(), double(before));
    probe.setBeingEdited(false);
    EXPECT_TRUE(probe.setNormalized(0.9));
    EXPECT_FLOAT_EQ(p->getNormalizedValue(), 0.9f);
    // The probe keeps the host's double exactly, while the property holds a float; hence the
    // looser comparison for the latter.
    EXPECT_DOUBLE_EQ(probe.getNormalized(), 0.9);
    // The component's own object followed the framework parameter.
    EXPECT_FLOAT_EQ(float(c->getParamNormalized(level)), 0.9f);
    // The probe lives on the stack and dies before the component's property does.
    p->removeListener(&probe);
}

struct HostWindow {
    HostWindow() : handle(qor_platform::createHostWindow(0, 0, 400, 300)) {}
    ~HostWindow() { DestroyWindow(handle); }
    HWND handle;
};

TEST_F(ParameterViewTest, ViewsHoldTheComponentAndPassKeysToTheFrame) {
    make();
    // The view name must match exactly, including case; null is refused too.
    EXPECT_EQ(c->createView(nullptr), nullptr);
    EXPECT_EQ(c->createView("Editor"), nullptr);
    const uint32 base = c->refCount();
    IPlugView* a = c->createView("editor");
    IPlugView* b = c->createView("editor");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(c->refCount(), base + 2);
    EXPECT_EQ(c->viewCount(), 2);
    ViewRect r;
    ASSERT_EQ(a->getSize(&r), kResultTrue);
    // The test editor asks for 320.75 by 240.5; fractions are cut off, not rounded, or the width
    // would be 321.
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);

    for (const char* type : {"HWND", "X11EmbedWindowID"}) EXPECT_EQ(a->isPlatformTypeSupported(type), kResultTrue);
    for (const char* type : {"NSView", "hwnd", "", "X11"}) EXPECT_EQ(a->isPlatformTypeSupported(type), kResultFalse);

    EXPECT_EQ(a->onKeyDown(u'a', 0, 0), kResultFalse);  // not attached
    HostWindow host;
    ASSERT_EQ(a->attached(host.handle, "HWND"), kResultOk);
    auto* frame = dynamic_cast<testfx::KeyFrame*>(openFrame(a));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(b->attached(host.handle, "HWND"), kResultFalse);  // the editor is already open
    EXPECT_EQ(openFrame(b), nullptr);
    // What the host sends, then what the frame should receive.
    struct Key {
        char16 key;
        int16 code;
        int16 modifiers;
        int32_t character;
        uint8_t modifierBits;
    };
    // With no character, codes 128 and 131 become the digits '0' and '3', counted from 128.
    // Command and control swap bits on the way: VST3 has command as 4 and control as 8, the frame
    // sees 8 and 4. Shift and alternate keep 1 and 2, so together they give 3. A character beyond
    // ASCII arrives as 0.
    for (const Key& k : {Key{0, 131, 0, '3', 0}, Key{0, 128, 0, '0', 0}, Key{u'x', 0, kCommandKey, 'x', 8},
                         Key{u'x', 0, kControlKey, 'x', 4}, Key{u'X', 0, kShiftKey | kAlternateKey, 'X', 3},
                         Key{u'\u00e9', 0, 0, 0, 0}}) {
        EXPECT_EQ(a->onKeyDown(k.key, k.code, k.modifiers), kResultTrue);
        EXPECT_EQ(frame->lastDown.character, k.character) << int(k.code);
        EXPECT_EQ(frame->lastDown.virt, uint8_t(k.code));
        EXPECT_EQ(frame->lastDown.modifier, k.modifierBits);
    }
    // The view returns the frame's own answer, yet the key must have reached it.
    EXPECT_EQ(a->onKeyUp(u'q', 0, 0), kResultFalse);  // the frame did not take it
    EXPECT_EQ(frame->lastUp.character, 'q');
    EXPECT_EQ(a->onWheel(2.0f), kResultTrue);
    EXPECT_EQ(a->removed(), kResultOk);
    EXPECT_EQ(a->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(a->onWheel(1.0f), kResultFalse);

    // An X11 parent: the editor opens on a headless child.
    ASSERT_EQ(b->attached(reinterpret_cast<void*>(uintptr_t(0x4200001)), "X11EmbedWindowID"), kResultOk);
    EXPECT_NE(openFrame(b), nullptr);
    EXPECT_EQ(b->onKeyDown(0, 131, 0), kResultTrue);
    EXPECT_EQ(b->removed(), kResultOk);

    a->release();
    b->release();
    // Each view gave back the one reference it took, so the component is where it began.
    EXPECT_EQ(c->refCount(), base);
    EXPECT_EQ(c->viewCount(), 0);
}

TEST_F(ParameterViewTest, TerminateClosesAnOpenEditor) {
    make();
    IPlugView* view = c->createView("editor");
    ASSERT_NE(view, nullptr);
    HostWindow host;
    ASSERT_EQ(view->attached(host.handle, "HWND"), kResultOk);
    // Fetched while the editor is open and not used after terminate().
    auto* editor = dynamic_cast<Velum::CVelumineEditor*>(c->getPlugin()->getEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(c->terminate(), kResultOk);
    // The host may still hold the view after terminate(): it no longer counts as a view of the
    // component and refuses keys, but it must remain a valid object until its own release.
    EXPECT_EQ(openFrame(view), nullptr);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(c->viewCount(), 0);
    view->release();
}

}  // namespace
}  // namespace vst3test
