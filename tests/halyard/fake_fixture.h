// The fixture of the plug-in tests and a block helper in place of a binding.
#pragma once
#include "fake_plugin.h"
#include "test_support.h"

namespace fake {

// A private home (the effect asks for its content folder) and fresh hooks.
class PluginTest : public qor_test::HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One block of n frames through the plug-in, in place of a binding: input bus
// 0 is (inL, inR), bus 1 (when sideL is set) the side-chain.
void runBlock(CKeystone_HalyardPlugin& plugin, const float* inL, const float* inR, float* outL, float* outR, int n,
              const float* sideL = nullptr, const float* sideR = nullptr, float tempo = 120.0f);

}  // namespace fake
