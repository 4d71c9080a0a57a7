/*
 * Wraps Win32 critical sections, threads and named events, and holds the writer's side of the
 * reader gate. A CThread passes itself to entry as the thread argument; entry runs the stored body
 * and, when flagged, deletes the object, whose destructor ends in release. A lock must be created
 * before its first use and destroyed only when no thread can still enter it.
 */
#include "CORE/CoreThreads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CORE/CoreTextConversion.h"

namespace {

// The low bits, 0x400, are the 1024 spins made before a contended enter blocks.
const DWORD kSpinCount = 0x80000400u;
const DWORD_PTR kAllProcessors = 0xFFFFFFFFu;

}  // namespace

void CCriticalSection::create() {
    // The section has its own heap block, so its address stays fixed even if the owner is copied;
    // a critical section must not be moved once initialised.
    section = static_cast<CRITICAL_SECTION*>(std::calloc(1, sizeof(CRITICAL_SECTION)));
    InitializeCriticalSectionAndSpinCount(section, kSpinCount);
}

bool CCriticalSection::tryEnter() { return TryEnterCriticalSection(section) != FALSE; }

void CCriticalSection::enter() { EnterCriticalSection(section); }

void CCriticalSection::leave() { LeaveCriticalSection(section); }

void CCriticalSection::destroy() {
    // Deleted before the block is freed, since the call works on its contents. The pointer keeps
    // its old value, so nothing but create may follow.
    DeleteCriticalSection(section);
    std::free(section);
}

void CReaderGate::waitForReaders() {
    std::lock_guard<std::mutex> guard(m_writer);
    // Both slots in turn: each is drained while readers enter the other. One
    // slot would do, but for passes an earlier writer did not wait for (its
    // thread's own), which may sit in either.
    for (int round = 0; round < 2; ++round) {
        // With an epoch of 4, round one drains slot 0 while new readers see 5 and enter slot 1;
        // round two drains slot 1 while they use slot 0.
        const int old = int(m_epoch.fetch_add(1, std::memory_order_seq_cst) & 1u);
        int32_t own = 0;
        // t_heldCount goes on counting past the entries stored, so the scan stops at the end of
        // the array.
        for (int i = 0; i < std::min(t_heldCount, kHeldPasses); ++i)
            if (t_held[i].gate == this && t_held[i].slot == old) ++own;
        while (m_readers[old].load(std::memory_order_seq_cst) > own) std::this_thread::yield();
    }
}

CScopedLock::CScopedLock(CCriticalSection* lock) : m_lock(lock), m_owns(true) {
    if (m_lock) m_lock->enter();
}

void CScopedLock::unlock() {
    if (m_lock && m_owns) {
        m_lock->leave();
        m_owns = false;
    }
}

CThread::CThread(std::function<void()> body, int32_t flags) : m_flags(flags) {
    m_body = std::move(body);
    // The new thread passes the gate only once the handle is stored, so a
    // self-deleting thread never ends before its object is complete.
    std::unique_lock<std::mutex> gate(m_startGate);
    HANDLE thread = CreateThread(nullptr, 0, &CThread::entry, this, 0, nullptr);
    if (thread) SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    SetThreadAffinityMask(thread, kAllProcessors);
    m_thread = thread;
}

CThread::~CThread() { release(); }

DWORD WINAPI CThread::entry(LPVOID object) {
    CThread* self = static_cast<CThread*>(object);
    { std::lock_guard<std::mutex> gate(self->m_startGate); }
    // Read before the body runs, so a thread without the flag does not touch its object again once
    // the body has returned.
    const bool deleteWhenDone = (self->m_flags & kDeleteWhenDone) != 0;
    if (self->m_body)
        self->m_body();
    else if (self->m_argumentBody)
        self->m_argumentBody(self->m_argument);
    // Closing the thread's own handle does not end the thread; the return below still runs and
    // uses nothing of the object.
    if (deleteWhenDone) self->destroy(1);
    return 0;
}

void CThread::join() {
    if (isOtherThread()) WaitForSingleObject(m_thread, INFINITE);
}

// Compares ids because GetCurrentThread answers a pseudo-handle, which would not match the stored
// one.
bool CThread::isOtherThread() const { return GetThreadId(m_thread) != GetThreadId(GetCurrentThread()); }

void CThread::release() {
    closeHandleIfSet(m_thread);
    // Cleared so that destroy without bit 0, followed by the destructor, does not close the handle
    // twice.
    m_thread = nullptr;
    m_argumentBody = nullptr;
    m_body = nullptr;
}

void CThread::destroy(unsigned flags) {
    if (flags & 1u)
        delete this;
    else
        release();
}

HANDLE startThread(LPTHREAD_START_ROUTINE routine, void* argument, int32_t priority) {
    HANDLE thread = CreateThread(nullptr, 0, routine, argument, 0, nullptr);
    // The routine may already be running at the default priority when this takes effect.
    if (thread && priority != 0) SetThreadPriority(thread, priority);
    if (thread) SetThreadAffinityMask(thread, kAllProcessors);
    return thread;
}

void closeHandleIfSet(HANDLE handle) {
    if (handle) CloseHandle(handle);
}

DWORD waitForHandle(HANDLE handle) { return WaitForSingleObject(handle, INFINITE); }

void sleepMs(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    // The deadline is on the steady clock, which a change of the system time does not move.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

namespace Core {
namespace Threads {

ThreadEvent::ThreadEvent() : m_block(static_cast<Block*>(std::calloc(1, sizeof(Block)))) {
    char name[272];
    std::snprintf(name, sizeof name, "CoreEvent %p", static_cast<void*>(this));
    utf8ToWide(name, m_block->name);
    // Manual reset and initially unsignalled: one SetEvent releases all waiters and the event
    // stays signalled.
    m_block->created = CreateEventW(nullptr, TRUE, FALSE, m_block->name);
    m_block->opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, m_block->name);
}

ThreadEvent::~ThreadEvent() {
    closeHandleIfSet(m_block->opened);
    closeHandleIfSet(m_block->created);
    std::free(m_block);
}

void ThreadEvent::set() {
    // The flag goes up first; otherwise a woken waiter with auto-reset on could lower it before
    // this store raised it again.
    m_signalled.store(true, std::memory_order_relaxed);
    SetEvent(m_block->opened);
}

void ThreadEvent::wait() {
    // A result other than a timeout ends the loop, a failed wait included.
    if (!m_signalled.load(std::memory_order_relaxed)) {
        while (WaitForSingleObject(m_block->opened, 50) == WAIT_TIMEOUT) Sleep(0);
    }
    // Lowers the flag alone. The event stays signalled, so a later wait goes through the system
    // call but still returns at once.
    if (m_autoReset.load(std::memory_order_relaxed)) m_signalled.store(false, std::memory_order_relaxed);
}

}  // namespace Threads
}  // namespace Core
