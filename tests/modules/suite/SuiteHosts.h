// What the suite's tests share of the bindings' test hosts: loading the
// module into each, and running one block through a VST3 or AAX instance.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SuiteConfig.h"
#include "modules/kit/ModuleEntry.h"
#include "tools/aax-host/AaxHost.h"
#include "vst2_host.h"
#include "vst3_host.h"

namespace ModuleSuite {

inline const ModuleKit::ModuleEntry& entry() { return ModuleKit::thisModule(); }

// The bindings a module is driven through, and a test parameter's name for each.
enum class Binding { Vst2, Vst3, Aax };
inline constexpr Binding kBindings[] = {Binding::Vst2, Binding::Vst3, Binding::Aax};
std::string bindingName(const ::testing::TestParamInfo<Binding>& info);

// One of three types made for the binding, as their common base.
template <typename Base, typename ForVst2, typename ForVst3, typename ForAax>
std::unique_ptr<Base> makeFor(Binding binding) {
    switch (binding) {
    case Binding::Vst2: return std::make_unique<ForVst2>();
    case Binding::Vst3: return std::make_unique<ForVst3>();
    case Binding::Aax: return std::make_unique<ForAax>();
    }
    return nullptr;
}

// A host's own window id (an X11 window, say); the module shows a headless child in it.
inline void* const kNativeWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(0x3a00007));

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

// The controller's editor made and attached to the host's window; null (and a
// failure reported) when the controller makes none.
Steinberg::IPlugView* openVst3Editor(vst3host::Instance& i);
// Removed and released; the view is null after, and nothing happens when it was.
void closeVst3Editor(Steinberg::IPlugView*& view);

class Vst3Module {
public:
    Vst3Module() { loaded = module.load(config().bundle); }
    ~Vst3Module() { module.unload(); }
    vst3host::Module module;
    bool loaded = false;
};

// ---- AAX

// The chunk that holds every module's whole state.
inline constexpr AAX_CTypeID kAaxChunkId = AAX_FourCC("sNRK");

// The main pair and, where the module takes one, the mono side-chain channel
// the instance is told of.
std::vector<float*> aaxInputs(aaxhost::Instance& a, float* main[2], float* side);

// The instance's GUI made where it has none yet, then attached to the view.
void openAaxEditor(aaxhost::Instance& a, aaxhost::ViewContainer& view);

class AaxModule {
public:
    AaxModule();
    bool loaded() const { return module && collection.effects.size() == 1; }
    std::unique_ptr<aaxhost::Module> module;
    aaxhost::Collection collection;
};

}  // namespace ModuleSuite
