// Periodic work for views on one shared thread-less timer, and a time base for short animations.
#pragma once
#include <cstdint>
#include <windows.h>

namespace Velum {

class CTimerObject {
public:
    CTimerObject() = default;
    virtual ~CTimerObject();
    virtual void timerFired(int32_t elapsedMs) { (void)elapsedMs; }

    int32_t lastCall = 0;
};

// Registers or re-registers a client; answers whether the shared timer runs afterwards.
// Intervals below 1 ms count as 1 ms.
bool registerTimerClient(CTimerObject* client, int32_t intervalMs, bool callNow);
bool unregisterTimerClient(CTimerObject* client);
void clearTimerClients(bool freeEntries);
void CALLBACK timerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
int32_t smallestTimerInterval();
// The running timer's period, 0 when no timer runs.
int32_t timerBasePeriod();
int32_t timerEntryCount();

class Velum_Animation {
public:
    void init();
    void start();
    float getProgress();
    bool isFinished() const;

    uint8_t loop = 0;
    int32_t duration = 100;
    int32_t lastTick = 0;
    int64_t startTick = 0;
};

}  // namespace Velum
