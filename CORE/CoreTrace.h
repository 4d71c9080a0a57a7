// The trace channel: one line for each refusal or fallback that would
// otherwise pass without a word. Off unless the environment variable
// QOR_TRACE is set: "1" writes to standard error, any other value (but "0"
// and empty) names a file the lines are appended to.
//
// The audio thread never writes: it raises a TraceCounter, and traceReport
// (called at idle) writes one line per counter raised since the last report.
#pragma once
#include <atomic>
#include <cstdint>

namespace Core {

// Whether lines are written; reads QOR_TRACE on first use.
bool traceOn();

// Writes "qor trace: <what>: <why>" as one line; nothing when off. Any
// thread but the audio thread.
void trace(const char* what, const char* whyFormat, ...) __attribute__((format(printf, 2, 3)));

// Sets the channel as QOR_TRACE would; nullptr switches it off.
void traceConfigure(const char* setting);

// An event the audio thread counts. Objects of static storage duration only:
// each joins the process-wide list once and stays on it.
class TraceCounter {
public:
    explicit TraceCounter(const char* what);
    TraceCounter(const TraceCounter&) = delete;
    TraceCounter& operator=(const TraceCounter&) = delete;

    // Audio thread: never waits or allocates.
    void raise() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }

private:
    friend void traceReport();
    const char* m_what;
    std::atomic<uint32_t> m_count{0};
    TraceCounter* m_next = nullptr;
};

// Writes "<what>: N times" for each counter raised since the last call and
// zeroes it; counts are dropped while the channel is off.
void traceReport();

}  // namespace Core
