/*
 * Paints a version line and four fixed credit lines into five rectangles laid out once in the
 * constructor. The version text is put together at the first draw, when the editor can be asked
 * for the host format name, and is then reused.
 */
#include "insertfx/CCreditsView.h"

#include "halyard/HalyardOS.h"
#include "insertfx/EditorDrawing.h"
#include "velum/CDrawContext.h"
#include "velum/CFontDesc.h"
#include "velum/CFrame.h"
#include "velum/CVelumineEditor.h"

namespace Velum {

const char* const CCreditsView::kVersion = "1.0.9";
const char* const CCreditsView::kCreditLines[4] = {
    "Concept and design: the QOR sound team",
    "Code and design: the QOR engineering team",
    "Additional code and GUI design: the QOR interface team",
    "More effects and updates on the maker's web site",
};

CCreditsView::CCreditsView(const CRect& rect, const char* pluginName)
    : CView(rect), pluginName_(pluginName ? pluginName : "") {
    // The step between lines is cut to whole pixels: a view 103 high gives 20, so lines start 0,
    // 20, 40, 60 and 80 below its top.
    const int e = static_cast<int>(rect.getHeight() / 5);
    for (int i = 0; i < 5; ++i) lines_[i] = CRect(rect.left, rect.top + e * i, rect.right, rect.top + e * i + 13);
}

void CCreditsView::draw(CDrawContext* context) {
    if (!context) return;
    context->setFont(getDefaultFontDesc(), 11.0, 1);
    context->setFontColor(kPageCreditsColor);
    // Once built the text is never empty, so emptiness marks it as not built yet.
    if (versionText_.empty()) {
        const char* host = "";
        CVelumineEditor* editor = getEditor();
        if (editor && editor->getPlugin()) host = editor->getPlugin()->getHostFormatName();
        versionText_ = "Version: " + pluginName_ + " - " + kVersion + " 64bit " + (host ? host : "");
    }
    context->drawString(versionText_.c_str(), lines_[0], true, 1);
    for (int i = 0; i < 4; ++i) context->drawString(kCreditLines[i], lines_[i + 1], true, 1);
    setDirty(false);
}

}  // namespace Velum
