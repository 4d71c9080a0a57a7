// Shared set-up of the VST2 fuzz targets: a private HOME (the effect writes its
// settings there) and a binding made through the test host.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "halyard/vst2/HalyardVST.h"
#include "vst2_host.h"

namespace vst2fuzz {

using fuzz_support::failed;
using fuzz_support::privateHome;

inline AEffect* entry(audioMasterCallback audioMaster) { return (new HalyardVST(audioMaster))->getAeffect(); }

#define VST2_CHECK(ok) ((ok) ? (void)0 : vst2fuzz::failed(__LINE__))

}  // namespace vst2fuzz
