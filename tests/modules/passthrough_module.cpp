// Test module: every entry point of a deliverable, each doing the least it can,
// plus internal code with default visibility that must still stay unexported.
#include <cstdint>
#include <cstring>

#include "ipps.h"

#define QOR_EXPORT extern "C" __attribute__((visibility("default")))

// Not an entry point: the export list must keep it local despite its visibility.
extern "C" __attribute__((visibility("default"))) int passthroughCopy(const float* in, float* out, int n) {
    return ippsCopy_32f(in, out, n);
}

QOR_EXPORT void* VSTPluginMain(void*) { return nullptr; }
QOR_EXPORT void* MAIN(void* host) { return VSTPluginMain(host); }
// The VST2 entry is also exported under the name "main".
extern "C" __attribute__((visibility("default"))) void* main_entry(void* host) __asm__("main");
void* main_entry(void* host) { return VSTPluginMain(host); }

QOR_EXPORT bool InitDll() { return true; }
QOR_EXPORT bool ExitDll() { return true; }
QOR_EXPORT bool ModuleEntry(void*) { return true; }
QOR_EXPORT bool ModuleExit() { return true; }
QOR_EXPORT void* GetPluginFactory() { return nullptr; }

QOR_EXPORT int32_t ACFRegisterPlugin(void*, void**) { return -1; }
QOR_EXPORT int32_t ACFRegisterComponent(void*, uint32_t, void**) { return -1; }
QOR_EXPORT int32_t ACFGetClassFactory(void*, const void*, const void*, void**) { return -1; }
QOR_EXPORT int32_t ACFCanUnloadNow(void*) { return 0; }
QOR_EXPORT int32_t ACFStartup(void*) {
    // Passes one block through, so the module links what a real one links.
    float in[4] = {0.25f, -0.5f, 0.75f, -1.0f}, out[4] = {};
    return passthroughCopy(in, out, 4) == 0 && std::memcmp(in, out, sizeof in) == 0 ? 0 : -1;
}
QOR_EXPORT int32_t ACFShutdown(void*) { return 0; }
QOR_EXPORT int32_t ACFGetSDKVersion(uint64_t* version) {
    if (!version) return -1;
    *version = 0x0002000000000000ull;
    return 0;
}
