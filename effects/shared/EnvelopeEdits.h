// The envelope menu of the modules' curve editors and its edits on a breakpoint
// model: copy and paste of start value and points, invert, reverse and reset.
// GUI thread; each edit swaps the whole point list in under the model's lock.
#pragma once
#include <cstdint>
#include <vector>

#include "dsp/CNPointEnvelope.h"
#include "dsp/EnvelopePoint.h"

namespace libFX {
class libFXPingPongEnvelope;
}
namespace Velum {
class CFrame;
}

namespace EnvelopeEdits {

// Tags of the envelope menu.
constexpr int32_t kCopyTag = 0x434F5059;     // 'COPY'
constexpr int32_t kPasteTag = 0x50535445;    // 'PSTE'
constexpr int32_t kInvertTag = 0x464C5058;   // 'FLPX'
constexpr int32_t kReverseTag = 0x464C5059;  // 'FLPY'
constexpr int32_t kResetTag = 0x52534554;    // 'RSET'

// Pops up "Copy", `pasteTitle` (disabled unless pasteEnabled), a separator,
// `invertTitle`, "Reverse", a separator and "Reset" at the frame's last mouse
// position. The chosen entry's tag, 0 when none; the frame's focus view is
// cleared afterwards either way.
int32_t runMenu(Velum::CFrame* frame, const char* pasteTitle, bool pasteEnabled, const char* invertTitle);

// A copied curve: the start value and every point record.
struct CurveCopy {
    float startValue = 1.0f;
    std::vector<EnvelopePoint> points;
};

void copyCurve(DSP::CNPointEnvelope& model, CurveCopy& out);
// Start value and points replaced by the copied ones.
void pasteCurve(DSP::CNPointEnvelope& model, const CurveCopy& copy);
// Start value and every point value v become 1 - v.
void invert(DSP::CNPointEnvelope& model);
// The curve played backwards: the last value becomes the start value, the points
// come in reverse order with the value of the point before each (the old start
// for the first) and negated bends. `rendering`, when given, stops rendering its
// table meanwhile. Without points nothing changes (false).
bool reverse(DSP::CNPointEnvelope& model, libFX::libFXPingPongEnvelope* rendering);
// Start 1, one point at 1000 with value 0 and curve 0: a linear fall.
void reset(DSP::CNPointEnvelope& model);

}  // namespace EnvelopeEdits
