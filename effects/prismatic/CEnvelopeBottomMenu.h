// Control strip under a Prismatic envelope's curve editor: seven ring dials for
// the modulation amounts, the Enable switch, the Speed note menu and the Offset
// bar, all drawn by the strip itself. Dials drag vertically and Offset
// sideways, 300 pixels covering the whole range; a middle click or a
// shift-click resets a control as one edit gesture.
#pragma once
#include <cstdint>

#include "insertfx/EditorDrawing.h"
#include "velum/CView.h"

namespace Halyard {
class ParameterProperty;
}

namespace Prismatic {

class CFXPrismatic1;

struct EnvelopeBottomEntry {
    enum Kind : int32_t { kEnableKind = 7, kSpeedKind = 8, kOffsetKind = 9 };
    int32_t dragAxis = 0;  // 1: the value follows the mouse sideways; 0: upwards
    int32_t kind = 0;      // 0..6 modulation amounts, then the kinds above
    Velum::CRect label;    // kinds 0..6 only
    Velum::CRect value;
    Velum::CRect control;  // the dial or button, also the hit area
    const char* text = "";
    Halyard::ParameterProperty* parameter = nullptr;
};

class CEnvelopeBottomMenu : public Velum::CView {
public:
    static constexpr int32_t kEntries = 10;
    static constexpr float kDragRange = 300.0f;  // pixels from 0 to 1

    CEnvelopeBottomMenu(const Velum::CRect& size, CFXPrismatic1* effect, int32_t envelope);
    // Member-wise, without the other's drag and hover state.
    CEnvelopeBottomMenu(const CEnvelopeBottomMenu& other);

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawEntries(Context* context);
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override { return new CEnvelopeBottomMenu(*this); }
    const char* getClassName() const override { return "CEnvelopeBottomMenu"; }

    const EnvelopeBottomEntry& getEntry(int32_t i) const { return m_entries[i]; }
    int32_t getEnvelopeIndex() const { return m_envelope; }
    const EnvelopeBottomEntry* getDragged() const { return m_dragged; }
    const EnvelopeBottomEntry* getHovered() const { return m_hovered; }
    bool isSpeedMenuOpen() const { return m_speedMenuOpen; }

private:
    EnvelopeBottomEntry* entryAt(const Velum::CPoint& where);
    void popupSpeedMenu(EnvelopeBottomEntry& entry);
    // The read-out line: the entry's parameter text, or an empty line.
    void showReadout(const EnvelopeBottomEntry* entry);
    // "Enabled", the note name or the formatted value.
    static void valueText(const EnvelopeBottomEntry& entry, char* text, int32_t size);

    EnvelopeBottomEntry m_entries[kEntries];
    int32_t m_envelope;
    EnvelopeBottomEntry* m_dragged = nullptr;
    EnvelopeBottomEntry* m_hovered = nullptr;
    float m_dragStart = 0.0f;
    float m_dragStartValue = 0.0f;
    Velum::CPoint m_lastMouse;
    bool m_speedMenuOpen = false;
};

}  // namespace Prismatic
