// Fixture of the AAX binding tests: the test effect registered in-process and
// instances driven through the test host.
#pragma once
#include <memory>
#include <vector>

#include "aax_testfx.h"
#include "halyard/aax/AAXAlgorithm.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"
#include "test_support.h"
#include "tools/aax-host/AaxHost.h"

namespace aaxfx {

enum Component { kMono = 0, kMonoToStereo = 1, kStereo = 2 };

class AaxTest : public qor_test::HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers the module's effects into a fresh collection (hooks as
    // configured now) and answers its first effect.
    const aaxhost::EffectRecord& describe();
    // A new, initialised instance of a component of the last described effect.
    aaxhost::Instance& instance(Component component);
    static Halyard_AAX_Wrapper* wrapperOf(aaxhost::Instance& i);
    static CKeystone_HalyardPlugin* pluginOf(aaxhost::Instance& i);

    std::vector<std::unique_ptr<aaxhost::Collection>> collections;
    std::vector<std::unique_ptr<aaxhost::Instance>> instances;
};

}  // namespace aaxfx
