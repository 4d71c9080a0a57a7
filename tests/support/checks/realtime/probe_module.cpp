// The probe library: the rows of probe_calls.cpp run inside a shared library
// that exports nothing else, as a module does.
#include "probe_calls.h"

extern "C" __attribute__((visibility("default"))) int qor_realtime_probe_rows() { return realtime_probe::kRowCount; }

extern "C" __attribute__((visibility("default"))) int qor_realtime_probe_step(int row, int step) {
    if (row < 0 || row >= realtime_probe::kRowCount) return -1;
    const realtime_probe::Row& r = realtime_probe::kRows[row];
    switch (step) {
    case 0: r.prepare(); return 0;
    case 1: return r.call();
    case 2: r.finish(); return 0;
    }
    return -1;
}
