// Benchmarks report cost as a ratio to a baseline run in the same program:
// QOR_RATIO(name, baseline, limit) declares that benchmark `name` should cost
// less than `limit` times `baseline`. After the run every declared ratio is
// printed with OK or OVER; the program exits 1 when any is over its limit.
#pragma once
#include <string>

namespace qor_bench {
int declareRatio(const std::string& name, const std::string& baseline, double limit);
}

#define QOR_RATIO_CAT2(a, b) a##b
#define QOR_RATIO_CAT(a, b) QOR_RATIO_CAT2(a, b)
#define QOR_RATIO(name, baseline, limit) \
    static int QOR_RATIO_CAT(qorRatio_, __LINE__) = ::qor_bench::declareRatio(name, baseline, limit)
