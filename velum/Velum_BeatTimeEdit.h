// A millisecond value edit whose right click offers note lengths at the host tempo.
#pragma once
#include <cstdint>

#include "velum/CTextEdit.h"

namespace Velum {

class COptionMenu;

class Velum_BeatTimeEdit : public Velum_TextEdit {
public:
    static constexpr int32_t kDottedTag = 100;
    static constexpr int32_t kTripletTag = 200;

    Velum_BeatTimeEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text,
                       ParameterProperty* parameter);
    ~Velum_BeatTimeEdit() override;
    Velum_BeatTimeEdit(const Velum_BeatTimeEdit&) = delete;
    Velum_BeatTimeEdit& operator=(const Velum_BeatTimeEdit&) = delete;

    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    bool removed(CView* parent) override;
    const char* getClassName() const override { return "Velum_BeatTimeEdit"; }

    COptionMenu* getNoteMenu() const { return noteMenu_; }
    // Fills the note menu for the tempo and the parameter's plain range.
    void fillNoteMenu(float tempo);
    // The length in milliseconds an entry's tag stands for; 1 for a tag of no length.
    static float lengthForTag(float tempo, int32_t tag);

protected:
    // Pops the note menu up over the edit; true when an entry was chosen.
    bool showNoteMenu();

private:
    COptionMenu* noteMenu_;
};

}  // namespace Velum
