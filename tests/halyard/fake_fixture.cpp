/*
 * Starts each plug-in test from a default configuration and runs single blocks through the plug-in
 * without a host binding. Idle callbacks are stopped before the test's home is torn down.
 */
#include "fake_fixture.h"

#include "halyard/IdleList.h"

namespace fake {

void PluginTest::SetUp() {
    qor_test::HomeTest::SetUp();
    config = Config{};
    presetReads.clear();
}

void PluginTest::TearDown() {
    Halyard::IdleList::stopAndClear();
    qor_test::HomeTest::TearDown();
}

void runBlock(CKeystone_HalyardPlugin& plugin, const float* inL, const float* inR, float* outL, float* outR, int n,
              const float* sideL, const float* sideR, float tempo) {
    float* inputs[4] = {const_cast<float*>(inL), const_cast<float*>(inR), const_cast<float*>(sideL),
                        const_cast<float*>(sideR)};
    float* outputs[2] = {outL, outR};
    // The four pointers form two stereo buses; without sideL just the first is announced.
    Halyard::ProcessContext ctx(inputs, sideL ? 2 : 1, outputs, 1, n);
    ctx.transport.tempo = tempo;
    plugin.process(&ctx);
}

}  // namespace fake
