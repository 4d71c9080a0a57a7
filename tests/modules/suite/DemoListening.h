// What a listener measures of a rendered demo: its peak and loudness, and the
// figures a module's demo checks name (modules/kit/ModuleEntry.h), each of the
// output beside the input it was given.
#pragma once
#include <string>

#include "modules/kit/ModuleEntry.h"
#include "wav_file.h"

namespace ModuleSuite {

// Whether every sample of every channel is finite.
bool allFinite(const vst2host::Audio& audio);
// The largest sample of any channel in dBFS; -inf for silence.
double peakDb(const vst2host::Audio& audio);
// The RMS level of both channels together in dBFS.
double loudnessDb(const vst2host::Audio& audio);

// The check's figure, the output read `latency` frames later than the input
// (both stereo, at the same rate); NaN when the check's part holds no sample
// of the input.
double demoFigure(const ModuleKit::DemoCheck& check, const vst2host::Audio& input, const vst2host::Audio& output,
                  int latency);

// "<shows>: <figure> (wanted <minimum> to <maximum>)".
std::string describe(const ModuleKit::DemoCheck& check, double figure);

}  // namespace ModuleSuite
