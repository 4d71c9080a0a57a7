/*
 * Adds a right-click menu of note lengths to a text edit and writes the chosen length to the
 * parameter in milliseconds. An entry carries just a tag, made of a note code plus an offset for
 * dotted or triplet; lengthForTag turns it back into a time, both when the menu is filled and
 * after a choice. The edit owns the menu but keeps it outside the view tree, so it lends it the
 * frame and detaches it by hand.
 */
#include "velum/Velum_BeatTimeEdit.h"

#include <string>

#include "dsp/NoteValues.h"
#include "halyard/ParameterProperty.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Velum {

namespace {

constexpr int32_t kShortestCode = 11;
constexpr int32_t kLongestCode = 1;

}  // namespace

Velum_BeatTimeEdit::Velum_BeatTimeEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text,
                                       ParameterProperty* parameter)
    : Velum_TextEdit(size, tag, text, nullptr, 0, parameter),
      noteMenu_(new COptionMenu(size, nullptr, 0, nullptr, nullptr, 0)) {
    // The base constructor above is not given the listener, so it is stored here.
    listener_ = listener;
}

Velum_BeatTimeEdit::~Velum_BeatTimeEdit() {
    if (frame_) frame_->onViewRemoved(noteMenu_);
    noteMenu_->forget();
}

bool Velum_BeatTimeEdit::removed(CView* parent) {
    // The menu takes the frame for its pop-ups without being in the tree: the frame
    // forgets it with the edit.
    if (frame_) frame_->onViewRemoved(noteMenu_);
    noteMenu_->setFrame(nullptr);
    return Velum_TextEdit::removed(parent);
}

// Tags 0 to 99 are straight, 100 to 199 dotted and 200 to 299 triplets. If code 3 lasts 500 ms,
// tag 103 gives 750 and tag 203 about 333.3.
float Velum_BeatTimeEdit::lengthForTag(float tempo, int32_t tag) {
    if (tag >= 0 && tag < kDottedTag) return noteLengthToMs(tempo, tag);
    if (tag >= kDottedTag && tag < kTripletTag) return noteLengthToMs(tempo, tag - kDottedTag) * 1.5f;
    if (tag >= kTripletTag && tag < 300) return noteLengthToMs(tempo, tag - kTripletTag) * 2.0f / 3.0f;
    return 1.0f;
}

void Velum_BeatTimeEdit::fillNoteMenu(float tempo) {
    noteMenu_->removeAllEntries();
    const float minimum = parameter_ ? parameter_->getMin() : 0.0f;
    const float maximum = parameter_ ? parameter_->getMax() : 0.0f;
    struct Group {
        int32_t tagBase;
        const char* suffix;
    };
    const Group groups[] = {{0, ""}, {kDottedTag, "D"}, {kTripletTag, "T"}};
    for (size_t g = 0; g < 3; ++g) {
        if (g > 0) noteMenu_->addSeparator();
        // Walks the codes from 11 down to 1 in each group, so the menu holds at most 33 lengths
        // besides its two separators.
        for (int32_t code = kShortestCode; code >= kLongestCode; --code) {
            const int32_t tag = groups[g].tagBase + code;
            const float t = lengthForTag(tempo, tag);
            // Both limits are inclusive. Without a parameter they are both 0, so only a length of
            // 0 would pass.
            if (!(minimum <= t && t <= maximum)) continue;
            const std::string title = std::string(noteLengthName(code)) + groups[g].suffix;
            CMenuItem* item = noteMenu_->addEntry(title.c_str());
            item->setTag(tag);
        }
    }
}

bool Velum_BeatTimeEdit::showNoteMenu() {
    noteMenu_->setFrame(frame_);
    const bool chosen = noteMenu_->popup();
    // The pop-up's edit gesture made the menu the focus view; it is not in the tree.
    if (frame_ && frame_->getFocusView() == noteMenu_) frame_->setFocusView(nullptr);
    return chosen;
}

CMouseEventResult Velum_BeatTimeEdit::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    // An exact comparison: a right click with a modifier held goes to the text edit instead.
    if (buttons != kRButton) return Velum_TextEdit::onMouseDown(where, buttons);
    const float tempo = frame_ ? frame_->getTempo() : -1.0f;
    fillNoteMenu(tempo);
    if (!showNoteMenu()) return kMouseEventNotHandled;
    CMenuItem* item = noteMenu_->getCurrent();
    // Uses the tempo the menu was filled with, so the value set is the one that was checked
    // against the range. With no current item, tag -1 yields 1 ms.
    const float t = lengthForTag(tempo, item ? item->getTag() : -1);
    if (parameter_) parameter_->setValue(t);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace Velum
