// The module's AAX entry points.
#include "AAX_Exports.h"
#include "halyard/aax/Halyard_AAX_Wrapper.h"

AAX_EXPORT AAX_Result ACFStartup(void*) { return AAX_SUCCESS; }

AAX_EXPORT AAX_Result ACFShutdown() { return AAX_SUCCESS; }

AAX_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* collection) {
    return collection ? GetEffectDescriptions(collection) : AAX_ERROR_NULL_OBJECT;
}

// The module registers no components beyond its effects.
AAX_EXPORT AAX_Result ACFRegisterComponent(AAX_ICollection*, uint32_t) { return AAX_SUCCESS; }

// The module has no class factories: the host creates objects through the
// registered create procedures.
AAX_EXPORT AAX_Result ACFGetClassFactory(const char*, void** factory) {
    if (factory) *factory = nullptr;
    return AAX_ERROR_NULL_OBJECT;
}

// 0 when no effect-parameters or GUI object of the module is alive, else 1.
AAX_EXPORT AAX_Result ACFCanUnloadNow() { return Halyard_AAX_Wrapper::liveObjects() == 0 ? 0 : 1; }

AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version) {
    if (!version) return AAX_ERROR_NULL_OBJECT;
    *version = kAAX_SDKVersion;
    return AAX_SUCCESS;
}
