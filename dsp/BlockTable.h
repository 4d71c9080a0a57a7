// Tempo-grid record of one engine slot: step length, grid origin and an owned
// block holding a 12-byte header and the step entries.
#pragma once
#include <cstddef>
#include <cstdint>

struct BlockTable {
    // Block layout.
    static constexpr size_t kCountOffset = 0;     // uint32 entry count
    static constexpr size_t kStepsOffset = 4;     // uint32 steps per cycle
    static constexpr size_t kLoopOffset = 8;      // uint8 loop option (written by the owner)
    static constexpr size_t kPingPongOffset = 9;  // uint8 ping-pong option (written by the owner)
    static constexpr size_t kEntriesOffset = 12;  // entries after two spare bytes
    static constexpr size_t kEntryBytes = 8;
    static constexpr uint32_t kDefaultSteps = 16;

    // One step: a word of the owner and its level.
    struct Entry {
        int32_t word;
        float level;
    };
    static_assert(sizeof(Entry) == kEntryBytes, "entries are 8 bytes");

    int mode = 0;
    double stepLength = 0.0;
    uint8_t* block = nullptr;
    double origin = 0.0;

    // Allocates a zeroed block of count * 8 + 12 bytes (releasing one already
    // present), writes the header (count, 16) and resets the members. When the
    // allocation fails `block` stays null. Returns this table.
    BlockTable* init(unsigned count);
    // Releases the block when one is present.
    void free();

    static size_t blockBytes(unsigned count) { return size_t(count) * kEntryBytes + kEntriesOffset; }
    // Header fields and entries; 0 / null without a block or out of range.
    uint32_t count() const;
    // Any thread: the steps-per-cycle word is read and written whole.
    uint32_t stepsPerCycle() const;
    void setStepsPerCycle(uint32_t steps);
    Entry* entry(unsigned i);
};
