/*
 * Carries a curve or a step pattern from one envelope to another through a single static record. A
 * copy overwrites the record's source name, kind and matching payload; a paste first checks the
 * kind and returns false without touching the target if it differs. The menu makes the same check
 * to enable its paste entry and to show the source name in it.
 */
#include "effects/glaciate/editor/EnvelopeClipboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/CNPointEnvelope.h"
#include "effects/glaciate/editor/StepEnvelopeEditor.h"

namespace Glaciate {

namespace {
EnvelopeClipboard clipboard;

constexpr const char* kSourceNames[] = {"Time", "Pitch", "Misc1", "Misc2", "Misc3", "Misc4"};

void setSourceName(int32_t envelope) {
    std::snprintf(clipboard.sourceName, sizeof(clipboard.sourceName), "%s", envelopeSourceName(envelope));
}
}  // namespace

EnvelopeClipboard& envelopeClipboard() { return clipboard; }

const char* envelopeSourceName(int32_t envelope) {
    return envelope >= 0 && envelope < int32_t(std::size(kSourceNames)) ? kSourceNames[envelope] : "";
}

void copyCurveToClipboard(DSP::CNPointEnvelope& model, int32_t envelope) {
    setSourceName(envelope);
    clipboard.kind = EnvelopeClipboard::kCurve;
    EnvelopeEdits::copyCurve(model, clipboard.curve);
}

bool pasteCurveFromClipboard(DSP::CNPointEnvelope& model) {
    if (clipboard.kind != EnvelopeClipboard::kCurve) return false;
    EnvelopeEdits::pasteCurve(model, clipboard.curve);
    return true;
}

void copyStepsToClipboard(BlockTable& table, int32_t envelope) {
    setSourceName(envelope);
    clipboard.kind = EnvelopeClipboard::kSteps;
    // The smallest limit wins, which keeps both arrays in bounds: a 16-step cycle in a 64-entry
    // table copies 16 entries.
    const uint32_t count = std::min({table.stepsPerCycle(), table.count(), uint32_t(EnvelopeClipboard::kStepCapacity)});
    clipboard.stepCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const BlockTable::Entry* e = table.entry(i);
        clipboard.steps[i] = {e->word, libFX::GUI::StepEnvelopeEditor::loadLevel(e)};
    }
}

bool pasteStepsFromClipboard(BlockTable& table) {
    if (clipboard.kind != EnvelopeClipboard::kSteps) return false;
    // Limited by the table's size and not by its cycle length: 32 stored steps pasted onto a
    // 16-step cycle in a 64-entry table write 32 entries.
    const uint32_t count = std::min(clipboard.stepCount, table.count());
    for (uint32_t i = 0; i < count; ++i) {
        BlockTable::Entry* e = table.entry(i);
        float level = clipboard.steps[i].level;
        if (table.mode == 0)
            level = std::fabs(level);
        else if (table.mode == 1)
            level = -std::fabs(level);
        // Goes through the atomic stores because the engine may be reading the table during a
        // paste.
        libFX::GUI::StepEnvelopeEditor::storeEntry(e, clipboard.steps[i].word, level);
    }
    return true;
}

int32_t runEnvelopeMenu(Velum::CFrame* frame, int32_t pasteKind) {
    const bool paste = clipboard.kind == pasteKind;
    char title[64] = "Paste";
    if (paste) std::snprintf(title, sizeof(title), "Paste (%s)", clipboard.sourceName);
    return EnvelopeEdits::runMenu(frame, title, paste, "Flip");
}

}  // namespace Glaciate
