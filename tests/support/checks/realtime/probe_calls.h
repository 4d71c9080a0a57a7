// The calls the real-time guard's check makes on a marked thread, one row per
// function: compiled into the check program and into the probe library it
// loads, so that both run the same table.
#pragma once
#include "realtime_guard.h"

namespace realtime_probe {

struct Row {
    const char* name;
    qor_test::RealtimeCall kind;
    bool counted;  // false for the forms an audio thread may use (try-locks)
    void (*prepare)();
    // Answers how many calls of the row's function it made.
    int (*call)();
    void (*finish)();
};

extern const Row kRows[];
extern const int kRowCount;

}  // namespace realtime_probe

// The probe library's entry: the number of rows, and one step of a row
// (0 prepares, 1 calls and answers the calls made, 2 finishes).
extern "C" int qor_realtime_probe_rows();
extern "C" int qor_realtime_probe_step(int row, int step);
