// Blocks through a plug-in object as a binding hands them over: one stereo
// bus in and out, 120 BPM.
#pragma once
#include <algorithm>
#include <vector>

#include "halyard/CKeystone_HalyardPlugin.h"
#include "halyard/ProcessContext.h"
#include "allocation_switches.h"
#include "stereo_blocks.h"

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

// x through the plug-in into y in blocks whose length changes every time, 1 to
// 4096 frames, with between(k) called before block k as a host thread would call
// in; answers the allocations that the blocks alone made.
template <class Between>
long allocationsInVaryingBlocks(CKeystone_HalyardPlugin& plugin, const StereoSignal& x, StereoSignal& y,
                                Between between) {
    long allocations = 0;
    size_t at = 0;
    for (int k = 0; at < x.size(); ++k) {
        between(k);
        const int n = int(std::min<size_t>(size_t(1 + (k * 997) % 4096), x.size() - at));
        {
            CountAllocations counter;
            runPluginBlock(plugin, const_cast<float*>(x.l.data()) + at, const_cast<float*>(x.r.data()) + at,
                           y.l.data() + at, y.r.data() + at, n);
            allocations += counter.count();
        }
        at += size_t(n);
    }
    return allocations;
}

}  // namespace qor_test
