// The envelope clipboard of the module: one record shared by every curve editor
// and step editor of all open Glaciate editors. It lives for the whole process, so
// curves and step patterns travel between envelopes and between instances. GUI
// thread only; no lock.
#pragma once
#include <cstdint>

#include "dsp/BlockTable.h"
#include "dsp/EnvelopePoint.h"
#include "effects/shared/EnvelopeEdits.h"

namespace DSP {
class CNPointEnvelope;
}
namespace Velum {
class CFrame;
}

namespace Glaciate {

struct EnvelopeClipboard {
    enum Kind : int32_t { kEmpty = 0, kCurve = 1, kSteps = 2 };
    static constexpr int32_t kStepCapacity = 1000;

    int32_t kind = kEmpty;
    char sourceName[32] = {};
    // Curve copy: start value and points.
    EnvelopeEdits::CurveCopy curve;
    // Step copy.
    uint32_t stepCount = 0;
    BlockTable::Entry steps[kStepCapacity] = {};
};

// Tags of the envelope menu.
constexpr int32_t kEnvelopeCopyTag = EnvelopeEdits::kCopyTag;
constexpr int32_t kEnvelopePasteTag = EnvelopeEdits::kPasteTag;
constexpr int32_t kEnvelopeFlipTag = EnvelopeEdits::kInvertTag;
constexpr int32_t kEnvelopeReverseTag = EnvelopeEdits::kReverseTag;
constexpr int32_t kEnvelopeResetTag = EnvelopeEdits::kResetTag;

// The process-wide record.
EnvelopeClipboard& envelopeClipboard();

// "Time", "Pitch", "Misc1" .. "Misc4" for envelopes 0..5; "" otherwise.
const char* envelopeSourceName(int32_t envelope);

// Copies the model's start value and every point record; kind becomes kCurve.
void copyCurveToClipboard(DSP::CNPointEnvelope& model, int32_t envelope);
// With a curve on the clipboard: start value, then the points replaced by the stored
// ones. False (nothing changed) for any other kind.
bool pasteCurveFromClipboard(DSP::CNPointEnvelope& model);

// Copies the table's step count and its first step-count entries (at most 1000);
// kind becomes kSteps.
void copyStepsToClipboard(BlockTable& table, int32_t envelope);
// With steps on the clipboard: the stored entries over the first entries of the
// table (its step count is kept), levels made positive for polarity 0 and negative
// for polarity 1. False (nothing changed) for any other kind.
bool pasteStepsFromClipboard(BlockTable& table);

// Pops up the envelope menu at the frame's last mouse position: "Copy", "Paste (%s)"
// with the source name when the clipboard holds `pasteKind` (else a disabled
// "Paste"), "Flip", "Reverse", "Reset". Returns the chosen entry's tag, 0 when none;
// the frame's focus view is cleared afterwards.
int32_t runEnvelopeMenu(Velum::CFrame* frame, int32_t pasteKind);

}  // namespace Glaciate
