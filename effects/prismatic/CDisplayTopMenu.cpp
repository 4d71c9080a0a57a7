/*
 * Draws and handles a strip of buttons for one active curve, working directly on the edit state it
 * gets from the effect. The hit test turns a press into a tag: style and combine act at once,
 * reset and random wait for the release, and the two amounts become vertical drags. The pressed
 * tag, hover tag and drag target carry the gesture from one mouse handler to the next, and drawing
 * reads the two tags for its highlights. After a style change, reset or random, the container is
 * told to switch or refresh its editors.
 */
#include "effects/prismatic/CDisplayTopMenu.h"

#include <cstdio>

#include "insertfx/EditorDrawing.h"
#include "velum/COptionMenu.h"
#include "velum/CDrawContext.h"
#include "velum/CFrame.h"

namespace Prismatic {

using Velum::CMouseButtons;
using Velum::CMouseEventResult;
using Velum::CPoint;
using Velum::CRect;

namespace {

// Hit order: style, reset, combine, second amount, random, random amount.
constexpr CDisplayTopMenu::Button kHitOrder[] = {CDisplayTopMenu::kStyle,   CDisplayTopMenu::kReset,
                                                 CDisplayTopMenu::kCombine, CDisplayTopMenu::kSecondAmount,
                                                 CDisplayTopMenu::kRandom,  CDisplayTopMenu::kRandomAmount};

}  // namespace

CDisplayTopMenu::CDisplayTopMenu(const CRect& size, ICurveEditHost* effect, ICurveEditorPanel* container)
    : CView(size), effect_(effect), container_(container), state_(effect ? effect->getCurveEditState() : nullptr) {
    struct Place {
        double left, width;
    };
    // Left edge and width in Button enum order, not left to right, because rects_ is indexed by
    // Button. The style entry, for instance, spans 344.5 to 417.5.
    static constexpr Place kPlaces[kButtonCount] = {{344.5, 73}, {258.5, 73}, {0.5, 43},
                                                    {45.5, 73},  {128.5, 43}, {173.5, 73}};
    for (int b = 0; b < kButtonCount; ++b)
        rects_[b] = CRect(kPlaces[b].left, 2.5, kPlaces[b].left + kPlaces[b].width, 16.5);
}

int32_t CDisplayTopMenu::tagAt(const CPoint& p) const {
    for (Button b : kHitOrder) {
        const CRect& r = rects_[b];
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return kTags[b];
    }
    return kNoButton;
}

void CDisplayTopMenu::draw(Velum::CDrawContext* context) {
    const CPoint saved = context->offset;
    // The button rectangles are relative to the strip's own corner, so the drawing offset moves
    // there and is restored at the end.
    context->offset.x += size_.left;
    context->offset.y += size_.top;
    auto button = [&](Button b, const char* text) {
        Velum::drawTabButton(context, rects_[b], text, pressed_ == kTags[b], hover_ == kTags[b], 1);
    };
    const int mode = state_ ? loadStateWord(state_->editMode[activeCurve_]) : kEditFree;
    button(kRandom, "Random");
    if (mode == kEditFree && state_) {
        // Maps 0..1 to 1..100 percent: 0 shows 1%, 0.5 gives 50.5 and is cut to 50%, and 1 shows
        // 100%.
        std::snprintf(text_, sizeof text_, "%i%%", int(state_->randomAmount * 99.0f + 1.0f));
        button(kRandomAmount, text_);
    }
    button(kReset, "Reset");
    button(kStyle, mode == kEditFree ? "Free" : "EQ-like");
    const double bottom = size_.getHeight();
    context->drawLine(0, bottom, size_.getWidth(), bottom);
    context->offset = saved;
}

void CDisplayTopMenu::popUpStyleMenu() {
    // A non-null state_ implies a non-null effect_, because the constructor takes the state from
    // the effect. That is why effect_ is used below without its own check.
    if (!styleMenu_ || !frame_ || !state_) return;
    styleMenu_->setFrame(frame_);
    styleMenu_->setParentView(parent_);
    styleMenu_->setViewSize(rects_[kStyle], false);
    // The same menu object is refilled at each opening, so the old entries must go first. An
    // entry's tag is the edit mode itself, which keeps the stored value independent of the entry's
    // position.
    styleMenu_->removeAllEntries();
    if (Velum::CMenuItem* item = styleMenu_->addEntry("Free")) item->setTag(kEditFree);
    if (Velum::CMenuItem* item = styleMenu_->addEntry("EQ-Like")) item->setTag(kEditNodes);
    if (!styleMenu_->popup()) return;
    Velum::CMenuItem* chosen = styleMenu_->getCurrent();
    if (!chosen) return;
    storeStateWord(state_->editMode[activeCurve_], chosen->getTag());
    pressed_ = 0;
    if (container_) container_->applyEditorVisibility();
    effect_->renderNodeCurve(activeCurve_);
    setDirty(true);
}

CMouseEventResult CDisplayTopMenu::onMouseDown(CPoint& where, const CMouseButtons&) {
    // A miss stores kNoButton (-1), while 0 stands for no press at all; neither equals a button's
    // tag.
    pressed_ = tagAt(where);
    setDirty(true);
    if (!effect_ || !state_) return Velum::kMouseEventHandled;
    if (pressed_ == kTags[kStyle]) {
        popUpStyleMenu();
    } else if (pressed_ == kTags[kCombine]) {
        state_->combine = !state_->combine;
        if (state_->combine) effect_->resetCurveArrays(activeCurve_);
        effect_->markCurvesDirty();
        setDirty(true);
    }
    pressPoint_ = where;
    if (isAmountTag(pressed_)) {
        if (frame_) frame_->setCursor(Velum::kCursorNorthSouth);
        // The drag writes straight into the effect's state through this pointer, starting from the
        // value found at the press.
        dragTarget_ = pressed_ == kTags[kRandomAmount] ? &state_->randomAmount : &state_->secondAmount;
        dragStart_ = *dragTarget_;
    }
    return Velum::kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    const int32_t hit = tagAt(where);
    if (hit != hover_) {
        hover_ = hit;
        setDirty(true);
        // The cursor follows the hover only while no button is held, so a drag keeps its own
        // cursor when it leaves the amount area.
        if (frame_ && (buttons & (Velum::kLButton | Velum::kMButton | Velum::kRButton)) == 0)
            frame_->setCursor(isAmountTag(hit) ? Velum::kCursorNorthSouth : Velum::kCursorDefault);
    }
    if (isAmountTag(pressed_) && dragTarget_) {
        // Measured from the press point, not the last move, so rounding doesn't add up. From 0.5,
        // moving up 60 pixels gives 0.5 + 60/300 = 0.7.
        float v = dragStart_ + float(pressPoint_.y - where.y) / 300.0f;
        *dragTarget_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        setDirty(true);
    }
    return Velum::kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseUp(CPoint&, const CMouseButtons&) {
    if (frame_) frame_->setCursor(Velum::kCursorDefault);
    if (effect_ && (pressed_ == kTags[kReset] || pressed_ == kTags[kRandom])) {
        if (pressed_ == kTags[kReset])
            effect_->resetCurve(activeCurve_);
        else
            effect_->randomizeCurve(activeCurve_);
        if (container_) container_->refreshActiveCurve();
    }
    pressed_ = 0;
    dragTarget_ = nullptr;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

CMouseEventResult CDisplayTopMenu::onMouseExited(CPoint&, const CMouseButtons&) {
    hover_ = 0;
    setDirty(true);
    return Velum::kMouseEventHandled;
}

}  // namespace Prismatic
