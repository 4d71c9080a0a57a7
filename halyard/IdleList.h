// The process-wide list of open editors and the one thread-less timer that
// idles them every 25 ms from the message loop of the thread that set it.
#pragma once
#include <cstdint>
#include <list>

#include <windows.h>

#include "CORE/CoreThreads.h"
#include "halyard/PluginEditor.h"

namespace Halyard {

class IdleList {
public:
    static constexpr int32_t kIntervalMs = 25;

    // Registers an open editor; starts the timer when none runs.
    static void add(IPluginEditor* editor);
    // Marks every entry of the editor removed; dropped at the next tick.
    static void remove(IPluginEditor* editor);
    // Stops the timer and drops every entry.
    static void stopAndClear();
    static void CALLBACK timerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

    // Stores a new interval (1 ms or more); a running timer is stopped and
    // started again with it, under the list's lock.
    static void setInterval(int32_t ms);
    static int32_t interval();
    static bool isTimerRunning();
    // Entries held, removed ones not yet dropped included.
    static int32_t entryCount();

    IdleList();
    virtual ~IdleList();
    IdleList(const IdleList&) = delete;
    IdleList& operator=(const IdleList&) = delete;

private:
    struct Entry {
        IPluginEditor* editor;
        bool removed;
    };
    void tick();
    void stopTimer();

    std::list<Entry> m_entries;
    CCriticalSection m_lock;
    int32_t m_interval = kIntervalMs;
};

}  // namespace Halyard
