/*
 * Cuts a host block into sub-blocks so that queued parameter changes take effect on the frame they
 * are due, and tells a bypass parameter by its ID.
 */
#include "halyard/BindingRules.h"

#include <algorithm>
#include <strings.h>

#include "CORE/CoreThreads.h"
#include "halyard/HalyardOS.h"

namespace Halyard {

void runSubBlocks(HalyardOS& plugin, ProcessContext& context, double sampleRate, const SubBlockOptions& options) {
    const int32_t frames = context.frames;
    if (frames <= 0) return;
    int32_t slice = plugin.getSubBlockSize();
    // The product is taken in 64 bits so that a large slice cannot overflow. With slices of 64,
    // 100 frames run whole and 128 run as two.
    if (slice <= 0 || slice > frames || (options.wholeBelowTwoSlices && frames < 2 * int64_t(slice))) slice = frames;
    if (options.maxFrames > 0) slice = std::min(slice, options.maxFrames);
    TransportInfo& t = context.transport;
    const double beatsPerSample = t.tempo > 0.0f && sampleRate > 0.0 ? 1.0 / (60.0 / t.tempo * sampleRate) : 0.0;
    for (int32_t remaining = frames; remaining > 0;) {
        int32_t n = std::min(remaining, slice);
        plugin.applyDueParameterChanges(n, options.hostSetting);
        // The call may shorten n to end at the next change; holding it to at least 1 keeps the
        // loop advancing.
        n = std::clamp(n, int32_t(1), remaining);
        context.frames = n;
        plugin.process(&context);
        context.advanceInputs(n);
        context.advanceOutputs(n);
        t.samplesToNextBeat -= n;
        t.samplePosition += n;
        t.musicalPosition += n * beatsPerSample;
        remaining -= n;
        if (options.afterSubBlock) options.afterSubBlock(context, options.user);
    }
}

bool isBypassParameter(const char* id) {
    return id && (strcasecmp(id, "kBypass") == 0 || strcasecmp(id, "Bypass") == 0);
}

}  // namespace Halyard
