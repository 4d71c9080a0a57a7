// CModHandler::loadState over arbitrary bytes, each input read at its own
// length: the handler then holds 1 to 30 slots, saves what it loaded so that
// a second load of that record gives the same record, and its update routes
// finite values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/sweepline/libFXSweepline.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::failed;

Sweepline::libFXSweepline* engine = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine) engine = new Sweepline::libFXSweepline;
    Sweepline::CModHandler& h = *engine->getModHandler(0);
    Sweepline::CModHandler& again = *engine->getModHandler(1);
    std::vector<uint8_t> bytes(data, data + size);  // exactly the input: reads past it fault
    h.loadState(bytes.data(), int32_t(size));
    if (h.getNumSlots() < 1 || h.getNumSlots() > 30) failed(__LINE__);
    std::vector<uint8_t> saved(Sweepline::kModStateSize), resaved(Sweepline::kModStateSize);
    h.saveState(saved.data());
    h.loadState(saved.data(), int32_t(saved.size()));
    h.saveState(resaved.data());
    if (saved != resaved) failed(__LINE__);
    again.loadState(saved.data(), int32_t(saved.size()));
    h.update(32);
    for (int32_t d = 0; d < Sweepline::kLfoDestinationCount; ++d)
        if (!std::isfinite(engine->getLfoDestination(0, d))) failed(__LINE__);
    return 0;
}
