// The Glaciate editor in the shell a plug-in object makes: the record-time page on
// the system page, the tab strip's read-outs in the shell's label, open and close.
#include <gtest/gtest.h>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/CFXGlaciateEditor.h"
#include "effects/glaciate/CMainDisplay.h"
#include "halyard/IdleList.h"
#include "insertfx/CSysPage.h"
#include "tests/insertfx/shell_fixture.h"
#include "velum/CParamDisplay.h"
#include "velum/CTimerObject.h"

namespace {

using Glaciate::CFXGlaciate;
using Glaciate::CFXGlaciateEditor;
using Glaciate::CGlaciatebufferSize_Syspage;
using Velum::CPoint;
using shell_test::pictures;

// The editor in the shell a plug-in object makes, with the module's own hooks.
class GlaciateShellTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto add = [&](const char* name, int w, int h) { pictures()[name] = shell_test::pngBytes(home_.root() / name, w, h); };
        add("StopButton.png", 110, 220);
        add("SegmentFont.png", 140, 24);
        add("DialFilmstrip.png", 40, 40 * 128);
        add("ButtonReset.png", 110, 147);
        setBackgroundWidth(700);
        ASSERT_STREQ(getPluginName(), "QOR Glaciate");
    }
    void TearDown() override {
        Halyard::IdleList::stopAndClear();
        Velum::clearTimerClients(true);
        ShellTest::TearDown();
    }
};

TEST_F(GlaciateShellTest, OpenShellHoldsTheEditorAndItsRecordTimePageAndShowsItsReadouts) {
    CKeystone_HalyardPlugin plugin(&callback_);
    auto* shell = dynamic_cast<CFXEditorWrapper*>(plugin.getEditor());
    ASSERT_NE(shell, nullptr);
    auto* fx = static_cast<CFXGlaciate*>(plugin.getEffect());
    CFXGlaciateEditor* editor = fx->editor();
    ASSERT_NE(editor, nullptr) << "the shell asks for the editor when the plug-in object is made";
    EXPECT_EQ(shell->getEffectEditor(), editor);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(shell->open(host_));
        EXPECT_TRUE(editor->isOpened());
        CGlaciatebufferSize_Syspage* page = editor->getRecordTimePage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(shell->getSysPage()->isChild(page)) << "round " << round;
        fx->setRecordSize(4);
        EXPECT_STREQ(page->getCurrentText(), "2 Min.");
        fx->setRecordSize(3);

        Glaciate::CDisplayTopMenu* menu = editor->getMainDisplay()->getTopMenu();
        CPoint p = menu->getTabRect(5).getCenter();
        menu->onMouseMoved(p, 0);
        EXPECT_STREQ(shell->getReadoutLabel()->getText(), "Misc Envelope 3");
        CPoint away(0, 0);
        menu->onMouseExited(away, 0);
        shell->close();
        EXPECT_FALSE(editor->isOpened());
    }
}

}  // namespace
