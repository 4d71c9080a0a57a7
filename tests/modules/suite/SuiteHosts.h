// What the suite's tests share of the bindings' test hosts: loading the
// module into each, and running one block through a VST3 or AAX instance.
#pragma once
#include <memory>
#include <vector>

#include "SuiteConfig.h"
#include "modules/kit/ModuleEntry.h"
#include "tools/aax-host/AaxHost.h"
#include "vst2_host.h"
#include "vst3_host.h"

namespace ModuleSuite {

inline const ModuleKit::ModuleEntry& entry() { return ModuleKit::thisModule(); }

// ---- VST2

// The module into the host; a failure is reported.
bool loadVst2(vst2host::Host& host);

// ---- VST3

std::vector<uint8_t> stateOf(Steinberg::Vst::IComponent* component);

// The input buses: the main pair and, where the module takes one, the side-chain pair.
std::vector<int> inputBuses();

// Copies n frames of the suite's input channels into the input buses.
void fillInputs(vst3host::Buses& in, float* const* input, int n);

// One block of n frames from buses `in` to bus `out`; changes and context may be null.
Steinberg::tresult processBlock(vst3host::Instance& i, vst3host::Buses& in, vst3host::Buses& out, int n,
                                vst3host::ParameterChanges* changes, Steinberg::Vst::ProcessContext* context);

class Vst3Module {
public:
    Vst3Module() { loaded = module.load(config().bundle); }
    ~Vst3Module() { module.unload(); }
    vst3host::Module module;
    bool loaded = false;
};

// ---- AAX

// The main pair and, where the module takes one, the mono side-chain channel
// the instance is told of.
std::vector<float*> aaxInputs(aaxhost::Instance& a, float* main[2], float* side);

class AaxModule {
public:
    AaxModule();
    bool loaded() const { return module && collection.effects.size() == 1; }
    std::unique_ptr<aaxhost::Module> module;
    aaxhost::Collection collection;
};

}  // namespace ModuleSuite
