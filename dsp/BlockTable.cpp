/*
 * Manages a table's heap block, whose header words are reached by byte offset. The accessors check
 * for a block first, so after free or a failed init the getters report 0 or null and the setter
 * does nothing. init frees the old block, so pointers obtained from entry do not outlive it.
 */
#include "dsp/BlockTable.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void writeU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
}  // namespace

BlockTable* BlockTable::init(unsigned n) {
    free();
    block = static_cast<uint8_t*>(std::calloc(blockBytes(n), 1));
    if (block) {
        writeU32(block + kCountOffset, n);
        writeU32(block + kStepsOffset, kDefaultSteps);
    }
    stepLength = 1000.0;
    mode = 0;
    origin = 0.0;
    return this;
}

void BlockTable::free() {
    if (block) {
        // Qualified, since the member free hides the library one.
        std::free(block);
        block = nullptr;
    }
}

uint32_t BlockTable::count() const { return block ? readU32(block + kCountOffset) : 0; }

uint32_t BlockTable::stepsPerCycle() const {
    // Relaxed: the word is read whole, but the load orders no other memory.
    return block ? std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + kStepsOffset))
                       .load(std::memory_order_relaxed)
                 : 0;
}

void BlockTable::setStepsPerCycle(uint32_t steps) {
    if (block)
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block + kStepsOffset))
            .store(steps, std::memory_order_relaxed);
}

BlockTable::Entry* BlockTable::entry(unsigned i) {
    if (!block || i >= count()) return nullptr;
    return reinterpret_cast<Entry*>(block + kEntriesOffset + size_t(i) * kEntryBytes);
}
