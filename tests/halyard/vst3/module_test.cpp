// The test bundle as a host sees it: exports, factory, class info and one
// instance through its whole lifecycle.
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "elf_symbols.h"
#include "test_support.h"
#include "vst3_host.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Loads the bundle afresh for each test, with the base class set up first and torn down last. A
// failed load is a fatal failure in SetUp, so gtest skips the test body but still runs TearDown;
// unload() therefore has to cope with a module that never loaded.
class Vst3ModuleTest : public qor_test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(module.load(VST3_TEST_BUNDLE)) << module.error();
    }
    void TearDown() override {
        module.unload();
        HomeTest::TearDown();
    }
    vst3host::Module module;
};

// A plain TEST, since it looks at the bundle's symbol table and needs no loaded module. It checks
// both ways: no export outside the list, and none of the five entry points missing.
TEST(Vst3ModuleExports, BundleExportsTheEntryPointsAndNothingElse) {
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(readExportedSymbols(VST3_TEST_BUNDLE, exported, error)) << error;
    std::set<std::string> allowed;
    std::stringstream ss(MODULE_EXPORTS);
    // The list is split at bare commas with no trimming, so a space after a comma would become
    // part of the name and make that export look unexpected.
    for (std::string name; std::getline(ss, name, ',');) allowed.insert(name);
    for (const std::string& s : exported) EXPECT_TRUE(allowed.count(s)) << "unexpected export: " << s;
    for (const char* entry : {"GetPluginFactory", "InitDll", "ExitDll", "ModuleEntry", "ModuleExit"})
        EXPECT_TRUE(exported.count(entry)) << "missing: " << entry;
    const std::string path = VST3_TEST_BUNDLE;
    EXPECT_NE(path.find("QOR Vtfx_x64.vst3/Contents/x86_64-linux/QOR Vtfx_x64.so"), std::string::npos) << path;
}

TEST_F(Vst3ModuleTest, OneFactoryWithItsInterfaces) {
    auto get = reinterpret_cast<GetFactoryProc>(module.symbol("GetPluginFactory"));
    using Flag = bool (*)();
    // ModuleEntry is left out because it takes the library handle and does not fit the Flag
    // signature. The exit functions run while the fixture still holds the factory, so the checks
    // below also show that it survives them.
    for (const char* name : {"InitDll", "ExitDll", "ModuleExit"}) {
        auto fn = reinterpret_cast<Flag>(module.symbol(name));
        ASSERT_NE(fn, nullptr);
        EXPECT_TRUE(fn());
    }
    IPluginFactory* f = module.factory();
    // addRef returns the new count. If the host holds one reference, before is 2 and the release
    // returns it to 1; get() then makes it 2, and the next addRef gives 3, which is before + 1.
    // The two releases restore the start.
    const uint32 before = f->addRef();
    f->release();
    IPluginFactory* again = get();
    EXPECT_EQ(again, f);
    EXPECT_EQ(f->addRef(), before + 1);
    f->release();
    again->release();

    for (const FUID* id : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(f->queryInterface(id->toTUID(), &obj), kResultOk);
        EXPECT_EQ(static_cast<FUnknown*>(obj), static_cast<FUnknown*>(f));
        static_cast<FUnknown*>(obj)->release();
    }
    // Starts as a non-null pointer, so the null check proves that the refused query cleared it.
    void* obj = &obj;
    EXPECT_EQ(f->queryInterface(IComponent::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    PFactoryInfo info;
    ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(info.flags, 16);
    EXPECT_GT(std::strlen(info.vendor), 0u);
}

TEST_F(Vst3ModuleTest, ReleasedFactoryIsBuiltAgain) {
    auto get = reinterpret_cast<GetFactoryProc>(module.symbol("GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    module.unload();  // the last reference; the host library keeps the code mapped
    IPluginFactory* fresh = get();
    ASSERT_NE(fresh, nullptr);
    // The new factory comes with one reference, so addRef gives 2; a larger number would mean an
    // old object had been handed out. Both references are dropped here, and TearDown then unloads
    // a second time.
    EXPECT_EQ(fresh->addRef(), 2u);
    EXPECT_EQ(fresh->countClasses(), 1);
    fresh->release();
    fresh->release();
}

TEST_F(Vst3ModuleTest, ClassInfoOfTheEffect) {
    IPluginFactory2* f = module.factory();
    ASSERT_EQ(f->countClasses(), 1);
    PClassInfo2 info;
    ASSERT_EQ(f->getClassInfo2(0, &info), kResultOk);
    // Hosts store the class id in their projects to find the plug-in again, so a change to these
    // bytes would orphan saved sessions. It is compared with memcmp because it is 16 raw bytes,
    // not a terminated string.
    const unsigned char cid[16] = {0x71, 0x65, 0x54, 0x7A, 0x48, 0x52, 0x4D, 0x57,
                                   0x4C, 0x4A, 0x53, 0x4E, 0x51, 0x67, 0x6C, 0x63};
    EXPECT_EQ(std::memcmp(info.cid, cid, 16), 0);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "QOR Vtfx");
    EXPECT_EQ(info.classFlags, 0u);
    EXPECT_STREQ(info.subCategories, "Fx|Tarnwick");
    EXPECT_STREQ(info.vendor, "Tarnwick");
    EXPECT_STREQ(info.version, "1.0.9");
    EXPECT_STREQ(info.sdkVersion, "VST 3.1.0");
    PClassInfo plain;
    ASSERT_EQ(f->getClassInfo(0, &plain), kResultOk);
    EXPECT_EQ(std::memcmp(plain.cid, cid, 16), 0);
    // With one class, index 1 is the first one out of range.
    EXPECT_EQ(f->getClassInfo(1, &plain), kInvalidArgument);
    void* obj = &obj;
    char wrong[16] = {};
    EXPECT_NE(f->createInstance(wrong, IComponent::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3ModuleTest, WholeLifecycleThroughTheBundle) {
    vst3host::Instance a(module.factory(), 0);
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.start(48000.0, 512), kResultOk);
    ParameterInfo level;
    ASSERT_EQ(a.controller->getParameterInfo(0, level), kResultOk);

    vst3host::Buses in({2}, 512), out({2}, 512);
    in.fill(0, 0, 0.5f);
    in.fill(0, 1, -0.5f);
    vst3host::ParameterChanges changes;
    changes.add(level.id, 0, 0.25);  // Level 0.5
    ProcessData data;
    data.numSamples = 512;
    data.numInputs = data.numOutputs = 1;
    data.inputs = in.buffers.data();
    data.outputs = out.buffers.data();
    data.inputParameterChanges = &changes;
    ASSERT_EQ(a.processor->process(data), kResultOk);
    // The input 0.5 at level 0.5 gives 0.25 on the left, and the right mirrors it. The last frame
    // is compared, well after the change at offset 0.
    EXPECT_NEAR(out.channel(0, 0)[511], 0.25f, 1e-5f);
    EXPECT_NEAR(out.channel(0, 1)[511], -0.25f, 1e-5f);
    EXPECT_EQ(a.controller->getParamNormalized(level.id), 0.25);

    vst3host::MemoryStream state;
    ASSERT_EQ(a.component->getState(&state), kResultOk);

    vst3host::Instance b(module.factory(), 0);
    ASSERT_TRUE(b.valid());
    ASSERT_EQ(b.start(), kResultOk);
    // Reading starts at the stream's position, so it is rewound before the second instance loads
    // what the first one saved.
    state.position = 0;
    ASSERT_EQ(b.component->setState(&state), kResultOk);
    EXPECT_FLOAT_EQ(float(b.controller->getParamNormalized(level.id)), 0.25f);

    IPlugView* view = b.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    // An X11 parent travels as a window number inside the pointer, so it must not be dereferenced.
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(0x3a00007)), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(view->onKeyDown(0, 131, 0), kResultTrue);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();

    EXPECT_EQ(a.stop(), kResultOk);
    EXPECT_EQ(b.stop(), kResultOk);
}

}  // namespace
