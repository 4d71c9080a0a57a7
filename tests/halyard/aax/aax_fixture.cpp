/*
 * Resets the test configuration before each AAX test, registers the effect on demand and builds
 * instances from the latest registration. Collections are kept for the fixture's lifetime, so
 * records handed to tests stay valid while later calls add more.
 */
#include "aax_fixture.h"

#include "AAX_Exports.h"
#include "halyard/IdleList.h"

namespace aaxfx {

void AaxTest::SetUp() {
    qor_test::HomeTest::SetUp();
    fake::config = fake::Config{};
    fake::presetReads.clear();
}

void AaxTest::TearDown() {
    // Instances go first, while the idle list and the base fixture's set-up still exist.
    instances.clear();
    Halyard::IdleList::stopAndClear();
    qor_test::HomeTest::TearDown();
}

const aaxhost::EffectRecord& AaxTest::describe() {
    collections.push_back(std::make_unique<aaxhost::Collection>());
    EXPECT_EQ(GetEffectDescriptions(collections.back().get()), AAX_SUCCESS);
    EXPECT_EQ(collections.back()->effects.size(), 1u);
    return collections.back()->effects.at(0);
}

aaxhost::Instance& AaxTest::instance(Component component) {
    // Later calls reuse the last registration, so a changed fake::config is not registered again
    // here.
    if (collections.empty()) describe();
    instances.push_back(std::make_unique<aaxhost::Instance>(collections.back()->effects.at(0), component));
    EXPECT_EQ(instances.back()->initialize(), AAX_SUCCESS);
    return *instances.back();
}

Halyard_AAX_Wrapper* AaxTest::wrapperOf(aaxhost::Instance& i) { return dynamic_cast<Halyard_AAX_Wrapper*>(i.effect()); }

CKeystone_HalyardPlugin* AaxTest::pluginOf(aaxhost::Instance& i) {
    Halyard_AAX_Wrapper* w = wrapperOf(i);
    return w ? dynamic_cast<CKeystone_HalyardPlugin*>(w->getPlugin()) : nullptr;
}

}  // namespace aaxfx
