/*
 * Keeps one error code per thread, zero until that thread sets one.
 */
#include "win32/types.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }
