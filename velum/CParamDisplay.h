// Text-showing controls: the value display, the parameter-bound display and the text label.
#pragma once
#include <cstdint>
#include <mutex>

#include "velum/CControl.h"

namespace Velum {

// A forward declaration is enough here, because the header only passes and stores pointers to the
// font.
class CFontDesc;

// Each value is a single bit, so styles can be combined with | in one int32_t and tested on their
// own with &.
enum : int32_t {
    kParamDisplayShadow = 0x0004,
    kParamDisplaySunkenBevel = 0x0080,
    kParamDisplayRaisedBevel = 0x0100,
    kParamDisplayNoText = 0x0800,
    kParamDisplayNoDraw = 0x1000,
    kParamDisplayNoFrame = 0x4000,
};

class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* text);
    using StringConvertWithUser = void (*)(float value, char* text, void* user);
    // The converter types above get a bare char pointer and no length, so a converter has to know
    // by itself how much it may write.
    static constexpr int32_t kTextSize = 256;

    CParamDisplay(const CRect& size, CBitmap* background, int32_t style);
    CParamDisplay(const CParamDisplay& other);

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CParamDisplay"; }

    virtual void setFont(CFontDesc* font, int32_t size);
    virtual void setFontColor(CColor color);
    virtual void setBackColor(CColor color);
    virtual void setFrameColor(CColor color);
    virtual void setShadowColor(CColor color);
    // Only stores the flag. Nothing here marks the view dirty, so a change shows at the next
    // redraw. The same goes for setDisplayPointer and setTextTransparency.
    virtual void setDisplayFlag(bool flag) { displayFlag_ = flag; }
    virtual void setHoriAlign(int32_t align);
    virtual void setStringConvertWithUser(StringConvertWithUser convert, void* user);
    virtual void setStringConvert(StringConvert convert);
    virtual void setDisplayPointer(void* pointer) { displayPointer_ = pointer; }
    virtual void setStyle(int32_t style);
    virtual void setTextFace(int32_t face);
    virtual void setTextTransparency(bool transparent) { textTransparency_ = transparent; }

    // The shared text drawing over a background (the given bitmap, else the view's).
    void drawText(CDrawContext* context, const char* text, CBitmap* bitmap = nullptr);

    // The text draw shows for the current value.
    void valueText(char* text) const;

    int32_t getStyle() const { return style_; }
    int32_t getHoriAlign() const { return horiAlign_; }
    int32_t getFontSize() const { return fontSize_; }

protected:
    StringConvert stringConvert_ = nullptr;
    StringConvertWithUser stringConvertWithUser_ = nullptr;
    void* displayPointer_ = nullptr;
    void* convertUser_ = nullptr;
    int32_t horiAlign_ = 1;
    // Has no default, unlike most fields here, so each constructor must set it. The same holds for
    // font_.
    int32_t style_;
    CFontDesc* font_;
    int32_t textFace_ = 0;
    CColor fontColor_;
    CColor backColor_;
    CColor frameColor_;
    CColor shadowColor_;
    bool textTransparency_ = true;
    bool displayFlag_ = true;
    int32_t fontSize_ = 10;
};

// A display that shows a text of its own.
class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, const char* text, CBitmap* background, int32_t style);
    // Has to be written by hand: a std::mutex cannot be copied, and copying text_ member by member
    // would leave two labels pointing at one buffer.
    CTextLabel(const CTextLabel& other);
    ~CTextLabel() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override;
    const char* getClassName() const override { return "CTextLabel"; }

    virtual void setText(const char* text);
    // The buffer itself; read it on the GUI thread, or use copyText from another one.
    virtual const char* getText() const;

    void copyText(char* buffer, int32_t capacity) const;
    int32_t getCapacity() const { return capacity_; }

protected:
    // Mutable so that const members can lock it too.
    mutable std::mutex textLock_;
    // Declared before capacity_ and therefore initialized first, so an initializer for text_ must
    // not read capacity_.
    char* text_;
    int32_t capacity_ = 255;
};

}  // namespace Velum
