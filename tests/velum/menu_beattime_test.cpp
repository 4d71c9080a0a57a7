// Beat-time edit: the note menu's groups, the chosen length and the focus it leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_fixtures.h"
#include "halyard/HalyardOS.h"
#include "halyard/ParameterProperty.h"
#include "velum/COptionMenu.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace {

using Velum::COptionMenu;
using Velum::CRect;
using Velum::Velum_BeatTimeEdit;

// Supplies a tempo the test can set, in place of one reported by a real host.
class TempoPlugin : public Halyard::HalyardOS {
public:
    TempoPlugin() : HalyardOS(nullptr) {}
    float getHostTempo() override { return tempo; }
    float tempo = 120.0f;
};

std::vector<std::string> titles(const COptionMenu* menu) {
    std::vector<std::string> out;
    for (auto* item : menu->getItems()) out.push_back(item->isSeparator() ? "-" : item->getTitle());
    return out;
}

// Member order matters: frame is built from the addresses of plugin and editor and from the host
// handle, so it is declared last. The destructor releases it first, while those three still exist.
struct TempoFrame {
    TempoFrame() : editor(&plugin), frame(new Velum::CFrame(CRect(0, 0, 200, 100), host.handle, &editor)) {
        editor.setEditorRect(CRect(0, 0, 200, 100));
        qor_platform::resetMenus();
    }
    ~TempoFrame() {
        velum_test::releaseFrame(frame);
        qor_platform::resetMenus();
    }
    TempoPlugin plugin;
    velum_test::HostWindow host;
    Velum::CVelumineEditor editor;
    Velum::CFrame* frame;
};

// The value starts at the minimum and is set last, when both limits are in place. A later change
// by the menu can therefore be told from the starting value.
Halyard::ParameterProperty& range(Halyard::ParameterProperty& p, float minimum, float maximum) {
    p.setDisplayType(1);
    p.setMin(minimum);
    p.setMax(maximum);
    p.setValue(minimum);
    return p;
}

// At 120 BPM a whole note lasts 2000 ms, so 1/1 just fits the inclusive maximum and 2/1 does not.
// In the dotted group 1/2D is 1500 and 1/1D would be 3000; among the triplets 1/1T is about 1333
// and 2/1T about 2667.
TEST(BeatTimeMenu, GroupsShortestFirstWithBothSeparators) {
    Halyard::ParameterProperty p;
    range(p, 1.0f, 2000.0f);
    Velum_BeatTimeEdit edit(CRect(0, 0, 40, 16), nullptr, 0, "", &p);
    edit.fillNoteMenu(120.0f);
    const std::vector<std::string> expected = {"1/256", "1/128", "1/64",  "1/32",   "1/16",   "1/8",    "1/4",
                                               "1/2",   "1/1",   "-",     "1/256D", "1/128D", "1/64D",  "1/32D",
                                               "1/16D", "1/8D",  "1/4D",  "1/2D",   "-",      "1/256T", "1/128T",
                                               "1/64T", "1/32T", "1/16T", "1/8T",   "1/4T",   "1/2T",   "1/1T"};
    EXPECT_EQ(titles(edit.getNoteMenu()), expected);
    // Tags run upwards as notes get shorter, from 3 for 1/1 to 11 for 1/256, with 100 added for
    // dotted and 200 for triplet. Entry positions count separators, so position 10 is the first
    // dotted note.
    EXPECT_EQ(edit.getNoteMenu()->getEntry(0)->getTag(), 11);
    EXPECT_EQ(edit.getNoteMenu()->getEntry(10)->getTag(), 111);
    EXPECT_EQ(edit.getNoteMenu()->getEntry(27)->getTag(), 203);

    // Empty groups keep their separators; without an editor the tempo is -1.
    range(p, 2500.0f, 2800.0f);
    edit.fillNoteMenu(120.0f);
    EXPECT_EQ(titles(edit.getNoteMenu()), (std::vector<std::string>{"-", "-", "2/1T"}));
    range(p, 1.0f, 100000.0f);
    edit.fillNoteMenu(-1.0f);
    EXPECT_EQ(titles(edit.getNoteMenu()), (std::vector<std::string>{"-", "-"}));
}

TEST(BeatTimeMenu, LengthsOfTags) {
    struct Case {
        float tempo;
        int32_t tag;
        float ms;
    };
    // Tag 205 at 90 BPM: a quarter is 60000 / 90 = 666.67 ms and its triplet two thirds of that,
    // 444.44. A tempo of 0 gives 0 instead of a division by zero, and the out-of-range tag 300
    // gives 1.
    const Case cases[] = {{120, 3, 2000.0f},  {120, 103, 3000.0f}, {120, 203, 1333.3334f}, {90, 205, 444.44446f},
                          {120, 11, 7.8125f}, {0, 5, 0.0f},        {120, 300, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(Velum_BeatTimeEdit::lengthForTag(c.tempo, c.tag), c.ms, 1e-3) << c.tag;
}

TEST(BeatTimeMenu, RightClickChoosesALengthAndLeavesNoFocus) {
    TempoFrame t;
    t.plugin.tempo = 90.0f;
    Halyard::ParameterProperty p;
    range(p, 1.0f, 5000.0f);
    auto* edit = new Velum_BeatTimeEdit(CRect(10, 10, 50, 26), nullptr, 0, "", &p);
    t.frame->addView(edit);
    // The menu is filled at the tempo the plugin reports, so the position looked up here still
    // names the same note when the click opens the menu.
    edit->fillNoteMenu(90.0f);
    const auto shown = titles(edit->getNoteMenu());
    const auto quarterTriplet = std::find(shown.begin(), shown.end(), "1/4T") - shown.begin();
    // find yields the end when the title is missing, which makes the position equal to the size.
    // The check stops the test before it scripts a choice that does not exist.
    ASSERT_LT(size_t(quarterTriplet), shown.size());

    Velum::CPoint where(20, 20);
    qor_platform::scriptMenuChoice(UINT(quarterTriplet));
    EXPECT_EQ(edit->onMouseDown(where, Velum::kRButton), Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_NEAR(p.getValue(), 444.444f, 1e-2);
    EXPECT_EQ(t.frame->getFocusView(), nullptr) << "the menu is not left as focus view";

    // A dismissed menu reports the click as not handled and leaves the length from the earlier
    // choice in place.
    qor_platform::scriptMenuDismiss();
    EXPECT_EQ(edit->onMouseDown(where, Velum::kRButton), Velum::kMouseEventNotHandled);
    EXPECT_NEAR(p.getValue(), 444.444f, 1e-2);

    // The list of tracked menus grows through the test, so the count before the click is what
    // shows that no further menu was opened.
    const size_t tracked = qor_platform::trackedMenus().size();
    EXPECT_EQ(edit->onMouseDown(where, Velum::kRButton | Velum::kShift), Velum::kMouseEventNotHandled);
    EXPECT_EQ(qor_platform::trackedMenus().size(), tracked) << "shift + right is no menu click";

    // A focus change after the edit and its menu are gone touches neither.
    qor_platform::scriptMenuChoice(0);
    edit->onMouseDown(where, Velum::kRButton);
    t.frame->removeView(edit, true);
    auto* other = new Velum::CTextEdit(CRect(60, 10, 90, 26), nullptr, 0);
    t.frame->addView(other);
    t.frame->setFocusView(other);
    t.frame->setFocusView(nullptr);
}

}  // namespace
