// Loading the binding through the test host, with the module's descriptions or
// a test's own.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "halyard/vst2/HalyardVST.h"
#include "test_support.h"
#include "vst2_host.h"
#include "vst2_test_effect.h"

namespace vst2test {

template <HalyardVST::DescriptionFiller Fill = fillPluginDescription>
AEffect* entryWith(audioMasterCallback audioMaster) {
    // Only the AEffect is handed back; nothing here keeps the new object.
    return (new HalyardVST(audioMaster, Fill))->getAeffect();
}

class Vst2Test : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        config = Config{};
    }
    AEffect* load(vst2host::EntryFunction entry = entryWith<>) {
        // A failed load is reported without stopping the test, because a fatal assertion can't be
        // used in a function that returns a value.
        std::string error;
        EXPECT_TRUE(host.loadEntry(entry, error)) << error;
        return host.effect();
    }
    // Going through AudioEffect first keeps the address right if the class has several bases.
    HalyardVST* binding() { return static_cast<HalyardVST*>(static_cast<AudioEffect*>(host.effect()->object)); }

    vst2host::Host host;
};

}  // namespace vst2test
