// The editor shell's window frame: read-out texts of the controls go to the
// shell's read-out label.
#pragma once

#include "velum/CFrame.h"

namespace Velum {
class CTextLabel;
}

class CReadoutFrame : public Velum::CFrame {
public:
    CReadoutFrame(const Velum::CRect& size, void* parentWindow, Velum::CVelumineEditor* editor);

    // The label is borrowed from the shell, which outlives the frame; null shows nothing.
    void setReadoutLabel(Velum::CTextLabel* label) { label_ = label; }
    Velum::CTextLabel* getReadoutLabel() const { return label_; }

    void setReadoutText(const char* text) override;
    // Text of the whole window is drawn with flip mode 2.
    void draw(Velum::CDrawContext* context) override;

private:
    Velum::CTextLabel* label_ = nullptr;
};
