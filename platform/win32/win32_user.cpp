// Per-thread message queues and thread-less timers of the Win32 stand-in.
#include <windows.h>

#include "window_internal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A timer is identified by window and id together; thread is the one that receives its ticks. The
// due time is a tick count that wraps, so compare it through reached, not with a plain less-than.
struct Timer {
    DWORD thread;
    HWND window;
    UINT_PTR id;
    UINT interval;
    TIMERPROC procedure;
    DWORD due;
};

// One mutex guards everything here, and all threads sleep on the same condition variable. A post
// therefore has to wake them all, and each looks in its own queue.
struct State {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<Timer> timers;
    std::map<DWORD, std::deque<MSG>> queues;
    UINT_PTR nextId = 1;
    std::set<DWORD> stopRequests;
};

// Made on first use and freed after the static objects made later, so that an
// unloaded module gives it back; a use during the last teardown makes it anew.
struct StateHolder {
    std::atomic<State*> state{nullptr};
    ~StateHolder() { delete state.exchange(nullptr); }
};
StateHolder g_state;

State& state() {
    State* s = g_state.state.load(std::memory_order_acquire);
    if (s) return *s;
    State* made = new State;
    // Threads racing on first use may each build a State, but only one is installed. The loser
    // deletes its own and uses s, which the failed exchange has set to the winner's pointer.
    if (g_state.state.compare_exchange_strong(s, made, std::memory_order_acq_rel)) return *made;
    delete made;
    return *s;
}

std::atomic<qor_platform::TimerClock> g_clock{nullptr};
std::atomic<qor_platform::TimerClock64> g_clock64{nullptr};

bool clockScripted() { return g_clock.load() || g_clock64.load(); }

DWORD now() { return GetTickCount(); }

// Wrapping tick counts: reached when the distance is below half the range.
bool reached(DWORD time, DWORD due) { return static_cast<int32_t>(time - due) >= 0; }

bool matches(const MSG& m, HWND window, UINT first, UINT last) {
    if (window && m.hwnd != window) return false;
    // A range of 0 to 0 means no message filter; otherwise both ends are included.
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// A posted message or a due timer of this thread; the lock is held.
bool take(State& s, LPMSG out, HWND window, UINT first, UINT last, bool remove) {
    const DWORD self = GetCurrentThreadId();
    auto q = s.queues.find(self);
    if (q != s.queues.end()) {
        // Posted messages go before timers, oldest match first. Messages that the filter skips
        // keep their place.
        for (auto it = q->second.begin(); it != q->second.end(); ++it) {
            if (!matches(*it, window, first, last)) continue;
            *out = *it;
            if (remove) q->second.erase(it);
            return true;
        }
    }
    const DWORD time = now();
    for (Timer& t : s.timers) {
        if (t.thread != self || !reached(time, t.due)) continue;
        // Ticks are not queued but made up here when asked for. lParam carries the procedure to
        // DispatchMessageW.
        MSG m{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.procedure), time, {0, 0}};
        if (!matches(m, window, first, last)) continue;
        *out = m;
        // Counting from now merges missed ticks: with interval 10, a timer due at 100 but taken at
        // 135 fires once and is next due at 145. A peek without removal leaves the due time, so
        // the same timer stays due.
        if (remove) t.due = time + t.interval;
        return true;
    }
    return false;
}

}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const UINT interval = std::clamp<UINT>(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const DWORD due = now() + interval;
    if (window) {
        for (Timer& t : s.timers) {
            // Setting an existing window timer again replaces it in place: the countdown restarts
            // and the ticks go to the calling thread.
            if (t.window == window && t.id == id) {
                t = Timer{GetCurrentThreadId(), window, id, interval, procedure, due};
                return id;
            }
        }
        s.timers.push_back(Timer{GetCurrentThreadId(), window, id, interval, procedure, due});
        return id;
    }
    // Without a window the id passed in is ignored; the caller must keep the returned one for
    // KillTimer. Zero is skipped when the counter wraps, since SetTimer returns 0 for failure.
    UINT_PTR fresh = s.nextId++;
    if (fresh == 0) fresh = s.nextId++;
    // No wake-up is needed: the timer belongs to the calling thread, which cannot be asleep in
    // GetMessageW.
    s.timers.push_back(Timer{GetCurrentThreadId(), nullptr, fresh, interval, procedure, due});
    return fresh;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    // No state yet (or any more): no timer to kill.
    State* held = g_state.state.load(std::memory_order_acquire);
    if (!held) return FALSE;
    State& s = *held;
    std::lock_guard<std::mutex> lock(s.mutex);
    // The owning thread is not compared, so any thread can kill the timer.
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == s.timers.end()) return FALSE;
    s.timers.erase(it);
    // A WM_TIMER already posted for it is dropped as well.
    for (auto& [thread, queue] : s.queues)
        std::erase_if(queue, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == window && m.wParam == id; });
    return TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove) {
    if (!message) return FALSE;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return take(s, message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last) {
    if (!message) return -1;
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Waiting releases the mutex, and a wake-up proves nothing: it may be spurious or meant for
    // another thread. Each round therefore starts with take again.
    for (;;) {
        if (take(s, message, window, first, last, true)) return message->message == WM_QUIT ? FALSE : TRUE;
        const DWORD self = GetCurrentThreadId();
        bool hasTimer = false;
        DWORD wait = 0xFFFFFFFFu;
        for (const Timer& t : s.timers) {
            if (t.thread != self) continue;
            hasTimer = true;
            const DWORD time = now();
            // Unsigned subtraction stays right across the wrap: at 0xFFFFFFFE with a due time of
            // 3, the wait is 5.
            wait = std::min<DWORD>(wait, reached(time, t.due) ? 0 : t.due - time);
        }
        // With a scripted clock the wait has no timeout, however near a timer is; it takes a post
        // to make this thread look again.
        if (hasTimer && !clockScripted())
            s.posted.wait_for(lock, std::chrono::milliseconds(wait));
        else
            s.posted.wait(lock);
    }
}

LRESULT DispatchMessageW(const MSG* message) {
    if (!message) return 0;
    // The procedure runs without the state mutex held, so it may itself call SetTimer or
    // KillTimer. A tick without a procedure goes on to its window below.
    if (message->message == WM_TIMER && message->lParam) {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, now());
        // What the tick drew reaches windows on an X server at once.
        qor_window::serviceAfterTimer();
        return 0;
    }
    // A window's own messages go to its window procedure.
    if (message->hwnd) return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
    return 0;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (threadId == 0) return FALSE;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The queue is created on demand, so messages can be posted before the thread first asks
        // for any.
        s.queues[threadId].push_back(MSG{nullptr, message, wParam, lParam, now(), {0, 0}});
    }
    s.posted.notify_all();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    // The quit message joins the end of the queue, so matching messages posted earlier are still
    // delivered first.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

namespace qor_platform {

void setTimerClock(TimerClock clock) { g_clock.store(clock); }
TimerClock timerClock() { return g_clock.load(); }
void setTimerClock64(TimerClock64 clock) { g_clock64.store(clock); }
TimerClock64 timerClock64() { return g_clock64.load(); }

// Only records the request under the thread's id. Nothing is posted or woken; the thread has to
// poll threadStopRequested.
void requestThreadStop(HANDLE thread) {
    const DWORD id = GetThreadId(thread);
    if (id == 0) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopRequests.insert(id);
}

bool threadStopRequested() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Reading does not use up the request; it stands until clearThreadStop.
    return s.stopRequests.count(GetCurrentThreadId()) != 0;
}

void clearThreadStop(HANDLE thread) {
    const DWORD id = GetThreadId(thread);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopRequests.erase(id);
}

BOOL postWindowMessage(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is refused because the two functions below tell window messages from thread
    // messages by hwnd.
    if (threadId == 0 || !window) return FALSE;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.queues[threadId].push_back(MSG{window, message, wParam, lParam, now(), {0, 0}});
    }
    s.posted.notify_all();
    return TRUE;
}

// Returns copies in posting order and leaves the queue as it was.
std::vector<MSG> windowMessagesQueued(DWORD threadId) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<MSG> out;
    auto q = s.queues.find(threadId);
    if (q == s.queues.end()) return out;
    for (const MSG& m : q->second)
        if (m.hwnd && m.message != WM_TIMER) out.push_back(m);
    return out;
}

// A null window drops the messages of every window in that thread's queue. Thread messages,
// WM_QUIT among them, and WM_TIMER stay.
void dropWindowMessages(DWORD threadId, HWND window) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto q = s.queues.find(threadId);
    if (q == s.queues.end()) return;
    std::erase_if(q->second,
                  [&](const MSG& m) { return m.hwnd && m.message != WM_TIMER && (!window || m.hwnd == window); });
}

}  // namespace qor_platform
