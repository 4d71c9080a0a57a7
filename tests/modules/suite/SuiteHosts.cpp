/*
 * Wraps the VST2, VST3 and AAX test hosts in the steps the tests repeat: load, feed a block, open
 * and close an editor. Failures are recorded as gtest expectations in the helpers, so a caller
 * still has to look at the result before going on.
 */
#include "SuiteHosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ModuleSuite {

using namespace Steinberg;

std::string bindingName(const ::testing::TestParamInfo<Binding>& info) {
    switch (info.param) {
    case Binding::Vst2: return "Vst2";
    case Binding::Vst3: return "Vst3";
    case Binding::Aax: return "Aax";
    }
    return "Unknown";
}

bool loadVst2(vst2host::Host& host) {
    std::string error;
    const bool loaded = host.loadModule(config().moduleFile, error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

std::vector<uint8_t> stateOf(Vst::IComponent* component) {
    vst3host::MemoryStream s;
    EXPECT_EQ(component->getState(&s), kResultOk);
    return s.data;
}

std::vector<int> inputBuses() { return entry().sidechain ? std::vector<int>{2, 2} : std::vector<int>{2}; }

void fillInputs(vst3host::Buses& in, float* const* input, int n) {
    // The flat channel list is split into stereo pairs: with two buses, input[2] and input[3]
    // become the left and right of bus 1.
    for (int c = 0; c < 2 * int(in.buffers.size()); ++c) std::copy_n(input[c], n, in.channel(c / 2, c % 2));
}

tresult processBlock(vst3host::Instance& i, vst3host::Buses& in, vst3host::Buses& out, int n,
                     vst3host::ParameterChanges* changes, Vst::ProcessContext* context) {
    // The structure only borrows the buffers of both bus sets, so they must outlive the call.
    Vst::ProcessData data;
    data.numSamples = n;
    data.numInputs = int32(in.buffers.size());
    data.numOutputs = 1;
    data.inputs = in.buffers.data();
    data.outputs = out.buffers.data();
    data.inputParameterChanges = changes;
    data.processContext = context;
    return i.processor->process(data);
}

// A view whose attachment failed is still returned, and the caller closes it like any other.
IPlugView* openVst3Editor(vst3host::Instance& i) {
    IPlugView* view = i.controller->createView("editor");
    EXPECT_NE(view, nullptr);
    if (view) {
        EXPECT_EQ(view->attached(kNativeWindow, "X11EmbedWindowID"), kResultOk);
    }
    return view;
}

void closeVst3Editor(IPlugView*& view) {
    if (!view) return;
    // The view is detached from the window before its reference is given up.
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
    view = nullptr;
}

std::vector<float*> aaxInputs(aaxhost::Instance& a, float* main[2], float* side) {
    // The index is the side channel's position in the list returned below, after the main pair; it
    // is 0 without a side-chain.
    a.sidechainIndex = entry().sidechain ? 2 : 0;
    if (!entry().sidechain) return {main[0], main[1]};
    return {main[0], main[1], side};
}

AaxModule::AaxModule() {
    std::string error;
    module = aaxhost::Module::load(config().moduleFile, &error);
    EXPECT_TRUE(module) << error;
    if (module) {
        EXPECT_EQ(module->startAndRegister(collection), AAX_SUCCESS);
    }
    // This is checked even after a failed load; loaded() repeats the condition for callers to
    // test.
    EXPECT_EQ(collection.effects.size(), 1u);
}

void openAaxEditor(aaxhost::Instance& a, aaxhost::ViewContainer& view) {
    if (!a.gui()) {
        // A failed assertion returns from this helper only, leaving the view unattached while the
        // caller runs on.
        ASSERT_NE(a.createGui(), nullptr);
    }
    a.attachView(&view);
}

}  // namespace ModuleSuite
