// The envelope page of the Prismatic editor: a tab bar over four pages, one per
// envelope, each with the envelope's curve editor, its control strip and its
// curve links. The selected envelope lives in the effect, so the page comes back
// as it was when the editor reopens.
#pragma once
#include <cstdint>

#include "insertfx/EditorDrawing.h"
#include "velum/CViewContainer.h"

namespace Prismatic {

class CFXPrismatic1;
class CEnvelopeDisplay;

class CEnvelopeDisplayContainer : public Velum::CViewContainer {
public:
    static constexpr int32_t kEnvelopes = 4;

    explicit CEnvelopeDisplayContainer(const Velum::CRect& size);

    CEnvelopeDisplay* getDisplay(int32_t envelope) const {
        return envelope >= 0 && envelope < kEnvelopes ? m_displays[envelope] : nullptr;
    }
    void setDisplay(int32_t envelope, CEnvelopeDisplay* display) {
        if (envelope >= 0 && envelope < kEnvelopes) m_displays[envelope] = display;
    }
    // GUI thread, from the editor's idle: the play positions of the displays that show.
    void updatePlayPositions();

private:
    CEnvelopeDisplay* m_displays[kEnvelopes] = {};
};

// Tabs "Envelope 1" .. "Envelope 4"; a click selects the envelope in the effect
// and shows its page only.
class CEnvelopesTopMenu : public Velum::CView {
public:
    static constexpr int32_t kTabs = 4;

    struct Tab {
        int32_t index = 0;
        Velum::CRect rect;
        const char* text = "";
    };

    CEnvelopesTopMenu(const Velum::CRect& size, CFXPrismatic1* effect);

    void setPage(int32_t envelope, Velum::CView* page);
    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawTabs(Context* context);
    // Its own visibility, then only the selected envelope's page shown.
    void setVisible(bool visible) override;
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseUp(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    Velum::CView* newCopy() const override { return new CEnvelopesTopMenu(*this); }
    const char* getClassName() const override { return "CEnvelopesTopMenu"; }

    const Tab& getTab(int32_t j) const { return m_tabs[j]; }
    int32_t getHoverTab() const { return m_hoverTab; }
    int32_t getPressedTab() const { return m_pressedTab; }

private:
    int32_t tabAt(const Velum::CPoint& where) const;
    void showSelectedPage();

    CFXPrismatic1* m_effect;
    Tab m_tabs[kTabs];
    int32_t m_hoverTab = 0;
    int32_t m_pressedTab = 0;
    Velum::CView* m_pages[kTabs] = {};
};

// The whole page at 140, 66, 560, 295 of the editor, transparent; the editor adds it.
CEnvelopeDisplayContainer* buildEnvelopePage(CFXPrismatic1* effect);

template <class Context>
void CEnvelopesTopMenu::drawTabs(Context* context) {
    for (const Tab& t : m_tabs)
        Velum::drawTabButton(context, t.rect, t.text, t.index == m_pressedTab, t.index == m_hoverTab, 1);
    context->drawLine(size_.left, size_.bottom, size_.right, size_.bottom);
}

}  // namespace Prismatic
