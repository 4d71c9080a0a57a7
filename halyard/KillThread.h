// Stops a worker thread: asks it to stop, waits until its body has returned
// and closes the handle. The body polls qor_platform::threadStopRequested.
#pragma once
#include <windows.h>

void killThread(HANDLE thread);
