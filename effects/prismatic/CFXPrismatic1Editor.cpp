#include "effects/prismatic/CFXPrismatic1Editor.h"

#include <cstring>

#include "effects/prismatic/CFFTEditor.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "velum/CFrame.h"

namespace Prismatic {

const char kNotifyEnvelopeChanged[] = "NotifyEnvelopeChanged";
const char kNotifyMorphEnvelopeChanged[] = "NotifyMorphEnvelopeChanged";
const char kNotifyPresetChanged[] = "NotifyPresetChanged";
const char kNotifyBPMChanged[] = "NotifyBPMChanged";

CFXPrismatic1Editor::CFXPrismatic1Editor(CFXPrismatic1* effect) : CFXGenericEditor(effect) {}

bool CFXPrismatic1Editor::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CFXPrismatic1Editor") == 0) || CFXGenericEditor::isTypeOf(className);
}

void CFXPrismatic1Editor::idle() {
    const uint32_t pending = m_pending.exchange(0, std::memory_order_acq_rel);
    if (!pending) return;
    if (pending & kEditModeChanged) notify(nullptr, kNotifyEditModeChanged);
    if (pending & kEnvelopeChanged) notify(nullptr, kNotifyEnvelopeChanged);
    if (pending & kMorphEnvelopeChanged) notify(nullptr, kNotifyMorphEnvelopeChanged);
    Velum::CFrame* frame = getFrame();
    if ((pending & kPresetChanged) && frame) frame->notify(nullptr, kNotifyPresetChanged);
    if ((pending & kBPMChanged) && frame) frame->notify(nullptr, kNotifyBPMChanged);
    if (pending & kRedraw) setDirty(true);
}

}  // namespace Prismatic
