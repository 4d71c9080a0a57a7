/*
 * Moves envelope shapes through one static record: a copy function fills it from a curve model or
 * a step table and sets its kind, and the matching paste function checks that kind before writing
 * the content back. The menu reads the same record to decide whether Paste is offered. It only
 * returns a tag, and acting on that tag is left to the caller.
 */
#include "effects/glaciate/EnvelopeClipboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/CNPointEnvelope.h"
#include "effects/glaciate/StepEnvelopeEditor.h"
#include "velum/COptionMenu.h"
#include "velum/CFrame.h"

namespace Glaciate {

namespace {
EnvelopeClipboard clipboard;

constexpr const char* kSourceNames[] = {"Time", "Pitch", "Misc1", "Misc2", "Misc3", "Misc4"};

void setSourceName(int32_t envelope) {
    // Cut to 31 characters if need be and always terminated. An envelope number outside 0 to 5
    // stores an empty name.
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
    clipboard.startValue = model.getStartValue();
    clipboard.points.clear();
    const int32_t count = model.getNumPoints();
    for (int32_t i = 0; i < count; ++i)
        if (const EnvelopePoint* p = model.getPoint(i)) clipboard.points.push_back(*p);
    // Counted from what was stored, not from the model's count, because null points are skipped:
    // five points with one null give 4.
    clipboard.pointCount = int32_t(clipboard.points.size());
}

bool pasteCurveFromClipboard(DSP::CNPointEnvelope& model) {
    if (clipboard.kind != EnvelopeClipboard::kCurve) return false;
    model.setStartValue(clipboard.startValue, true);
    model.removeAllPoints();
    for (const EnvelopePoint& p : clipboard.points) model.insertPoint(-1, p);
    return true;
}

void copyStepsToClipboard(BlockTable& table, int32_t envelope) {
    setSourceName(envelope);
    clipboard.kind = EnvelopeClipboard::kSteps;
    // The smallest of the three wins: a cycle of 16 steps in a table of 32 entries copies 16.
    const uint32_t count =
        std::min({table.stepsPerCycle(), table.count(), uint32_t(EnvelopeClipboard::kStepCapacity)});
    clipboard.stepCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const BlockTable::Entry* e = table.entry(i);
        clipboard.steps[i] = {e->word, libFX::GUI::StepEnvelopeEditor::loadLevel(e)};
    }
}

bool pasteStepsFromClipboard(BlockTable& table) {
    if (clipboard.kind != EnvelopeClipboard::kSteps) return false;
    // 16 stored steps pasted into a table of 32 overwrite entries 0 to 15, and the others keep
    // their content.
    const uint32_t count = std::min(clipboard.stepCount, table.count());
    for (uint32_t i = 0; i < count; ++i) {
        BlockTable::Entry* e = table.entry(i);
        float level = clipboard.steps[i].level;
        // A stored level of -0.5 becomes 0.5 in mode 0 and stays -0.5 in mode 1. Other modes take
        // it with its sign.
        if (table.mode == 0)
            level = std::fabs(level);
        else if (table.mode == 1)
            level = -std::fabs(level);
        libFX::GUI::StepEnvelopeEditor::storeEntry(e, clipboard.steps[i].word, level);
    }
    return true;
}

int32_t runEnvelopeMenu(Velum::CFrame* frame, int32_t pasteKind) {
    using Velum::CMenuItem;
    if (!frame) return 0;
    Velum::CPoint at;
    frame->getLastMousePosition(at);
    auto* menu = new Velum::COptionMenu(Velum::CRect(at.x, at.y, at.x, at.y), nullptr, 0, nullptr, nullptr, 0);
    menu->setFrame(frame);
    auto add = [menu](const char* title, int32_t tag, int32_t flags) {
        if (CMenuItem* item = menu->addEntry(title, -1, flags)) item->setTag(tag);
    };
    add("Copy", kEnvelopeCopyTag, 0);
    if (clipboard.kind == pasteKind) {
        char title[64];
        // At most 7 + 31 + 1 characters and the terminator, 40 bytes in all, so the name is never
        // cut here.
        std::snprintf(title, sizeof(title), "Paste (%s)", clipboard.sourceName);
        add(title, kEnvelopePasteTag, 0);
    } else {
        add("Paste", kEnvelopePasteTag, Velum::kMenuItemDisabled);
    }
    menu->addSeparator();
    add("Flip", kEnvelopeFlipTag, 0);
    add("Reverse", kEnvelopeReverseTag, 0);
    menu->addSeparator();
    add("Reset", kEnvelopeResetTag, 0);
    int32_t tag = 0;
    if (menu->popup())
        if (CMenuItem* chosen = menu->getCurrent()) tag = chosen->getTag();
    frame->setFocusView(nullptr);
    // The chosen item's tag has been read by now, so nothing of the menu is needed after this
    // call.
    menu->forget();
    return tag;
}

}  // namespace Glaciate
