/*
 * Draws a control's value as text over a bitmap or a filled background, with an optional frame,
 * bevel and shadow. draw() formats the value through valueText() and hands the result to
 * drawText(), which does all the painting and is also used with other text by subclasses.
 * CTextLabel supplies its own string in place of the value and guards that buffer with a mutex.
 * Setters mark the control dirty, and drawing clears the mark.
 */
#include "velum/CParamDisplay.h"

#include <cstdio>

#include "velum/CBitmap.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"

namespace Velum {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background),
      style_(style),
      font_(getDefaultFontDesc()),
      fontColor_(kColorWhite),
      backColor_(kColorBlack),
      frameColor_(kColorBlack),
      shadowColor_(kColorRed) {
    backOffset_ = CPoint(0, 0);
    // A display that paints nothing starts clean, so it does not ask for a redraw.
    if (style & kParamDisplayNoDraw) setDirty(false);
}

CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      stringConvert_(other.stringConvert_),
      stringConvertWithUser_(other.stringConvertWithUser_),
      displayPointer_(other.displayPointer_),
      convertUser_(other.convertUser_),
      horiAlign_(other.horiAlign_),
      style_(other.style_),
      font_(other.font_),
      textFace_(other.textFace_),
      fontColor_(other.fontColor_),
      backColor_(other.backColor_),
      frameColor_(other.frameColor_),
      shadowColor_(other.shadowColor_),
      textTransparency_(other.textTransparency_),
      displayFlag_(other.displayFlag_),
      fontSize_(10) {}

bool CParamDisplay::isTypeOf(const char* className) const {
    return std::strcmp(className, "CParamDisplay") == 0 || CControl::isTypeOf(className);
}

CView* CParamDisplay::newCopy() const { return new CParamDisplay(*this); }

void CParamDisplay::setFont(CFontDesc* font, int32_t size) {
    // Marks the display dirty even when font and size are unchanged, unlike the colour setters,
    // which compare first.
    setDirty(true);
    font_ = font;
    fontSize_ = size;
}

void CParamDisplay::setFontColor(CColor color) {
    if (!(color == fontColor_)) setDirty(true);
    fontColor_ = color;
}

void CParamDisplay::setBackColor(CColor color) {
    if (!(color == backColor_)) setDirty(true);
    backColor_ = color;
}

void CParamDisplay::setFrameColor(CColor color) {
    if (!(color == frameColor_)) setDirty(true);
    frameColor_ = color;
}

void CParamDisplay::setShadowColor(CColor color) {
    if (!(color == shadowColor_)) setDirty(true);
    shadowColor_ = color;
}

void CParamDisplay::setHoriAlign(int32_t align) {
    if (align != horiAlign_) setDirty(true);
    horiAlign_ = align;
}

// A converter set here takes precedence over one from setStringConvert; passing null brings the
// plain one back into use.
void CParamDisplay::setStringConvertWithUser(StringConvertWithUser convert, void* user) {
    stringConvertWithUser_ = convert;
    convertUser_ = user;
}

void CParamDisplay::setStringConvert(StringConvert convert) { stringConvert_ = convert; }

void CParamDisplay::setStyle(int32_t style) {
    if (style == style_) return;
    style_ = style;
    setDirty(true);
}

void CParamDisplay::setTextFace(int32_t face) {
    if (face != textFace_) setDirty(true);
    textFace_ = face;
}

void CParamDisplay::valueText(char* text) const {
    // The caller's buffer must hold kTextSize bytes. Converters are not told that size and must
    // stay within it. Clearing the buffer first makes a converter that writes nothing yield empty
    // text. With no converter, 0.5 becomes "0.50".
    std::memset(text, 0, kTextSize);
    if (stringConvertWithUser_)
        stringConvertWithUser_(float(value_), text, convertUser_);
    else if (stringConvert_)
        stringConvert_(float(value_), text);
    else
        std::snprintf(text, kTextSize, "%2.2f", float(value_));
    text[kTextSize - 1] = 0;
}

void CParamDisplay::draw(CDrawContext* context) {
    setDirty(false);
    char text[kTextSize];
    valueText(text);
    drawText(context, text, nullptr);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* bitmap) {
    // Cleared before the no-draw test, so a display that paints nothing does not stay dirty.
    setDirty(false);
    if (style_ & kParamDisplayNoDraw) return;
    CBitmap* back = bitmap ? bitmap : background_;
    if (back) {
        if (transparency_)
            back->drawTransparent(context, size_, backOffset_);
        else
            back->draw(context, size_, backOffset_);
    } else if (!transparency_) {
        // The fill comes before the frame, which it would otherwise cover. The flat frame belongs
        // to this branch alone: a bitmap background gets none, and neither does a bevelled style.
        context->setFillColor(backColor_);
        context->drawRect(size_, kDrawFilled);
        if (!(style_ & (kParamDisplayNoFrame | kParamDisplaySunkenBevel | kParamDisplayRaisedBevel))) {
            context->setLineWidth(1);
            context->setFrameColor(frameColor_);
            context->drawRect(size_, kDrawStroked);
        }
    }
    if (style_ & (kParamDisplaySunkenBevel | kParamDisplayRaisedBevel)) {
        // If both bevel flags are set, sunken wins. The two colours swap between the left and top
        // edges and the right and bottom edges, which is what makes the surface look pressed in or
        // raised.
        const bool sunken = style_ & kParamDisplaySunkenBevel;
        context->setLineWidth(1);
        context->setFrameColor(sunken ? backColor_ : frameColor_);
        context->moveTo(CPoint(size_.left, size_.bottom));
        context->lineTo(CPoint(size_.left, size_.top + 1));
        context->lineTo(CPoint(size_.right - 1, size_.top + 1));
        context->setFrameColor(sunken ? frameColor_ : backColor_);
        context->moveTo(CPoint(size_.right - 1, size_.top + 1));
        context->lineTo(CPoint(size_.right - 1, size_.bottom));
        context->lineTo(CPoint(size_.left, size_.bottom));
    }
    // Returning here is possible without restoring anything, because the clip has not been changed
    // yet.
    if ((style_ & kParamDisplayNoText) || !text || !text[0]) return;
    CRect saved;
    context->getClipRect(saved);
    CRect clip(size_);
    // Limiting the clip to the saved one keeps long text inside this display without painting
    // outside the area the caller allowed.
    clip.bound(saved);
    context->setClipRect(clip);
    context->setFont(font_, fontSize_, textFace_);
    if (style_ & kParamDisplayShadow) {
        context->setFontColor(shadowColor_);
        CRect shadow(size_);
        // The shadow is drawn first, one unit right and down, so the main text lies on top of it.
        shadow.offset(1, 1);
        context->drawString(text, shadow, !textTransparency_, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text, size_, true, horiAlign_);
    context->setClipRect(saved);
}

// Text label.

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style), text_(new char[256]()) {
    // Null text leaves the zero-filled buffer as it is, so the label starts out empty.
    setText(text);
    setDirty(true);
}

CTextLabel::CTextLabel(const CTextLabel& other) : CParamDisplay(other), text_(new char[256]()) {
    // Holds the source's lock while its text is read. setText then locks this object's own mutex,
    // a different one, so the two do not deadlock.
    std::lock_guard<std::mutex> hold(other.textLock_);
    setText(other.text_);
}

CTextLabel::~CTextLabel() { delete[] text_; }

bool CTextLabel::isTypeOf(const char* className) const {
    return std::strcmp(className, "CTextLabel") == 0 || CParamDisplay::isTypeOf(className);
}

CView* CTextLabel::newCopy() const { return new CTextLabel(*this); }

void CTextLabel::setText(const char* text) {
    if (!text) return;
    {
        std::lock_guard<std::mutex> hold(textLock_);
        const size_t length = std::strlen(text);
        if (length > size_t(capacity_)) {
            // Growing to twice the length spares reallocation on later small increases. A
            // 300-character text that does not fit gets 601 bytes and a capacity of 600, since
            // capacity leaves out the terminator.
            const size_t grown = length * 2;
            char* buffer = new char[grown + 1]();
            delete[] text_;
            text_ = buffer;
            capacity_ = int32_t(grown);
        }
        std::memcpy(text_, text, length + 1);
    }
    // Called after the lock is released, because std::mutex is not recursive and draw() takes the
    // same one.
    setDirty(true);
}

// The pointer is good only until a setText call that has to grow the buffer; copyText gives the
// caller a copy made under the lock.
const char* CTextLabel::getText() const { return text_; }

void CTextLabel::copyText(char* buffer, int32_t capacity) const {
    std::lock_guard<std::mutex> hold(textLock_);
    copyTextBounded(buffer, capacity, text_);
}

void CTextLabel::draw(CDrawContext* context) {
    {
        // The lock is held for the whole drawing, so a setText on another thread waits and cannot
        // free the buffer while it is being read.
        std::lock_guard<std::mutex> hold(textLock_);
        drawText(context, text_, nullptr);
    }
    setDirty(false);
}

}  // namespace Velum
