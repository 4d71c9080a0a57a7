#include "effects/sweepline/CFXSweeplineEditor.h"

#include <algorithm>
#include <cstring>

#include "effects/sweepline/CFXSweepline.h"

namespace Sweepline {

CFXSweeplineEditor::CFXSweeplineEditor(CFXSweepline* effect) : CFXGenericEditor(effect) {}

bool CFXSweeplineEditor::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CFXSweeplineEditor") == 0) || CFXGenericEditor::isTypeOf(className);
}

void CFXSweeplineEditor::feedDisplays(const StereoBuffers&, int32_t) {}

void CFXSweeplineEditor::refreshFromEffect() {}

void CFXSweeplineEditor::setSampleRate(float) {}

void CFXSweeplineEditor::setActivePage(int32_t page) {
    m_page.store(std::clamp(page, 0, kPageCount - 1), std::memory_order_relaxed);
}

}  // namespace Sweepline
