/*
 * Draws the preset folder of an effect with two buttons under it and handles clicks on them. The
 * constructor fixes the rectangles that drawing and hit testing share. The folder itself is not
 * stored here: draw, openFolder and selectFolder each ask for it by effectName_, so a new choice
 * shows at the next redraw. A click sets a hover level to 255, and draw lowers it step by step.
 */
#include "insertfx/CContentLocationView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "CORE/CoreMessageBox.h"
#include "CORE/CoreRegistry.h"
#include "insertfx/CSingleFXPresetInterface.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFileSelector.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"

namespace Velum {

CContentLocationView::CContentLocationView(const CRect& rect, const char* effectName)
    : CView(rect), effectName_(effectName) {
    const double l = rect.left, t = rect.top, r = rect.right;
    titleRect_ = CRect(std::min(l, r), t, std::max(l, r), t + 12);
    // The edges lie on half coordinates, so that a line about one unit wide covers a single row of
    // pixels: a left edge of 10.3 becomes 10.5, and a right edge of 200.7 becomes 199.5.
    pathBox_ = CRect(std::floor(l) + 0.5, std::floor(t + 14) + 0.5, std::floor(r) - 0.5, std::floor(t + 28) - 0.5);
    const double x = pathBox_.left, b = pathBox_.bottom;
    selectButton_ = CRect(x, b + 3, x + 100, b + 17);
    openButton_ = CRect(x + 103, b + 3, x + 203, b + 17);
}

void CContentLocationView::draw(CDrawContext* context) {
    if (!context) return;
    context->setFont(getDefaultFontDesc(), 12.0, 1);
    context->setFontColor(kPageTextColor);
    context->drawString("Preset Path", titleRect_, true, 1);
    context->setLineWidth(0.9);
    context->setFrameColor(kPageLineColor);
    context->drawRect(pathBox_, kDrawStroked);

    const char* folder = getContentLocation(effectName_);
    context->setFont(getDefaultFontDesc(), 10.0, 1);
    CRect text(pathBox_.left + 3, pathBox_.top, pathBox_.right - 3, pathBox_.bottom);
    // A folder name wider than the box is drawn behind "...", in a rectangle that begins 12 units
    // further right to leave room for the dots.
    if (folder && context->getStringWidth(folder) > text.getWidth()) {
        context->drawString("...", text, true, 0);
        context->drawString(folder, CRect(text.left + 12, text.top, text.right, text.bottom), true, 2);
    } else if (folder) {
        context->drawString(folder, text, true, 0);
    }
    context->drawLine(size_.left + 0.5, size_.bottom - 0.5, size_.right - 0.5, size_.bottom - 0.5);

    context->setFont(getDefaultFontDesc(), 12.0, 1);
    struct Button {
        const CRect& rect;
        const char* label;
        int32_t hover;
    };
    const Button buttons[] = {{selectButton_, "Select...", selectHover_}, {openButton_, "Open...", openHover_}};
    for (const Button& b : buttons) {
        // The hover level sets the opacity: 20 at rest, and 255 right after a click, where 20 +
        // 255 is capped.
        context->setFillColor(CColor(161, 163, 193, static_cast<uint8_t>(std::min(255, 20 + b.hover))));
        context->setFrameColor(kPageButtonFrameColor);
        context->drawRoundRect(b.rect, 2.0f, kDrawFilledAndStroked);
        context->drawString(b.label, b.rect, true, 1);
    }
    // The highlight of a clicked button fades out over the following redraws.
    const bool fading = selectHover_ > 0 || openHover_ > 0;
    // Each redraw takes 10 off, so a full highlight of 255 is down to 0 after 26 redraws.
    selectHover_ = std::max(0, selectHover_ - 10);
    openHover_ = std::max(0, openHover_ - 10);
    // The order matters: this drawing is marked done first, then another is requested while
    // fading. Since fading was read before the subtraction, one more redraw follows the step to 0
    // and shows the resting colour.
    setDirty(false);
    if (fading) setDirty(true);
}

CMouseEventResult CContentLocationView::onMouseDown(CPoint& where, const CMouseButtons&) {
    if (openButton_.pointInside(where)) {
        openHover_ = 255;
        setDirty(true);
        openFolder();
    } else if (selectButton_.pointInside(where)) {
        selectHover_ = 255;
        setDirty(true);
        selectFolder();
    }
    // Clicks outside both buttons are reported as handled too.
    return kMouseEventHandled;
}

// The folder goes to the desktop's opener as a single argument, and only when it exists.
void CContentLocationView::openFolder() {
    const char* folder = getContentLocation(effectName_);
    if (!folder || !*folder) return;
    std::error_code error;
    // The error_code overload returns false for a path that cannot be examined, where the plain
    // one would throw.
    if (!std::filesystem::is_directory(folder, error)) return;
    openWithShell(folder);
}

void CContentLocationView::selectFolder() {
    CFileSelector selector(frame_);
    const char* current = getContentLocation(effectName_);
    selector.setInitialDirectory(current ? current : "", true);
    if (!selector.run(CFileSelector::kFolder)) return;
    const std::vector<std::string> chosen = selector.getSelectedFiles();
    if (chosen.empty()) return;
    std::string path = chosen.front();
    // Stored paths use forward slashes and end in one: C:\Presets becomes C:/Presets/.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path += '/';
    setContentLocation(effectName_, path.c_str());
    // Sent after the new location is stored, so a listener that asks for the folder gets the new
    // one.
    if (frame_) frame_->notify(this, kNotifyPresetFolderChanged);
    setDirty(true);
}

}  // namespace Velum
