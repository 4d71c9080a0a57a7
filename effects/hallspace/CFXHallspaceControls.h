// The editor's own widgets: the big Mix dial with its Send Mode notice, the
// pre-delay text whose right click offers note lengths, and the Mix value text
// drawn dimmed while disabled.
#pragma once
#include <cstdint>

#include "velum/CTextEdit.h"
#include "velum/Velum_AnimKnob.h"
#include "velum/Velum_BeatTimeEdit.h"

namespace Hallspace {

class CFXHallspace_BigDial : public Velum::Velum_AnimKnob {
public:
    CFXHallspace_BigDial(const Velum_AnimKnob::CInfo& info, Halyard::ParameterProperty* sendMode);
    ~CFXHallspace_BigDial() override;
    void draw(Velum::CDrawContext* context) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getClassName() const override { return "CFXHallspace_BigDial"; }

    bool showsNotice() const { return m_sendModeOn; }
    const Velum::CRect& getNoticeRect() const { return m_notice; }
    float getLineSpacing() const { return m_lineSpacing; }

private:
    Halyard::ParameterProperty* m_sendMode;
    bool m_sendModeOn = false;
    Velum::CRect m_notice;
    float m_lineSpacing = 0.0f;
};

// Right click offers 1/32 .. 1/4 and their triplets at the host tempo within
// the range parameter's bounds. In sync mode the chosen length is written as
// the synced pre-delay's index: 1/32 .. 1/4 as 0 .. 3, triplets 4 .. 7.
class CFXHallspace_BeatTimeEdit : public Velum::Velum_BeatTimeEdit {
public:
    CFXHallspace_BeatTimeEdit(const Velum::CRect& size, Velum::CControlListener* listener, int32_t tag,
                              const char* text, Halyard::ParameterProperty* parameter);
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    const char* getClassName() const override { return "CFXHallspace_BeatTimeEdit"; }

    void setRangeParameter(Halyard::ParameterProperty* range) { m_range = range; }
    void setSync(bool on) { m_sync = on; }
    bool isSync() const { return m_sync; }
    // The offer at a tempo, as right click makes it.
    void fillHallspaceMenu(float tempo);
    // The value an entry's tag writes.
    float valueForTag(float tempo, int32_t tag) const;

private:
    Halyard::ParameterProperty* m_range = nullptr;
    bool m_sync = false;
};

class CHallspaceTextEdit : public Velum::Velum_TextEdit {
public:
    using Velum_TextEdit::Velum_TextEdit;
    void draw(Velum::CDrawContext* context) override;
    const char* getClassName() const override { return "CHallspaceTextEdit"; }
};

}  // namespace Hallspace
