// The steps of the host program between its command line and its output, for
// the tests that render a module as the program does.
#pragma once
#include <string>

#include "host_options.h"
#include "vst2_host.h"

namespace vst2host {

// The source the options name (their WAV file or generated signal) with the
// silence after it, and the side-chain; false with a message.
bool makeInputs(const HostOptions& options, Audio& main, Audio& side, std::string& error);

// Starts the loaded effect as the options say, its chunk loaded and its
// parameters set or queued, and makes `audio` of what it hears: `main`, and
// `side` on the inputs past the main pair of an effect that has them. False
// with a message when the effect refuses.
bool setUpEffect(Host& host, const HostOptions& options, const Audio& main, const Audio& side, Audio& audio,
                 std::string& error);

}  // namespace vst2host
