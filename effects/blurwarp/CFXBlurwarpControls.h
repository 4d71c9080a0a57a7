// The editor's value text and solo button: each draws a dark veil over itself while
// disabled.
#pragma once
#include <cstdint>

#include "velum/CTextEdit.h"
#include "velum/Velum_ActionButton.h"

namespace Blurwarp {

class CFXBlurwarpTextEdit : public Velum::Velum_TextEdit {
public:
    CFXBlurwarpTextEdit(const Velum::CRect& size, int32_t tag, const char* text, Velum::CBitmap* background,
                        int32_t style, Velum::ParameterProperty* parameter)
        : Velum_TextEdit(size, tag, text, background, style, parameter) {}

    void draw(Velum::CDrawContext* context) override;
};

class CFXBlurwarpActionButton : public Velum::Velum_ActionButton {
public:
    // The veil covers the rectangle inset by (dx, dy), its edges on pixel centres.
    CFXBlurwarpActionButton(const Velum::CRect& size, Velum::ParameterProperty* parameter, Velum::CBitmap* background,
                            int32_t imageHeight, bool fade, float fadeSpeed, const Velum::CPoint& inset);

    void draw(Velum::CDrawContext* context) override;
    const Velum::CRect& getVeilRect() const { return veil_; }

private:
    Velum::CRect veil_;
};

}  // namespace Blurwarp
