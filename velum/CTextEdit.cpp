/*
 * Holds and draws a text, and edits a parameter's value by vertical drag or through a platform
 * text field. Parameter changes arrive in parameterChanged, which rebuilds the stored text; draw
 * works from a copy taken under the text lock. A drag writes the parameter directly between
 * beginEdit and endEdit. Typed text goes another way: takeFocus opens the field, textEditFinished
 * records whether to commit and drops the focus, and loseFocus applies the text and deletes the
 * field.
 */
#include "velum/CTextEdit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "halyard/ParameterProperty.h"
#include "halyard/ParameterText.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"

namespace Velum {

namespace {

constexpr int32_t kDisplayTextParameter = 11;
constexpr int32_t kDisplayInteger = 13;

}  // namespace

// Text holder.

CTextEdit::CTextEdit(const CRect& size, CBitmap* background, int32_t style) : CParamDisplay(size, background, style) {}

// The mutex is not copied, since each field has its own. copyText reads the source under the
// source's lock, so a write in progress cannot be caught halfway.
CTextEdit::CTextEdit(const CTextEdit& other)
    : CParamDisplay(other), editConvert_(other.editConvert_), displayConvert_(other.displayConvert_) {
    char text[kTextSize];
    other.copyText(text);
    setText(text);
}

CTextEdit::~CTextEdit() = default;

bool CTextEdit::isTypeOf(const char* className) const {
    return std::strcmp(className, "CTextEdit") == 0 || CParamDisplay::isTypeOf(className);
}

CView* CTextEdit::newCopy() const { return new CTextEdit(*this); }

// maxChars leaves out the terminator, hence the + 1 for the buffer size. A limit of 0 or below
// gives an empty text. No converter runs and the dirty flag is untouched, so callers ask for the
// redraw themselves.
void CTextEdit::storeText(const char* text, int32_t maxChars) {
    if (maxChars > kMaxTextLength) maxChars = kMaxTextLength;
    if (maxChars < 0) maxChars = 0;
    std::lock_guard<std::mutex> g(textLock_);
    copyTextBounded(text_, maxChars + 1, text);
}

void CTextEdit::setText(const char* text) {
    if (!text) {
        storeText("");
    } else {
        char converted[kTextSize] = {};
        // The converter runs before the lock is taken: if it called copyText on this field, it
        // would otherwise lock the non-recursive mutex twice. Its output is cut to end within the
        // buffer.
        if (editConvert_) {
            editConvert_(text, converted);
            converted[kTextSize - 1] = 0;
            text = converted;
        }
        std::lock_guard<std::mutex> g(textLock_);
        if (std::strncmp(text_, text, kMaxTextLength) != 0) copyTextBounded(text_, kTextSize, text);
    }
    setDirty(true);
}

const char* CTextEdit::getText() const { return text_; }

void CTextEdit::copyText(char* out) const {
    if (!out) return;
    std::lock_guard<std::mutex> g(textLock_);
    std::memcpy(out, text_, kTextSize);
}

// This converter works at draw time only; setText does not use it. draw hands the same
// convertUser_ to stringConvertWithUser_.
void CTextEdit::setTextEditConvert(TextEditConvertProc2 convert, void* user) {
    displayConvert_ = convert;
    convertUser_ = user;
}

void CTextEdit::setEditConvert(TextEditConvertProc convert) { editConvert_ = convert; }

// The result is at most 254: 100 stays 100, while 255 becomes 254.
void CTextEdit::setMaxLength(int32_t length) { maxLength_ = length < kMaxTextLength ? length : kMaxTextLength - 1; }

void CTextEdit::draw(CDrawContext* context) {
    if (platformEditor_) return;
    char text[kTextSize];
    copyText(text);
    char shown[kTextSize] = {};
    // The first one set wins: display converter, edit converter, value converter, then the plain
    // text. The first two start from the stored text, the value converters from getValue().
    if (displayConvert_) {
        displayConvert_(text, shown, convertUser_);
    } else if (editConvert_) {
        editConvert_(text, shown);
    } else if (stringConvertWithUser_ || stringConvert_) {
        if (stringConvertWithUser_)
            stringConvertWithUser_(getValue(), shown, convertUser_);
        else
            stringConvert_(getValue(), shown);
        shown[kTextSize - 1] = 0;
        // The converted value also becomes the stored text, so getText returns what was drawn.
        // setText would set the dirty flag in the middle of a draw.
        storeText(shown);
    } else {
        std::snprintf(shown, sizeof shown, "%s", text);
    }
    shown[kTextSize - 1] = 0;
    drawText(context, shown);
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CMouseButtons& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (frame_ && frame_->getFocusView() == this) return kMouseEventNotHandled;
    if ((style_ & kTextEditDoubleClickStyle) && !(buttons & kDoubleClick)) return kMouseEventNotHandled;
    beginEdit();
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Value edit.

CView* Velum_TextEdit::CInfo::createObject() {
    createdObject = new Velum_TextEdit(*this);
    return createdObject;
}

Velum_TextEdit::Velum_TextEdit(const CInfo& info)
    : CTextEdit(info.size, nullptr, 0),
      editFontSize_(info.editFontSize),
      dragEnabled_(info.dragAllowed),
      showUnit_(info.showUnit),
      unitSecondLine_(info.twoLine),
      showDecimals_(info.showDecimals) {
    maxLength_ = info.maxLength < kMaxTextLength - 1 ? info.maxLength : kMaxTextLength - 1;
    wantsFocus_ = true;
    transparency_ = true;
    parameter_ = info.parameter;
    if (parameter_) parameter_->addListener(this, true);
    setInteractive(info.mouseEnabled);
    CParamDisplay::setFont(info.font, info.fontSize);
    CParamDisplay::setHoriAlign(info.horiAlign);
    CParamDisplay::setFontColor(info.fontColor);
    CParamDisplay::setBackColor(info.backColor);
    setVisibilityParameter(info.visibilityParameter);
}

Velum_TextEdit::Velum_TextEdit(const CRect& size, int32_t tag, const char* text, CBitmap* background, int32_t style,
                               ParameterProperty* parameter)
    : CTextEdit(size, background, style) {
    tag_ = tag;
    storeText(text ? text : "");
    wantsFocus_ = true;
    parameter_ = parameter;
    if (parameter) parameter->addListener(this, true);
}

Velum_TextEdit::Velum_TextEdit(const Velum_TextEdit& other)
    : CTextEdit(other),
      editFontSize_(other.editFontSize_),
      dragEnabled_(other.dragEnabled_),
      showUnit_(other.showUnit_),
      unitSecondLine_(other.unitSecondLine_),
      showDecimals_(other.showDecimals_),
      namePrefix_(other.namePrefix_),
      clickPoint_(other.clickPoint_),
      lastPoint_(other.lastPoint_),
      baseValue_(other.baseValue_),
      dragPixels_(other.dragPixels_),
      valuePerPixel_(other.valuePerPixel_),
      dragButtons_(other.dragButtons_),
      fineFactor_(other.fineFactor_),
      dragging_(other.dragging_),
      color1_(other.color1_),
      color2_(other.color2_) {
    parameter_ = other.parameter_;
}

Velum_TextEdit::~Velum_TextEdit() {
    // The open field calls back into this view, so it is closed and deleted before the view goes.
    if (openEditor_) loseFocus();
    if (parameter_) parameter_->removeListener(this);
}

bool Velum_TextEdit::isTypeOf(const char* className) const {
    return std::strcmp(className, "Velum_TextEdit") == 0 || CTextEdit::isTypeOf(className);
}

CView* Velum_TextEdit::newCopy() const { return new Velum_TextEdit(*this); }

void Velum_TextEdit::setInteractive(bool on) {
    setMouseEnabled(on);
    setMouseableArea(on ? size_ : CRect(-1, -1, -1, -1));
}

void Velum_TextEdit::setShowDecimals(bool showDecimals) {
    showDecimals_ = showDecimals;
    if (parameter_) parameterChanged(parameter_);
}

// parameter_ is set before parameterChanged runs, because that method handles only the bound
// parameter itself. Passing null just detaches: the last text and value stay.
void Velum_TextEdit::setParameter(ParameterProperty* parameter) {
    if (parameter_) parameter_->removeListener(this);
    parameter_ = parameter;
    if (!parameter) return;
    parameterChanged(parameter);
    parameter->addListener(this, true);
}

void Velum_TextEdit::parameterChanged(Halyard::IPluginParameter* changed) {
    if (!changed || changed != static_cast<Halyard::IPluginParameter*>(parameter_)) {
        CControl::parameterChanged(changed);
        return;
    }
    value_ = parameter_->getNormalizedValue();
    if (parameter_->getDisplayType() == kDisplayTextParameter) {
        // The user data of a text parameter is read as a C string and stored unconverted, cut at
        // maxLength_. A null pointer keeps the old text.
        if (const auto* text = static_cast<const char*>(parameter_->getUserData())) storeText(text, maxLength_);
    } else {
        char text[kTextSize] = {};
        // The unit goes into the text only when it shares the line; with unitSecondLine_ draw
        // paints it separately. The name prefix flag is passed inverted, as true when the prefix
        // is off.
        Halyard::formatParameterText(parameter_, text, namePrefix_ == 0, showUnit_ && !unitSecondLine_,
                                     showDecimals_ != 0, kTextSize);
        setText(text);
    }
    CControl::setDirty(true);
}

void Velum_TextEdit::draw(CDrawContext* context) {
    char text[kTextSize];
    copyText(text);
    context->setFont(font_, fontSize_, textFace_ == 1 ? 1 : 0);
    // The text is drawn in the font colour just set.
    context->setFontColor(fontColor_);
    if (!unitSecondLine_) {
        context->drawString(text, size_, true, horiAlign_);
    } else {
        // The lines move half a font size up and down: at size 12 each shifts by 6, which puts
        // them 12 apart.
        const int32_t h = fontSize_ / 2;
        CRect upper = size_;
        upper.offset(0, -h);
        context->drawString(text, upper, true, horiAlign_);
        char unit[kTextSize] = {};
        if (parameter_) copyTextBounded(unit, kTextSize, parameter_->getUnit());
        CRect lower = size_;
        lower.offset(0, h);
        context->drawString(unit, lower, true, horiAlign_);
    }
    CControl::setDirty(false);
}

void Velum_TextEdit::copyTextParameter() {
    if (!parameter_ || parameter_->getDisplayType() != kDisplayTextParameter) return;
    if (const auto* text = static_cast<const char*>(parameter_->getUserData())) storeText(text, maxLength_);
}

// With fineFactor_ at 10, a right-button or Shift drag takes 2000 pixels for the full range
// instead of 200. For a range of 0 to 1 the value per pixel drops from 0.005 to 0.0005.
void Velum_TextEdit::setDragScale(int32_t buttons) {
    dragPixels_ = (buttons & (kRButton | kShift)) ? kDragPixels * fineFactor_ : kDragPixels;
    valuePerPixel_ = (max_ - min_) / dragPixels_;
}

CMouseEventResult Velum_TextEdit::onMouseDown(CPoint& where, const CMouseButtons& buttons) {
    if ((buttons & (kDoubleClick | kLButton)) == (kDoubleClick | kLButton)) {
        copyTextParameter();
        if (frame_) frame_->setFocusView(this);
        // Opens the field if the focus change above has not done so; with one already open,
        // takeFocus returns early.
        takeFocus();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!dragEnabled_) return kMouseEventNotHandled;
    dragging_ = 1;
    beginEdit();
    // An exact comparison, so any further modifier starts a normal drag instead. The edit is begun
    // and ended right here, because the return value asks for no mouse-up that could end it.
    if (buttons == kMButton || buttons == (kControl | kLButton)) {
        value_ = getDefaultValue();
        dragging_ = 0;
        if (parameter_) {
            parameter_->setNormalized(parameter_->getDefaultNormalized());
            performEdit(parameter_);
        }
        endEdit();
        setDirty(true);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    clickPoint_ = where;
    lastPoint_ = CPoint(-1, -1);
    dragPixels_ = kDragPixels;
    if (parameter_) value_ = parameter_->getNormalizedValue();
    baseValue_ = float(value_);
    valuePerPixel_ = (max_ - min_) / dragPixels_;
    dragButtons_ = buttons;
    if (buttons & (kLButton | kRButton)) {
        if (buttons & (kRButton | kShift)) setDragScale(buttons);
        // Makes the onMouseMoved call below stop at its same-height check, so a press alone
        // changes no value.
        lastPoint_ = clickPoint_;
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult Velum_TextEdit::onMouseMoved(CPoint& where, const CMouseButtons& buttons) {
    if (!(buttons & (kLButton | kRButton)) || !dragging_ || !dragEnabled_) {
        updateReadout();
        if (dragEnabled_ && frame_) frame_->setCursor(kCursorNorthSouth);
        return kMouseEventNotHandled;
    }
    if (frame_) frame_->setCursor(kCursorNorthSouth);
    if (where.y == lastPoint_.y) return kMouseEventHandled;
    lastPoint_ = where;
    // Moving up, towards smaller y, gives a positive dy and raises the value.
    const float dy = float(clickPoint_.y - where.y);
    if (buttons != dragButtons_) {
        // A modifier changed mid-drag: the new scale continues from the current value.
        const float oldPerPixel = valuePerPixel_;
        setDragScale(buttons);
        // Shifts the base so that the value does not jump. With 0.005 before, 0.0005 after and dy
        // at 40, the base rises by 0.18; adding 40 * 0.0005 gives the same 0.2 as before.
        baseValue_ += (oldPerPixel - valuePerPixel_) * dy;
        dragButtons_ = buttons;
    }
    float v = baseValue_ + dy * valuePerPixel_;
    // Only value_ is clamped, not baseValue_, so an overshoot has to be dragged back. From 0.9, 40
    // pixels up at 0.005 make 1.1, held at 1.0; the value falls again only after 20 pixels back.
    value_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    bounceValue();
    if (float(value_) != oldValue_ && parameter_) {
        if (parameter_->getDisplayType() == kDisplayInteger) {
            const float minimum = parameter_->getMin();
            const int32_t n = int32_t(std::lround(double(parameter_->getMax()) - double(minimum)));
            int32_t k = 0;
            if (n > 0) {
                const double scaled = double(n) * value_;
                // Truncates to a whole step; the added 0.02 catches products that land just below
                // a whole number. With 10 steps, 0.37 gives 3.72 and so step 3, and value_ becomes
                // 0.3.
                k = int32_t(scaled < 0.0 ? scaled - 0.02 : scaled + 0.02);
                value_ = double(k) / double(n);
            } else {
                // With no steps in the range the division would be by zero; the parameter is set
                // to its minimum.
                value_ = 0.0;
            }
            parameter_->setValue(float(k) + minimum);
        } else {
            parameter_->setNormalized(float(value_));
        }
        performEdit(parameter_);
    }
    setDirty(true);
    updateReadout();
    return kMouseEventHandled;
}

CMouseEventResult Velum_TextEdit::onMouseUp(CPoint&, const CMouseButtons&) {
    endEdit();
    if (dragEnabled_ && frame_) frame_->setCursor(kCursorDefault);
    dragging_ = 0;
    return kMouseEventHandled;
}

CMouseEventResult Velum_TextEdit::onMouseExited(CPoint&, const CMouseButtons& buttons) {
    if (dragEnabled_ && frame_) frame_->setCursor(kCursorDefault);
    // With a button held the readout stays, since a drag may go on outside the view.
    if (!(buttons & (kLButton | kMButton | kRButton)) && frame_) frame_->setReadoutText("");
    return kMouseEventHandled;
}

int32_t Velum_TextEdit::onKeyDown(CKeyCode& key) { return openEditor_ ? openEditor_->onKeyDown(key) : -1; }
int32_t Velum_TextEdit::onKeyUp(CKeyCode& key) { return openEditor_ ? openEditor_->onKeyUp(key) : -1; }

void Velum_TextEdit::takeFocus() {
    copyTextParameter();
    if (openEditor_) return;
    // Typed text is discarded unless textEditFinished(true) sets this before the focus goes.
    commit_ = 0;
    if (frame_) openEditor_ = frame_->createTextEdit(this);
}

void Velum_TextEdit::loseFocus() {
    if (!openEditor_) return;
    IOSTextEdit* editor = openEditor_;
    // Cleared first, so a nested loseFocus returns at once and does not delete the field a second
    // time.
    openEditor_ = nullptr;
    const char* typedText = editor->getText();
    const std::string typed = typedText ? typedText : "";
    char current[kTextSize];
    copyText(current);
    if (typed != current) {
        if (parameter_) beginEdit(parameter_);
        if (commit_) {
            if (parameter_)
                parameter_->setFromText(typed.c_str());
            else
                setText(typed.c_str());
            if (listener_) listener_->valueChanged(this);
        }
        if (frame_) frame_->setDirty(true);
        if (parameter_) endEdit(parameter_);
    }
    commit_ = 0;
    delete editor;
}

void Velum_TextEdit::textEditFinished(bool commit) {
    // Holds the view while the focus changes. commit_ has to be set before setFocusView, because
    // loseFocus reads it.
    remember();
    commit_ = commit ? 1 : 0;
    if (frame_) frame_->setFocusView(nullptr);
    forget();
}

bool Velum_TextEdit::textEditKeyDown(const CKeyCode& key) {
    if (!frame_) return false;
    CKeyCode copy = key;
    return frame_->onKeyDown(copy) == 1;
}

void Velum_TextEdit::getBackColor(CColor& out) const { out = backColor_; }

// Folds the alpha into an opaque colour, as if blended over black: red 200 at alpha 128 gives 200
// * 128 / 255 = 100.
void Velum_TextEdit::getFontColor(CColor& out) const {
    const int a = fontColor_.alpha;
    out = CColor(uint8_t(fontColor_.red * a / 255), uint8_t(fontColor_.green * a / 255),
                 uint8_t(fontColor_.blue * a / 255), 255);
}

// Mapping the local origin yields the shift from local to frame coordinates, which the two
// rectangles below add.
CPoint Velum_TextEdit::frameOffset() const {
    CPoint origin(0, 0);
    localToFrame(origin);
    return origin;
}

void Velum_TextEdit::getTextRect(CRect& out) const {
    out = size_;
    out.offset(frameOffset());
}

void Velum_TextEdit::getVisibleRect(CRect& out) const {
    getVisibleSize(out);
    out.offset(frameOffset());
}

void Velum_TextEdit::frameToWindowRect(CRect& rect) const {
    CVelumineEditor* editor = frame_ ? frame_->getEditor() : nullptr;
    // Without a frame or an editor the rectangle stays in frame coordinates.
    if (!editor) return;
    CRect scaled;
    editor->frameToWindowRect(rect, scaled);
    rect = scaled;
}

}  // namespace Velum
