/*
 * Builds the module's VST 3 class factory and describes its classes to the host. On first use
 * getPluginFactory fetches the plug-in descriptions, turns up to kMaxVST3Classes of them into
 * class records and registers each with the create function of the same index. Later calls share
 * that object through g_factory until its destructor clears the pointer, after which the next call
 * builds a new one.
 */
#include "halyard/vst3/VST3Factory.h"

#include <atomic>
#include <cstring>
#include <new>

#include <vst3/sdk.h>

#include "halyard/PluginDescription.h"
#include "halyard/vst3/Halyard_VST3.h"

using namespace Steinberg;

namespace Halyard {
namespace {

std::atomic<void*> g_vst3Module{nullptr};
PFactoryInfo g_factoryInfo;
bool g_factoryInfoFilled = false;
PClassInfo2 g_classInfo[kMaxVST3Classes];

class HalyardFactory;
HalyardFactory* g_factory = nullptr;

class HalyardFactory : public CPluginFactory {
public:
    using CPluginFactory::CPluginFactory;
    ~HalyardFactory() override {
        if (g_factory == this) g_factory = nullptr;
    }
};

// strncpy-style: at most the field width, the rest zero.
void copyField(char* field, size_t width, const char* text) {
    std::memset(field, 0, width);
    if (text) std::strncpy(field, text, width);
}

// The index is a template argument because the callback's own argument is registered as null:
// createInstance<3> makes the component for description 3.
template <int I>
FUnknown* createInstance(void*) {
    auto* component = new (std::nothrow) Halyard_VST3(I);
    return component ? static_cast<Vst::IAudioProcessor*>(component) : nullptr;
}

// Needs one entry for each possible class: raising kMaxVST3Classes without adding functions here
// would leave null pointers at the end.
constexpr CPluginFactory::CreateFunction kCreate[kMaxVST3Classes] = {
    &createInstance<0>, &createInstance<1>, &createInstance<2>, &createInstance<3>, &createInstance<4>,
    &createInstance<5>, &createInstance<6>, &createInstance<7>, &createInstance<8>, &createInstance<9>,
};

void fillFactoryInfo() {
    if (g_factoryInfoFilled) return;
    std::memset(&g_factoryInfo, 0, sizeof g_factoryInfo);
    copyField(g_factoryInfo.vendor, sizeof g_factoryInfo.vendor, "Brannoch Audio - Tarnwick");
    copyField(g_factoryInfo.url, sizeof g_factoryInfo.url, "https://www.tarnwick.example/");
    copyField(g_factoryInfo.email, sizeof g_factoryInfo.email, "support@tarnwick.example");
    g_factoryInfo.flags = PFactoryInfo::kUnicode;
    g_factoryInfoFilled = true;
}

void fillClassInfo(PClassInfo2& info, const PluginDescription& d) {
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.cid, kClassIdPrefix, 12);
    const uint32_t id = uint32_t(d.uniqueId);
    // The plug-in's unique ID fills the last four bytes, highest byte first: 0x41424344 gives 'A',
    // 'B', 'C', 'D'. Hosts find a class again by this ID in saved projects, so neither the prefix
    // nor the byte order may change.
    for (int b = 0; b < 4; ++b) info.cid[12 + b] = char((id >> (24 - 8 * b)) & 0xFF);
    info.cardinality = PClassInfo::kManyInstances;
    copyField(info.category, sizeof info.category, "Audio Module Class");
    copyField(info.name, sizeof info.name, d.name);
    info.classFlags = 0;
    copyField(info.subCategories, sizeof info.subCategories,
              d.kind == kPluginKindInstrument ? "Instrument" : "Fx|Tarnwick");
    copyField(info.vendor, sizeof info.vendor, d.vendor);
    copyField(info.version, sizeof info.version, d.versionText);
    copyField(info.sdkVersion, sizeof info.sdkVersion, "VST 3.1.0");
}

}  // namespace

bool initVST3Module() {
    g_vst3Module.store(reinterpret_cast<void*>(getModuleHandleOfPlugin()), std::memory_order_relaxed);
    return true;
}

void* getVST3ModuleHandle() { return g_vst3Module.load(std::memory_order_relaxed); }

IPluginFactory* getPluginFactory() {
    if (g_factory) {
        g_factory->addRef();
        return g_factory;
    }
    PluginDescriptionList list;
    fillPluginDescription(list);
    fillFactoryInfo();
    // The reference from construction goes to the caller, so this path has no addRef, unlike the
    // shared one above.
    g_factory = new (std::nothrow) HalyardFactory(g_factoryInfo);
    if (!g_factory) return nullptr;
    for (int32_t j = 0; j < list.count() && j < kMaxVST3Classes; ++j) {
        fillClassInfo(g_classInfo[j], *list.get(j));
        g_factory->registerClass(&g_classInfo[j], kCreate[j], nullptr);
    }
    list.clear();
    return g_factory;
}

}  // namespace Halyard
