// The module's AAX entry points, and the description function the module
// supplies for ACFRegisterPlugin.
#pragma once
#include <cstdint>

#include "AAX.h"

#define AAX_EXPORT extern "C" __attribute__((visibility("default")))

// Registers the module's effects into the host's collection.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

extern "C" {
using ACFStartupProc = AAX_Result (*)(void* host);
using ACFShutdownProc = AAX_Result (*)();
using ACFRegisterPluginProc = AAX_Result (*)(AAX_ICollection* collection);
using ACFRegisterComponentProc = AAX_Result (*)(AAX_ICollection* collection, uint32_t index);
using ACFGetClassFactoryProc = AAX_Result (*)(const char* classId, void** factory);
using ACFCanUnloadNowProc = AAX_Result (*)();
using ACFGetSDKVersionProc = AAX_Result (*)(uint64_t* version);
}

constexpr uint64_t kAAX_SDKVersion = 0x0002000000000000ULL;
