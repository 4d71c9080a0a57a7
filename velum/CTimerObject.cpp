/*
 * Serves its clients from one Windows timer without a window. Each entry counts ticks down from
 * its reload count, then the client's timerFired is called. Registering a client faster than the
 * present ones restarts the timer at its interval; unregistering the sole entry stops it. With
 * several entries, removal only sets a mark and the next tick frees them. The animation code
 * shares just the tick count: start sets its zero point and getProgress measures from there.
 */
#include "velum/CTimerObject.h"

#include <vector>

#include "CORE/CoreFile.h"
#include "CORE/CoreThreads.h"

namespace Velum {

namespace {

struct Entry {
    CTimerObject* client;
    int32_t interval;
    int32_t countdown;
    int32_t reload;
    uint8_t removed;
};

struct Registry {
    Registry() { lock.create(); }
    // Entries marked removed wait for the next tick; a module unloaded first
    // frees them here.
    ~Registry() {
        if (timerId) KillTimer(nullptr, timerId);
        for (Entry* e : entries) delete e;
        lock.destroy();
    }
    std::vector<Entry*> entries;
    CCriticalSection lock;
    UINT_PTR timerId = 0;
    int32_t basePeriod = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

int32_t smallest(const Registry& r) {
    int32_t best = 0;
    for (size_t i = 0; i < r.entries.size(); ++i)
        if (i == 0 || r.entries[i]->interval < best) best = r.entries[i]->interval;
    return best;
}

void restart(Registry& r, int32_t interval) {
    if (r.timerId) KillTimer(nullptr, r.timerId);
    r.basePeriod = interval;
    // Whole ticks only, so a remainder is lost: 50 ms on a 20 ms timer gives 2 ticks, a call about
    // every 40 ms.
    for (Entry* e : r.entries) e->countdown = e->reload = e->interval / r.basePeriod;
    // Without a window SetTimer picks a new id, which must be kept for KillTimer. Ticks arrive
    // through the message loop of the calling thread.
    r.timerId = SetTimer(nullptr, 0, static_cast<UINT>(interval), &timerProc);
}

void freeEntries(Registry& r) {
    for (Entry* e : r.entries) delete e;
    r.entries.clear();
}

}  // namespace

// Unregistering an unknown client changes nothing, so objects that were never registered can run
// this too.
CTimerObject::~CTimerObject() { unregisterTimerClient(this); }

bool registerTimerClient(CTimerObject* client, int32_t interval, bool callNow) {
    Registry& r = registry();
    if (!client) return r.timerId != 0;
    // A 0 ms client would make every reload a division by zero.
    if (interval < 1) interval = 1;
    const int32_t least = smallest(r);
    if (r.timerId && interval < least) {
        CScopedLock guard(&r.lock);
        restart(r, interval);
    } else if (!r.timerId) {
        restart(r, interval);
    }
    CScopedLock guard(&r.lock);
    Entry* found = nullptr;
    for (Entry* e : r.entries)
        if (e->client == client) found = e;
    if (callNow) client->timerFired(0);
    client->lastCall = static_cast<int32_t>(getTickCount());
    const int32_t reload = interval / r.basePeriod;
    if (found) {
        found->interval = interval;
        found->countdown = found->reload = reload;
        found->removed = 0;
    } else {
        r.entries.push_back(new Entry{client, interval, reload, reload, 0});
    }
    return r.timerId != 0;
}

bool unregisterTimerClient(CTimerObject* client) {
    Registry& r = registry();
    if (r.entries.size() > 1) {
        // Marked rather than erased, as this may be called from inside timerProc's loop over the
        // same list.
        for (Entry* e : r.entries)
            if (e->client == client) e->removed = 1;
    } else if (r.entries.size() == 1 && r.entries[0]->client == client && r.timerId) {
        CScopedLock guard(&r.lock);
        KillTimer(nullptr, r.timerId);
        r.timerId = 0;
        r.basePeriod = 0;
        freeEntries(r);
    }
    return true;
}

void clearTimerClients(bool free) {
    Registry& r = registry();
    CScopedLock guard(&r.lock);
    if (r.timerId) KillTimer(nullptr, r.timerId);
    r.timerId = 0;
    r.basePeriod = 0;
    // Entries that are kept wait without a timer until the next registration starts one.
    if (free) freeEntries(r);
}

void CALLBACK timerProc(HWND, UINT, UINT_PTR, DWORD) {
    Registry& r = registry();
    // A tick that finds the lock taken is dropped instead of waiting, so the countdowns end one
    // tick later.
    if (!r.lock.tryEnter()) return;
    if (!r.entries.empty()) {
        for (size_t i = 0; i < r.entries.size();) {
            if (r.entries[i]->removed) {
                delete r.entries[i];
                r.entries.erase(r.entries.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        const int32_t now = static_cast<int32_t>(getTickCount());
        // Indexes, not iterators: a client may register others from inside its call.
        for (size_t i = 0; i < r.entries.size(); ++i) {
            Entry* e = r.entries[i];
            if (!e->client || e->removed) continue;
            // With a reload of 3 this reads 3, 2 and 1 on successive ticks, and the client is
            // called on the third.
            const int32_t before = e->countdown--;
            if (before > 1) continue;
            CTimerObject* client = e->client;
            client->timerFired(now - client->lastCall);
            // The sole client may have unregistered during its call, which frees the whole list.
            if (r.entries.empty()) break;
            // The entry may have been freed by an unregistration during the call.
            if (i >= r.entries.size() || r.entries[i] != e) continue;
            client->lastCall = now;
            e->countdown = e->reload;
        }
    }
    r.lock.leave();
}

int32_t smallestTimerInterval() { return smallest(registry()); }
int32_t timerBasePeriod() { return registry().timerId ? registry().basePeriod : 0; }
int32_t timerEntryCount() { return static_cast<int32_t>(registry().entries.size()); }

// Animation.

void Velum_Animation::init() {
    loop = 0;
    duration = 100;
    startTick = 0;
    lastTick = 0;
}

void Velum_Animation::start() {
    const uint32_t now = getTickCount();
    startTick = now;
    lastTick = static_cast<int32_t>(now);
}

float Velum_Animation::getProgress() {
    const uint32_t now = getTickCount();
    lastTick = static_cast<int32_t>(now);
    // Unsigned subtraction stays right when the tick count wraps.
    int32_t elapsed = static_cast<int32_t>(now - static_cast<uint32_t>(startTick));
    // Looping wraps the time: 250 ms at a duration of 100 becomes 50, a progress of 0.5. Without
    // looping it is held at 100, which gives 1.0.
    if (loop && duration > 0) elapsed %= duration;
    if (elapsed < 0) elapsed = 0;
    if (elapsed > duration) elapsed = duration;
    const float p = duration > 0 ? static_cast<float>(elapsed) / static_cast<float>(duration) : 1.0f;
    if (p <= 0.0f) return 0.0f;
    if (p > 1.0f) return 1.0f;
    return p;
}

bool Velum_Animation::isFinished() const {
    if (loop) return false;
    // Relies on the lastTick left by start or getProgress, so the answer changes only as
    // getProgress is called. The comparison is strict: at exactly 100 of 100 ms the animation is
    // not yet finished.
    return static_cast<int32_t>(static_cast<uint32_t>(lastTick) - static_cast<uint32_t>(startTick)) > duration;
}

}  // namespace Velum
