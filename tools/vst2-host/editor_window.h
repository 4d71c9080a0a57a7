// The effect's editor in a top-level X window of the host's own, with audio running.
#pragma once
#include <string>

#include "vst2_host.h"

namespace vst2host {

struct EditorOptions {
    // Saves what the server shows after this many idle ticks and ends; empty: runs until the
    // window is closed.
    std::string png;
    int ticks = 30;
};

// Opens the editor in a window of its size while the audio loops through the effect on a
// thread of its own, in real time; false with a message when no display answers or the
// effect shows no editor.
bool runEditor(Host& host, const Audio& audio, VstInt32 blockSize, const EditorOptions& options, std::string& error);

}  // namespace vst2host
