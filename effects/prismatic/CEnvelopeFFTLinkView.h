// A strip of four buttons that choose which of the four EQ curves a modulator
// (an envelope or an LFO) moves; a click toggles the modulator's link in place.
#pragma once
#include <cstdint>

#include "CORE/CoreThreads.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CView.h"

namespace Prismatic {

class CEnvelopeFFTLinkView : public Velum::CView {
public:
    static constexpr int32_t kButtons = 4;
    static constexpr int32_t kTextSize = 16;

    // links: the modulator's four flags, borrowed.
    CEnvelopeFFTLinkView(const Velum::CRect& size, int32_t id, Relaxed<bool>* links);

    // The creator places the buttons, in the parent's coordinates like the view.
    void setButton(int32_t index, const Velum::CRect& rect, const char* text);
    const Velum::CRect& getButtonRect(int32_t index) const { return m_buttons[index].rect; }
    const char* getButtonText(int32_t index) const { return m_buttons[index].text; }
    int32_t getId() const { return m_id; }

    void draw(Velum::CDrawContext* context) override;
    template <class Context>
    void drawButtons(Context* context);
    Velum::CMouseEventResult onMouseDown(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseMoved(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    Velum::CMouseEventResult onMouseExited(Velum::CPoint& where, const Velum::CMouseButtons& buttons) override;
    // Any message redraws the strip while it shows; answers 0.
    int32_t notify(Velum::IMessageResponder* sender, const char* message) override;

private:
    struct Button {
        Velum::CRect rect;
        char text[kTextSize] = {};
    };
    bool inside(int32_t index, const Velum::CPoint& p) const;

    int32_t m_id;
    Relaxed<bool>* m_links;
    Button m_buttons[kButtons];
    Velum::CPoint m_mouse{-1, -1};
};

using CLFOFFTLinkView = CEnvelopeFFTLinkView;

template <class Context>
void CEnvelopeFFTLinkView::drawButtons(Context* context) {
    for (int32_t j = 0; j < kButtons; ++j)
        Velum::drawTabButton(context, m_buttons[j].rect, m_buttons[j].text, m_links && bool(m_links[j]),
                             inside(j, m_mouse), 1);
}

}  // namespace Prismatic
