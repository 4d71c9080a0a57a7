/*
 * Passes read-out text to the borrowed label, dropping it while none is set, and sets the canvas's
 * flip mode before the base class draws the window.
 */
#include "insertfx/CReadoutFrame.h"

#include "velum/CDrawContext.h"
#include "velum/CParamDisplay.h"
#include "velum/canvas/AggCanvas.h"

CReadoutFrame::CReadoutFrame(const Velum::CRect& size, void* parentWindow, Velum::CVelumineEditor* editor)
    : CFrame(size, parentWindow, editor) {}

void CReadoutFrame::setReadoutText(const char* text) {
    if (label_) label_->setText(text);
}

void CReadoutFrame::draw(Velum::CDrawContext* context) {
    if (context) {
        if (CAggCanvas* canvas = context->getCanvas()) canvas->setTextFlip(2);
    }
    CFrame::draw(context);
}
