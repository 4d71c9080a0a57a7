// Editable text fields: the text-holding display and the parameter-bound value edit.
#pragma once
#include <cstdint>
#include <mutex>

#include "velum/CParamDisplay.h"
#include "velum/IOSTextEdit.h"
#include "velum/Velum_ObjectConstructorInfoBase.h"

namespace Velum {

using TextEditConvertProc = void (*)(const char* input, char* output);
using TextEditConvertProc2 = void (*)(const char* input, char* output, void* user);

// A bit of the constructor's style argument: with it, CTextEdit::onMouseDown reacts only to a
// double click.
enum : int32_t { kTextEditDoubleClickStyle = 0x2000 };

// A display that shows a text of its own, at most 255 characters.
class CTextEdit : public CParamDisplay {
public:
    // One less than the buffer, which leaves room for the terminator.
    static constexpr int32_t kMaxTextLength = kTextSize - 1;

    CTextEdit(const CRect& size, CBitmap* background, int32_t style);
    CTextEdit(const CTextEdit& other);
    ~CTextEdit() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CTextEdit"; }

    // Appended operations in slot order.
    virtual void setText(const char* text);
    // The buffer itself; read it on the GUI thread, or use copyText from another one.
    virtual const char* getText() const;
    // Copies the text with its terminator; out holds kTextSize chars.
    virtual void copyText(char* out) const;
    // Takes part in drawing only, where it comes before the converter from setEditConvert.
    virtual void setTextEditConvert(TextEditConvertProc2 convert, void* user);
    // Runs on the text given to setText, and in draw when no display converter is set.
    virtual void setEditConvert(TextEditConvertProc convert);
    virtual void setMaxLength(int32_t length);

    int32_t getMaxLength() const { return maxLength_; }

protected:
    // Stores a text as it is, cut at maxChars (and at 255).
    void storeText(const char* text, int32_t maxChars = kMaxTextLength);

    IOSTextEdit* platformEditor_ = nullptr;
    // Set by textEditFinished just before the focus goes and read by loseFocus, which then resets
    // it to 0.
    uint8_t commit_ = 0;
    // Host threads write the text through parameter changes while the GUI thread reads it.
    mutable std::mutex textLock_;
    char text_[kTextSize] = {};
    TextEditConvertProc editConvert_ = nullptr;
    TextEditConvertProc2 displayConvert_ = nullptr;
    // Limits the string taken from a text parameter; setText is bound only by the size of the
    // buffer.
    int32_t maxLength_ = kMaxTextLength;
};

// Shows and edits a parameter that it listens to but does not own. The parameter has to outlive
// the view or be detached with setParameter(nullptr), because the destructor still calls it. Drags
// need dragEnabled_; typing goes through a platform field that reports back through
// ITextEditCallback.
class Velum_TextEdit : public CTextEdit, public ITextEditCallback {
public:
    static constexpr float kDragPixels = 200.0f;

    class CInfo : public CTextInfoBase {
    public:
        // Leaves the new view in createdObject as well as returning it.
        CView* createObject() override;

        bool dragAllowed = false;
    };

    explicit Velum_TextEdit(const CInfo& info);
    Velum_TextEdit(const CRect& size, int32_t tag, const char* text, CBitmap* background, int32_t style,
                   ParameterProperty* parameter);
    Velum_TextEdit(const Velum_TextEdit& other);
    ~Velum_TextEdit() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CMouseButtons& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CMouseButtons& buttons) override;
    int32_t onKeyDown(CKeyCode& key) override;
    int32_t onKeyUp(CKeyCode& key) override;
    void loseFocus() override;
    void takeFocus() override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "Velum_TextEdit"; }
    void setParameter(ParameterProperty* parameter) override;
    void parameterChanged(Halyard::IPluginParameter* parameter) override;
    const char* getText() const override { return CTextEdit::getText(); }

    virtual void setInteractive(bool on);
    void setShowDecimals(bool showDecimals);
    // Only sets the flag: the stored text changes when the parameter is next formatted, for
    // example on a value change or by setShowDecimals.
    void setShowUnit(bool showUnit) { showUnit_ = showUnit; }
    void setUnitOnSecondLine(bool on) { unitSecondLine_ = on; }
    void setNamePrefix(bool on) { namePrefix_ = on; }
    void setDragEnabled(bool on) { dragEnabled_ = on; }
    void setEditFontSize(int32_t size) { editFontSize_ = size; }
    // Must not be 0, since setDragScale divides the range by the stretched drag length. A factor
    // below 1 makes the fine drag coarser than the normal one.
    void setFineFactor(float factor) { fineFactor_ = factor; }
    void setColor1(CColor color) { color1_ = color; }
    void setColor2(CColor color) { color2_ = color; }

    bool isDragEnabled() const { return dragEnabled_ != 0; }
    bool isDragging() const { return dragging_ != 0; }
    bool isEditing() const { return openEditor_ != nullptr; }
    int32_t getEditFontSize() const { return editFontSize_; }
    IOSTextEdit* getOpenEditor() const { return openEditor_; }

    // What the in-place field asks.
    void getBackColor(CColor& out) const override;
    void getFontColor(CColor& out) const override;
    // The field has a font size of its own, apart from the one draw uses.
    double getFontSize() const override { return editFontSize_; }
    int32_t getHoriAlign() const override { return horiAlign_; }
    void getTextRect(CRect& out) const override;
    void getVisibleRect(CRect& out) const override;
    void getTextInset(CPoint& out) const override { out = CPoint(0, 0); }
    void textEditFinished(bool commit) override;
    bool textEditKeyDown(const CKeyCode& key) override;
    void frameToWindowRect(CRect& rect) const override;

private:
    void copyTextParameter();
    CPoint frameOffset() const;
    void setDragScale(int32_t buttons);

    int32_t editFontSize_ = 9;
    // Owned while open: takeFocus gets it from the frame and loseFocus deletes it. Keys are
    // forwarded only while it is set.
    IOSTextEdit* openEditor_ = nullptr;
    uint8_t dragEnabled_ = 0;
    uint8_t showUnit_ = 1;
    uint8_t unitSecondLine_ = 0;
    uint8_t showDecimals_ = 1;
    uint8_t namePrefix_ = 0;
    CPoint clickPoint_;
    // Only its y is compared, to skip purely horizontal moves.
    CPoint lastPoint_{-1, -1};
    // The value at the click point, from which a drag computes baseValue_ + dy * valuePerPixel_.
    // It shifts when the scale changes during the drag.
    float baseValue_ = 0.0f;
    float dragPixels_ = kDragPixels;
    float valuePerPixel_ = 0.0f;
    // The buttons and modifiers seen last in the drag; a difference makes onMouseMoved compute a
    // new scale.
    int32_t dragButtons_ = 0;
    float fineFactor_ = 10.0f;
    uint8_t dragging_ = 0;
    CColor color1_;
    CColor color2_;
};

}  // namespace Velum
