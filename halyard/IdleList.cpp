/*
 * Calls idle on open editors from one Windows timer shared by the process. Adding an editor starts
 * the timer if none runs, and a tick that finds no entries left stops it. Removal only marks an
 * entry; the next tick that gets the lock erases it before calling the editors. The lock guards
 * the entries and the interval, while the timer id is atomic and can be tested without it.
 */
#include "halyard/IdleList.h"

#include <atomic>

#include "CORE/CoreTrace.h"

namespace Halyard {

namespace {

std::atomic<UINT_PTR> g_timerId{0};
IdleList g_idleList;

}  // namespace

IdleList::IdleList() { m_lock.create(); }

IdleList::~IdleList() {
    m_lock.enter();
    stopTimer();
    m_entries.clear();
    m_lock.leave();
    m_lock.destroy();
}

void IdleList::stopTimer() {
    const UINT_PTR id = g_timerId.exchange(0, std::memory_order_relaxed);
    if (id != 0) KillTimer(nullptr, id);
}

void IdleList::add(IPluginEditor* editor) {
    IdleList& list = g_idleList;
    list.m_lock.enter();
    list.m_entries.push_back({editor, false});
    list.m_lock.leave();
    if (g_timerId.load(std::memory_order_relaxed) == 0) {
        list.m_lock.enter();
        // Tested again under the lock, since another thread may have started the timer meanwhile.
        // Without a window SetTimer picks its own id, so the returned one must be kept for
        // KillTimer.
        if (g_timerId.load(std::memory_order_relaxed) == 0)
            g_timerId.store(SetTimer(nullptr, 1, static_cast<UINT>(list.m_interval), &IdleList::timerProc),
                            std::memory_order_relaxed);
        list.m_lock.leave();
    }
}

void IdleList::setInterval(int32_t ms) {
    IdleList& list = g_idleList;
    CScopedLock lock(&list.m_lock);
    if (ms < 1 || ms == list.m_interval) return;
    list.m_interval = ms;
    // With no timer running the interval is only stored, and the next add uses it.
    if (g_timerId.load(std::memory_order_relaxed) == 0) return;
    list.stopTimer();
    g_timerId.store(SetTimer(nullptr, 1, static_cast<UINT>(ms), &IdleList::timerProc), std::memory_order_relaxed);
}

int32_t IdleList::interval() {
    IdleList& list = g_idleList;
    CScopedLock lock(&list.m_lock);
    return list.m_interval;
}

void IdleList::remove(IPluginEditor* editor) {
    IdleList& list = g_idleList;
    CScopedLock lock(&list.m_lock);
    // Marking instead of erasing keeps the iterator in tick valid if an editor is removed during
    // its loop.
    for (Entry& e : list.m_entries)
        if (e.editor == editor) e.removed = true;
}

void IdleList::stopAndClear() {
    IdleList& list = g_idleList;
    CScopedLock lock(&list.m_lock);
    list.stopTimer();
    list.m_entries.clear();
}

void CALLBACK IdleList::timerProc(HWND, UINT, UINT_PTR, DWORD) {
    // What the audio thread counted since the last tick.
    Core::traceReport();
    g_idleList.tick();
}

void IdleList::tick() {
    // A tick that finds the lock taken is skipped rather than holding up the message loop.
    if (!m_lock.tryEnter()) return;
    if (m_entries.empty()) {
        m_lock.leave();
        CScopedLock lock(&m_lock);
        stopTimer();
        return;
    }
    m_entries.remove_if([](const Entry& e) { return e.removed; });
    // A tick that leaves no editor is the first to find none: it stops.
    if (m_entries.empty()) {
        stopTimer();
        m_lock.leave();
        return;
    }
    // An editor's idle may add entries; the list only grows at its end.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->editor && !it->removed && it->editor->isOpen()) it->editor->idle();
    m_lock.leave();
}

bool IdleList::isTimerRunning() { return g_timerId.load(std::memory_order_relaxed) != 0; }

// Entries marked as removed still count until a tick erases them.
int32_t IdleList::entryCount() {
    CScopedLock lock(&g_idleList.m_lock);
    return static_cast<int32_t>(g_idleList.m_entries.size());
}

}  // namespace Halyard
