/*
 * Lays out ten controls bound to one envelope's parameters and turns mouse gestures on them into
 * parameter edits. The constructor fills a table of entries, and hit testing, dragging and the
 * read-out then work from pointers into that table. A press either completes its edit at once
 * (reset, Enable, Speed) or starts a drag that moves continue and the release ends. Each edit is
 * bracketed by the frame's beginEdit and endEdit, so a path that opens a gesture must also reach
 * its end.
 */
#include "effects/prismatic/CEnvelopeBottomMenu.h"

#include "effects/prismatic/CEnvelopeBottomMenu.inl"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "dsp/NoteValues.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "velum/CControl.h"
#include "velum/CFrame.h"
#include "velum/COptionMenu.h"

namespace Prismatic {

using Velum::CPoint;
using Velum::CRect;

namespace {

constexpr const char* kAmountLabels[kTargetCount] = {"LFP", "HPF", "Sweep", "Mph.X", "Mph.Y", "M.Rot.", "M.Spd."};

CRect box(double left, double top, double width, double height) { return CRect(left, top, left + width, top + height); }

// Right and bottom edges are excluded, so boxes that touch would not both claim a point.
bool contains(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CEnvelopeBottomMenu::CEnvelopeBottomMenu(const CRect& size, CFXPrismatic1* effect, int32_t envelope)
    : CView(size), m_envelope(envelope) {
    const double L = size.left, T = size.top, R = size.right;
    // Whole pixels between the strip's top and its lowest 30 pixels, where the dials sit. A strip
    // 55 high gives E = 25, which puts the rings 32 pixels below the top.
    const double E = double(int32_t(size.bottom - 30.0 - T));
    // The envelope range is checked before a row is computed. Without an effect or with a bad
    // index, the entries keep a null parameter, and a press on them edits nothing.
    auto parameter = [&](int32_t offset) {
        return effect && envelope >= 0 && envelope < kEnvelopeCount
                   ? effect->getParameter(envelopeRow(envelope, offset))
                   : nullptr;
    };
    // Column, label and parameter offset share the index j, so the label table must keep the
    // parameters' order. Columns are 60 pixels apart: with L = 0, the ring of column 2 starts at x
    // = 129.
    for (int32_t j = 0; j < kTargetCount; ++j) {
        EnvelopeBottomEntry& e = m_entries[j];
        e.kind = j;
        e.label = box(L + 29 + 60 * j, T + E + 6, 31, 8);
        e.value = box(L + 29 + 60 * j, T + E + 15, 31, 8);
        e.control = box(L + 9 + 60 * j, T + E + 7, 13, 13);
        e.text = kAmountLabels[j];
        e.parameter = parameter(j);
    }
    struct Button {
        int32_t kind;
        const char* text;
        int32_t offset;
        double right;  // distance of the slot's left from the strip's right
        int32_t axis;
    };
    const Button buttons[] = {{EnvelopeBottomEntry::kEnableKind, "Enable", kEnvEnableOffset, 60, 0},
                              {EnvelopeBottomEntry::kSpeedKind, "Speed", kEnvSpeedOffset, 120, 0},
                              {EnvelopeBottomEntry::kOffsetKind, "Offset", kEnvOffsetOffset, 180, 1}};
    for (const Button& b : buttons) {
        // The kind doubles as the table index: 7, 8 and 9 follow directly after the amounts. With
        // R = 420, Enable starts at 365, Speed at 305 and Offset at 245.
        EnvelopeBottomEntry& e = m_entries[b.kind];
        e.kind = b.kind;
        e.control = box(R - b.right + 5, T + 2, 52, 13);
        e.text = b.text;
        e.parameter = parameter(b.offset);
        e.dragAxis = b.axis;
    }
}

CEnvelopeBottomMenu::CEnvelopeBottomMenu(const CEnvelopeBottomMenu& other)
    : CView(other), m_envelope(other.m_envelope) {
    // The entries are copied with their parameter pointers, so both strips edit the same
    // parameters. m_dragged and m_hovered stay null because they would point into the other
    // strip's table.
    std::copy(std::begin(other.m_entries), std::end(other.m_entries), std::begin(m_entries));
}

bool CEnvelopeBottomMenu::isTypeOf(const char* className) const {
    return className && (std::strcmp(className, "CEnvelopeBottomMenu") == 0 || std::strcmp(className, "CView") == 0);
}

EnvelopeBottomEntry* CEnvelopeBottomMenu::entryAt(const CPoint& where) {
    for (EnvelopeBottomEntry& e : m_entries)
        if (contains(e.control, where)) return &e;
    return nullptr;
}

// A null entry, or one without a parameter, still sends the empty text, which clears what the line
// showed before.
void CEnvelopeBottomMenu::showReadout(const EnvelopeBottomEntry* entry) {
    if (!frame_) return;
    char text[Halyard::kDisplayTextSize] = {};
    if (entry && entry->parameter) Velum::formatReadoutText(entry->parameter, text, int32_t(sizeof(text)));
    frame_->setReadoutText(text);
}

// Drawing.

void CEnvelopeBottomMenu::draw(Velum::CDrawContext* context) {
    if (context) drawEntries(context);
    setDirty(false);
}

template void CEnvelopeBottomMenu::drawEntries<Velum::CDrawContext>(Velum::CDrawContext*);

// Mouse.

Velum::CMouseEventResult CEnvelopeBottomMenu::onMouseDown(CPoint& where, const Velum::CMouseButtons& buttons) {
    EnvelopeBottomEntry* r = entryAt(where);
    Halyard::ParameterProperty* p = r ? r->parameter : nullptr;
    // Tested before the plain left click, so a shift-click resets and never starts a drag. The
    // return value asks for no further events because the gesture is already closed here.
    if ((buttons & Velum::kMButton) || ((buttons & Velum::kLButton) && (buttons & Velum::kShift))) {
        if (p) {
            if (frame_) frame_->beginEdit(p);
            p->resetToDefault();
            if (frame_) frame_->performEdit(p);
            setDirty(true);
            if (frame_) frame_->endEdit(p);
        }
        m_hovered = r;
        showReadout(m_dragged ? m_dragged : r);
        return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // An exact comparison: a left click with any other button or modifier bit set skips the edits
    // and goes on to onMouseMoved.
    if (buttons == Velum::kLButton && p) {
        CPoint none;
        switch (r->kind) {
        case EnvelopeBottomEntry::kSpeedKind:
            m_speedMenuOpen = true;
            setDirty(true);
            popupSpeedMenu(*r);
            // The return value below declines the release event, so the release handler is called
            // by hand to clear the open flag and redraw.
            onMouseUp(none, 0);
            return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        case EnvelopeBottomEntry::kEnableKind:
            if (frame_) frame_->beginEdit(p);
            p->setValue(p->getBoolValue() ? 0.0f : 1.0f);
            if (frame_) {
                frame_->performEdit(p);
                frame_->endEdit(p);
            }
            onMouseUp(none, 0);
            return Velum::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        default:
            // Amount dials and Offset start a drag here. The gesture opened now stays open until
            // onMouseUp finds m_dragged and ends it.
            m_dragStart = float(r->dragAxis == 1 ? where.x : where.y);
            m_dragStartValue = p->getNormalizedValue();
            m_dragged = r;
            if (frame_) frame_->beginEdit(p);
            // Makes the onMouseMoved call below see an unmoved mouse, so the press alone doesn't
            // write the value.
            m_lastMouse = where;
            break;
        }
    }
    return onMouseMoved(where, buttons);
}

void CEnvelopeBottomMenu::popupSpeedMenu(EnvelopeBottomEntry& entry) {
    if (!frame_) return;
    CRect at = entry.control;
    // The control's box is in the strip's coordinates, while the menu is placed in the frame's.
    Velum::CFrame::offsetRectToAncestor(frame_, this, at);
    auto* menu = new Velum::COptionMenu(at, nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame_);
    const NoteValueList& notes = prismaticNoteValues();
    // The tag is the index in the note list, which is also the value stored in the parameter;
    // reordering the list would change what stored values mean.
    for (size_t i = 0; i < notes.size(); ++i)
        if (Velum::CMenuItem* item = menu->addEntry(notes[i].text)) item->setTag(int32_t(i));
    menu->setItemsPerColumn(int32_t(notes.size() / 3));
    if (menu->popup())
        if (Velum::CMenuItem* chosen = menu->getCurrent()) {
            Halyard::ParameterProperty* p = entry.parameter;
            frame_->beginEdit(p);
            p->setValue(float(chosen->getTag()));
            frame_->performEdit(p);
            frame_->endEdit(p);
        }
    // The chosen item is read before this point, since the menu that holds it is released next.
    frame_->setFocusView(nullptr);
    menu->forget();
}

Velum::CMouseEventResult CEnvelopeBottomMenu::onMouseMoved(CPoint& where, const Velum::CMouseButtons& buttons) {
    // With a button held, the hovered entry stays as it was and the read-out follows the dragged
    // one.
    if (buttons != 0) {
        if (frame_) {
            const bool plain = !m_dragged || m_dragged->kind == EnvelopeBottomEntry::kEnableKind ||
                               m_dragged->kind == EnvelopeBottomEntry::kSpeedKind;
            frame_->setCursor(plain                      ? Velum::kCursorDefault
                              : m_dragged->dragAxis == 1 ? Velum::kCursorWestEast
                                                         : Velum::kCursorNorthSouth);
        }
        if ((buttons & Velum::kLButton) && m_dragged && m_dragged->parameter &&
            (where.x != m_lastMouse.x || where.y != m_lastMouse.y)) {
            m_lastMouse = where;
            // Moving up or to the right makes delta negative, and subtracting it raises the value.
            // From 0.5, 60 pixels give 0.5 + 60/300 = 0.7; the clamp stops the value at 0 and 1.
            const float delta = m_dragged->dragAxis == 1 ? m_dragStart - float(where.x) : float(where.y) - m_dragStart;
            const float value = std::clamp(m_dragStartValue - delta / kDragRange, 0.0f, 1.0f);
            m_dragged->parameter->setNormalized(value);
            if (frame_) frame_->performEdit(m_dragged->parameter);
            showReadout(m_dragged);
            setDirty(true);
        }
        return Velum::kMouseEventHandled;
    }
    m_hovered = entryAt(where);
    showReadout(m_dragged ? m_dragged : m_hovered);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopeBottomMenu::onMouseUp(CPoint&, const Velum::CMouseButtons&) {
    m_speedMenuOpen = false;
    if (m_dragged) {
        if (frame_ && m_dragged->parameter) frame_->endEdit(m_dragged->parameter);
        m_dragged = nullptr;
    }
    showReadout(m_hovered);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

Velum::CMouseEventResult CEnvelopeBottomMenu::onMouseExited(CPoint&, const Velum::CMouseButtons& buttons) {
    // Leaving with a button held changes nothing, so a drag can go on outside the strip.
    if (buttons != 0) return Velum::kMouseEventHandled;
    m_hovered = nullptr;
    showReadout(m_dragged);
    setDirty(true);
    return Velum::kMouseEventHandled;
}

}  // namespace Prismatic
