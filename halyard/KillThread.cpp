/*
 * Runs request, unbounded wait, clear and close in that fixed order.
 */
#include "halyard/KillThread.h"

void killThread(HANDLE thread) {
    if (!thread) return;
    qor_platform::requestThreadStop(thread);
    WaitForSingleObject(thread, INFINITE);
    qor_platform::clearThreadStop(thread);
    CloseHandle(thread);
}
