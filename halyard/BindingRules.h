// What every binding does alike between its host and the plug-in object: the
// loop a host block runs through, and which parameter a host sees as bypass.
#pragma once
#include <cstdint>

#include "halyard/ProcessContext.h"

namespace Halyard {

class HalyardOS;
class HostSetting;

struct SubBlockOptions {
    int32_t maxFrames = 0;               // the most a sub-block may hold; 0 for no limit
    bool wholeBelowTwoSlices = false;    // a block shorter than two preferred sub-blocks runs whole
    HostSetting* hostSetting = nullptr;  // each queued change marked the host's while applied
    // Called after each sub-block, once the context has moved on.
    void (*afterSubBlock)(ProcessContext& context, void* user) = nullptr;
    void* user = nullptr;
};

// Runs context.frames frames through the plug-in object in sub-blocks of the
// effect's preferred size (the whole block when it has none or a larger one,
// or with wholeBelowTwoSlices when the block is shorter than two of them),
// each ending where the next queued parameter change is due; the changes due
// at a sub-block's start are applied first. The context's channels and
// transport move on with each sub-block; context.frames is left at the last
// sub-block's length.
void runSubBlocks(HalyardOS& plugin, ProcessContext& context, double sampleRate, const SubBlockOptions& options = {});

// A host's bypass parameter: the identity "kBypass" or "Bypass" in any mix of
// cases. A binding flags the first such row and no other.
bool isBypassParameter(const char* id);

}  // namespace Halyard
