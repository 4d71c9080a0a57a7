// qor-vst2-host: loads a VST2 module, runs a WAV file or a generated signal
// through it and writes the result as a float WAV file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor_window.h"
#include "host_options.h"
#include "host_run.h"
#include "vst2_host.h"

namespace {

int failure(const std::string& text) {
    fprintf(stderr, "qor-vst2-host: %s\n", text.c_str());
    return 1;
}

int run(const vst2host::HostOptions& o) {
    vst2host::Audio main, side, audio;
    std::string error;
    if (!vst2host::makeInputs(o, main, side, error)) return failure(error);

    vst2host::Host host(o.config);
    if (!host.loadModule(o.plugin, error)) return failure(error);
    AEffect* e = host.effect();
    if (o.listParams) {
        printf("%s: unique ID 0x%08X, %d inputs, %d outputs, %d parameters, latency %d\n",
               host.text(effGetEffectName).c_str(), static_cast<unsigned>(e->uniqueID), e->numInputs, e->numOutputs,
               e->numParams, e->initialDelay);
        for (VstInt32 i = 0; i < e->numParams; ++i)
            printf("%3d  %-16s %-16s %-6s %.6f\n", i, host.text(effGetParamName, i).c_str(),
                   host.text(effGetParamDisplay, i).c_str(), host.text(effGetParamLabel, i).c_str(),
                   e->getParameter(e, i));
        return 0;
    }
    if (!vst2host::setUpEffect(host, o, main, side, audio, error)) return failure(error);
    if (o.editor) {
        const bool shown = vst2host::runEditor(host, audio, o.block, o.editorOptions, error);
        host.close();
        return shown ? 0 : failure(error);
    }
    vst2host::Audio result = host.render(audio, o.block);
    if (!o.saveChunk.empty() && !vst2host::writeFileBytes(o.saveChunk, host.getChunk(true), error))
        return failure(error);
    if (o.listCallbacks)
        for (const auto& call : host.calls)
            printf("callback %d index %d value %lld\n", call.opcode, call.index, static_cast<long long>(call.value));
    host.close();
    if (!o.output.empty() && !vst2host::writeFloatWav(o.output, result, error)) return failure(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const vst2host::CommandLine line = vst2host::parseCommandLine(argc, argv);
    if (!line.error.empty()) return failure(line.error);
    if (line.options.help) {
        fputs(vst2host::kUsage, stdout);
        return 0;
    }
    return run(line.options);
}
