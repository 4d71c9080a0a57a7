#include "insertfx/CReadoutFrame.h"

#include "velum/CParamDisplay.h"

CReadoutFrame::CReadoutFrame(const Velum::CRect& size, void* parentWindow, Velum::CVelumineEditor* editor)
    : CFrame(size, parentWindow, editor) {}

void CReadoutFrame::setReadoutText(const char* text) {
    if (label_) label_->setText(text);
}
