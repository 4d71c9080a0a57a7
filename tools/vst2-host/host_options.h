// The host program's command line, read into plain options: what to load, the
// source, the settings to make and what to write. Reading it touches no file.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "editor_window.h"
#include "vst2_host.h"

namespace vst2host {

extern const char kUsage[];

// A parameter set at a time of the input.
struct TimedSetting {
    double seconds;
    int index;
    float value;
};

struct HostOptions {
    std::string plugin;
    std::string input;         // a WAV file as the source; empty: a generated signal
    std::string source;        // the generator's option ("--sine", "--phrase" ...); empty: a 440 Hz sine
    double sourceValue = 0.0;  // its frequency or seed
    double seconds = 1.0;
    double silence = 0.0;
    double rate = 44100.0;
    int block = 512;
    std::string sidechain;  // a WAV file, "main" or "silence"; empty: silence
    std::string output;
    std::string loadChunk;
    std::string saveChunk;
    std::vector<std::pair<int, float>> params;
    std::vector<TimedSetting> timedParams;
    bool bypass = false;
    bool listParams = false;
    bool listCallbacks = false;
    bool editor = false;
    bool help = false;
    EditorOptions editorOptions;
    HostConfig config;
};

struct CommandLine {
    HostOptions options;
    std::string error;  // why the command line was refused; empty when it is good
};

// argv[1] .. argv[argc - 1]. With --help the rest is not read.
CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace vst2host
