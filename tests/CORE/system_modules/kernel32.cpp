// Scriptable GetNativeSystemInfo and GetProductInfo.
#include <cstring>

#include "win32/system.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
WORD gArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
DWORD gProductType = 0;
}  // namespace

EXPORT void qorSetNativeArchitecture(WORD architecture) { gArchitecture = architecture; }
EXPORT void qorSetProductType(DWORD type) { gProductType = type; }

EXPORT void GetNativeSystemInfo(SYSTEM_INFO* info) {
    // Clearing first makes every field that is not set below read as zero.
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = gArchitecture;
    info->dwNumberOfProcessors = 1;
}

EXPORT BOOL GetProductInfo(DWORD, DWORD, DWORD, DWORD, DWORD* type) {
    *type = gProductType;
    // A type of 0, the initial value, is reported as failure, though it is still written to the
    // caller's variable. Setting a nonzero type makes the call succeed.
    return gProductType != 0;
}
