// Compiled into every module: before the module's code is unmapped, the
// threads it started have ended, so none runs on in code that is gone.
#include <windows.h>

__attribute__((destructor)) static void joinThreadsAtUnload() { qor_platform::joinThreads(); }
