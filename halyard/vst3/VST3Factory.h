// The module's VST 3 class factory and its create functions.
#pragma once
#include <vst3/funknown.h>

namespace Halyard {

constexpr int32_t kMaxVST3Classes = 10;
// The 12 bytes every class ID starts with.
inline constexpr char kClassIdPrefix[13] = "qeTzHRMWLJSN";

// The module's one factory with a reference for the caller: made and its
// classes registered on first use, kept until the host releases it.
Steinberg::IPluginFactory* getPluginFactory();
// Hands the module handle recorded at load to the VST 3 layer; true.
bool initVST3Module();
// The module handle the VST 3 layer uses (null before initVST3Module).
void* getVST3ModuleHandle();

}  // namespace Halyard
