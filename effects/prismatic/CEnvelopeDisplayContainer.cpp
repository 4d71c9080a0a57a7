/*
 * Builds the envelope page and switches between its four envelopes with a row of tabs. Each
 * envelope has its own sub-page holding a curve display, a control strip and a row of link
 * buttons, and the sub-pages share one area with just the selected one visible. The selection is
 * stored in the effect, so a tab press writes it there and a rebuilt page opens on the same
 * envelope. The tab bar keeps plain pointers to the sub-pages, which therefore have to outlive its
 * use of them.
 */
#include "effects/prismatic/CEnvelopeDisplayContainer.h"

#include <cstdio>
#include <cstring>

#include "effects/prismatic/CEnvelopeBottomMenu.h"
#include "effects/prismatic/CEnvelopeDisplay.h"
#include "effects/prismatic/CEnvelopeFFTLinkView.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CPoint;
using Velum::CRect;

namespace {

constexpr const char* kTabTexts[CEnvelopesTopMenu::kTabs] = {"Envelope 1", "Envelope 2", "Envelope 3", "Envelope 4"};

bool contains(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

CEnvelopeDisplayContainer::CEnvelopeDisplayContainer(const CRect& size) : CViewContainer(size, nullptr, nullptr) {
    setTransparency(true);
}

void CEnvelopeDisplayContainer::updatePlayPositions() {
    // Slots that were never set are skipped, and a hidden display returns early by itself.
    for (CEnvelopeDisplay* d : m_displays)
        if (d) d->updatePlayPosition();
}

// Tab bar.

CEnvelopesTopMenu::CEnvelopesTopMenu(const CRect& size, CFXPrismatic1* effect) : CView(size), m_effect(effect) {
    // The 12 pixels are the three gaps of 4 between four tabs. A width of 420 gives (420 - 12) / 4
    // = 102, so the tabs start at 0, 106, 212 and 318 before they are moved to pixel centres.
    const double w = double(int32_t(size.getWidth() - 12.0) / kTabs);
    for (int32_t j = 0; j < kTabs; ++j) {
        const double left = size.left + (w + 4.0) * j;
        m_tabs[j].index = j;
        m_tabs[j].rect = Velum::onPixelCentres(CRect(left, size.top + 2.0, left + w, size.top + 17.0));
        m_tabs[j].text = kTabTexts[j];
    }
}

void CEnvelopesTopMenu::setPage(int32_t envelope, Velum::CView* page) {
    // An index out of range is ignored, and a slot left null is skipped when pages are switched.
    if (envelope >= 0 && envelope < kTabs) m_pages[envelope] = page;
}

bool CEnvelopesTopMenu::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CEnvelopesTopMenu") == 0 || std::strcmp(className, "CView") == 0);
}

int32_t CEnvelopesTopMenu::tabAt(const CPoint& where) const {
    for (const Tab& t : m_tabs)
        if (contains(t.rect, where)) return t.index;
    return -1;
}

void CEnvelopesTopMenu::showSelectedPage() {
    // Without an effect, the first envelope counts as selected.
    const int32_t selected = m_effect ? m_effect->getSelectedEnvelope() : 0;
    for (int32_t k = 0; k < kTabs; ++k)
        if (m_pages[k]) m_pages[k]->setVisible(k == selected);
}

void CEnvelopesTopMenu::draw(Velum::CDrawContext* context) {
    if (context) drawTabs(context);
    setDirty(false);
}

void CEnvelopesTopMenu::setVisible(bool visible) {
    CView::setVisible(visible);
    // The sub-pages aren't children of the tab bar, so their visibility is set again from the
    // effect's selection.
    showSelectedPage();
    setDirty(true);
}

Velum::CMouseEventResult CEnvelopesTopMenu::onMouseDown(CPoint& where, const Velum::CMouseButtons&) {
    // A press between the tabs gives -1 and leaves the selection and the pages as they are.
    m_pressedTab = tabAt(where);
    if (m_pressedTab >= 0) {
        if (m_effect) m_effect->setSelectedEnvelope(m_pressedTab);
        // Uses the pressed tab rather than asking the effect, so switching also works without one.
        for (int32_t k = 0; k < kTabs; ++k)
            if (m_pages[k]) m_pages[k]->setVisible(k == m_pressedTab);
    }
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopesTopMenu::onMouseUp(CPoint&, const Velum::CMouseButtons&) {
    if (frame_) frame_->setCursor(Velum::kCursorDefault);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopesTopMenu::onMouseMoved(CPoint& where, const Velum::CMouseButtons&) {
    const int32_t hover = tabAt(where);
    // Redraws only when the mouse crosses into another tab or a gap, not on each move.
    if (hover != m_hoverTab) {
        m_hoverTab = hover;
        setDirty(true);
    }
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopesTopMenu::onMouseExited(CPoint&, const Velum::CMouseButtons&) {
    m_hoverTab = -1;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

// The page.

CEnvelopeDisplayContainer* buildEnvelopePage(CFXPrismatic1* effect) {
    auto* container = new CEnvelopeDisplayContainer(CRect(140, 66, 560, 295));
    auto* tabs = new CEnvelopesTopMenu(CRect(0, 0, 420, 20), effect);
    for (int32_t e = 0; e < CEnvelopeDisplayContainer::kEnvelopes; ++e) {
        auto* page = new Velum::CViewContainer(CRect(0, 21, 420, 229), nullptr, nullptr);
        page->setTransparency(true);
        container->addView(page);
        auto* display = new CEnvelopeDisplay(CRect(0, 0, 420, 148), effect, e);
        page->addView(display);
        // The link strip added below covers this strip's upper left, x 10 to 200 and y 153 to 169.
        // The controls stay clear of it: the buttons start at x = 245 and the dials at y = 185.
        // Check both when moving either one.
        page->addView(new CEnvelopeBottomMenu(CRect(0, 153, 420, 208), effect, e));
        EnvelopeModulator* modulator = effect ? effect->getEnvelopeModulator(e) : nullptr;
        const CRect strip(10, 153, 200, 169);
        auto* links = new CEnvelopeFFTLinkView(strip, e, modulator ? modulator->links : nullptr);
        const double q = strip.getWidth() * 0.25;
        for (int32_t j = 0; j < CEnvelopeFFTLinkView::kButtons; ++j) {
            char text[CEnvelopeFFTLinkView::kTextSize];
            std::snprintf(text, sizeof(text), "FFT %i", j + 1);
            // Button boxes are in the page's coordinates, like the strip itself. A quarter of 190
            // is 47.5, so button 1 runs from 57.5 to 103, with 2 pixels left free before the next.
            const double left = strip.left + j * q;
            links->setButton(j, CRect(left, strip.top, left + q - 2.0, strip.bottom), text);
        }
        page->addView(links);
        tabs->setPage(e, page);
        container->setDisplay(e, display);
    }
    // Added after the sub-pages so that child j of the container is the sub-page of envelope j;
    // the loop below relies on that order.
    container->addView(tabs);
    const int32_t selected = effect ? effect->getSelectedEnvelope() : 0;
    for (int32_t j = 0; j < CEnvelopeDisplayContainer::kEnvelopes; ++j)
        if (Velum::CView* page = container->getView(j)) page->setVisible(j == selected);
    tabs->setDirty(true);
    return container;
}

}  // namespace Prismatic
