// The module's VST 3 entry points.
#include "halyard/vst3/VST3Factory.h"

#define QOR_VST3_EXPORT extern "C" __attribute__((visibility("default")))

QOR_VST3_EXPORT Steinberg::IPluginFactory* GetPluginFactory() { return Halyard::getPluginFactory(); }
QOR_VST3_EXPORT bool InitDll() { return Halyard::initVST3Module(); }
QOR_VST3_EXPORT bool ExitDll() { return true; }
// Linux hosts call these two; the handle comes from the load record, as for InitDll.
QOR_VST3_EXPORT bool ModuleEntry(void*) { return Halyard::initVST3Module(); }
QOR_VST3_EXPORT bool ModuleExit() { return true; }
