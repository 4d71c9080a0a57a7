// Blocks through a plug-in object as a binding hands them over: one stereo
// bus in and out, 120 BPM.
#pragma once
#include <algorithm>
#include <vector>

#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"

namespace qor_test {

inline void runPluginBlock(CKeystone_HalyardPlugin& plugin, float* inL, float* inR, float* outL, float* outR, int n) {
    float* inputs[2] = {inL, inR};
    float* outputs[2] = {outL, outR};
    Halyard::ProcessContext context(inputs, 1, outputs, 1, n);
    context.transport.tempo = 120.0f;
    plugin.process(&context);
}

// The left output of a signal on both inputs, in blocks.
inline std::vector<float> runPlugin(CKeystone_HalyardPlugin& plugin, const std::vector<float>& in, int block) {
    std::vector<float> l = in, r = in, outL(in.size()), outR(in.size());
    for (size_t done = 0; done < in.size(); done += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), in.size() - done));
        runPluginBlock(plugin, &l[done], &r[done], &outL[done], &outR[done], n);
    }
    return outL;
}

}  // namespace qor_test
