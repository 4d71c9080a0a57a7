/*
 * Writes trace lines to standard error or a file through one process-wide channel. trace formats
 * its text in a local buffer before it takes the channel's lock, under which the output is changed
 * or written; once the setting has been read, traceOn needs only the atomic state. Counters link
 * themselves into a lock-free list as they are constructed, and traceReport walks it and passes
 * non-zero counts to trace.
 */
#include "CORE/CoreTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Core {

namespace {

struct Channel {
    std::mutex lock;
    std::FILE* out = nullptr;  // stderr, a file of ours, or nullptr when off
    bool ownsFile = false;
    std::atomic<int> state{-1};  // -1 not read yet, 0 off, 1 on
};

Channel& channel() {
    // Built on first use, so a trace during static initialisation finds it constructed.
    static Channel c;
    return c;
}

std::atomic<TraceCounter*> g_counters{nullptr};

// Under the channel's lock.
void apply(Channel& c, const char* setting) {
    // Standard error is never marked as owned, so it is not closed here.
    if (c.ownsFile) std::fclose(c.out);
    c.out = nullptr;
    c.ownsFile = false;
    if (setting && *setting && std::strcmp(setting, "0") != 0) {
        if (std::strcmp(setting, "1") == 0) {
            c.out = stderr;
        } else if ((c.out = std::fopen(setting, "a")) != nullptr) {
            c.ownsFile = true;
        } else {
            std::fprintf(stderr, "qor trace: cannot open %s; tracing to standard error\n", setting);
            c.out = stderr;
        }
    }
    c.state.store(c.out ? 1 : 0, std::memory_order_release);
}

Channel& ready() {
    Channel& c = channel();
    if (c.state.load(std::memory_order_acquire) < 0) {
        std::lock_guard<std::mutex> hold(c.lock);
        // Checked again under the lock: another thread may have applied a setting meanwhile, which
        // the environment must not replace.
        if (c.state.load(std::memory_order_relaxed) < 0) apply(c, std::getenv("QOR_TRACE"));
    }
    return c;
}

// Under the channel's lock, with the channel on.
void writeLine(Channel& c, const char* what, const char* why) {
    std::fprintf(c.out, "qor trace: %s: %s\n", what ? what : "", why);
    std::fflush(c.out);
}

}  // namespace

bool traceOn() { return ready().state.load(std::memory_order_acquire) == 1; }

void trace(const char* what, const char* whyFormat, ...) {
    if (!traceOn()) return;
    char why[512];
    va_list args;
    va_start(args, whyFormat);
    if (whyFormat)
        std::vsnprintf(why, sizeof why, whyFormat, args);
    else
        why[0] = '\0';
    va_end(args);
    Channel& c = channel();
    std::lock_guard<std::mutex> hold(c.lock);
    // The channel may have been switched off since traceOn answered.
    if (c.out) writeLine(c, what, why);
}

void traceConfigure(const char* setting) {
    Channel& c = channel();
    std::lock_guard<std::mutex> hold(c.lock);
    apply(c, setting);
}

TraceCounter::TraceCounter(const char* what) : m_what(what) {
    TraceCounter* head = g_counters.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads head, so m_next is set anew on each try. The release order
        // lets traceReport see m_next filled in.
        m_next = head;
    } while (!g_counters.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void traceReport() {
    const bool on = traceOn();
    for (TraceCounter* t = g_counters.load(std::memory_order_acquire); t; t = t->m_next) {
        // Reads and zeroes in one step, so a raise arriving now counts for the next report.
        const uint32_t n = t->m_count.exchange(0, std::memory_order_relaxed);
        if (on && n) trace(t->m_what, "%u time%s", n, n == 1 ? "" : "s");
    }
}

}  // namespace Core
