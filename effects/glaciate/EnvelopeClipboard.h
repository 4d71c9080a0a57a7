// The envelope clipboard of the module: one record shared by every curve editor
// and step editor of all open Glaciate editors. It lives for the whole process, so
// curves and step patterns travel between envelopes and between instances. GUI
// thread only; no lock.
#pragma once
#include <cstdint>
#include <vector>

#include "dsp/BlockTable.h"
#include "dsp/EnvelopePoint.h"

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
    // Curve copy.
    float startValue = 1.0f;
    int32_t pointCount = 0;
    std::vector<EnvelopePoint> points;
    // Step copy.
    uint32_t stepCount = 0;
    BlockTable::Entry steps[kStepCapacity] = {};
};

// Tags of the envelope menu.
constexpr int32_t kEnvelopeCopyTag = 0x434F5059;     // 'COPY'
constexpr int32_t kEnvelopePasteTag = 0x50535445;    // 'PSTE'
constexpr int32_t kEnvelopeFlipTag = 0x464C5058;     // 'FLPX'
constexpr int32_t kEnvelopeReverseTag = 0x464C5059;  // 'FLPY'
constexpr int32_t kEnvelopeResetTag = 0x52534554;    // 'RSET'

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
