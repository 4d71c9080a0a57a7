// A modulation matrix of up to 30 slots, each routing a registered source value
// to a registered destination value with an amount. Edits (GUI thread) compile
// the enabled, complete slots into a routing table; the audio thread's update
// walks only that table.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "CORE/CoreThreads.h"

namespace Sweepline {

constexpr int32_t kModMaxSlots = 30;
constexpr int32_t kModNameSize = 64;
constexpr int32_t kModSlotRecordSize = 136;
constexpr int32_t kModStateHeaderSize = 8;
constexpr int32_t kModStateSize = kModStateHeaderSize + kModMaxSlots * kModSlotRecordSize;  // 4088
constexpr const char* kModEmptyName = "empty";
constexpr const char* kModEmptyLabel = "---";
constexpr const char* kModNoGroup = "NO_GROUP";

struct ModDestination;
using ModSourceUpdate = void (*)(int32_t samples, void* context);
using ModDestinationApply = void (*)(ModDestination* destination);

struct ModSource {
    char name[kModNameSize];
    char label[kModNameSize];
    const float* value;
    void* context;
    int32_t userIndex;
    ModSourceUpdate update;
};

struct ModDestination {
    char name[kModNameSize];
    char label[kModNameSize];
    int32_t index;
    float* value;
    void* context;
    ModDestinationApply apply;
};

// Zeroed records with the texts copied (cut to 63 characters); null when
// memory runs out, and for a destination without a value.
ModSource* newModSource(const char* name, const char* label, const float* value, void* context, int32_t userIndex,
                        ModSourceUpdate update);
ModDestination* newModDestination(const char* name, const char* label, float* value, void* context, int32_t index,
                                  ModDestinationApply apply);

struct ModGroup {
    char name[kModNameSize];
    std::vector<int32_t> members;
};

// The list view reads slots while a chunk load on another thread rewrites them.
struct ModSlot {
    Relaxed<int32_t> number;
    Relaxed<int32_t> enabled;
    Relaxed<ModSource*> source;
    Relaxed<ModDestination*> destination;
    void clear(int32_t n) {
        number = n;
        enabled = 1;
        source = nullptr;
        destination = nullptr;
    }
};

struct ModRoute {
    ModSource* source;
    ModDestination* destination;
    const Relaxed<float>* amount;
};

// Routes in slot order, the sources and destinations with callbacks; each
// list ends with an empty entry.
struct ModRoutingTable {
    ModRoute routes[kModMaxSlots + 1];
    ModSource* sources[kModMaxSlots + 1];
    ModDestination* destinations[kModMaxSlots + 1];
    int32_t count;

    bool feeds(const ModDestination* destination) const;
    void run(int32_t samples) const;
    // Every destination of the routes := 0, then the apply callbacks.
    void zeroDestinations() const;
};

class CModHandler {
public:
    explicit CModHandler(int32_t slots = 1, void* owner = nullptr, bool strengthOption = false);
    ~CModHandler();
    CModHandler(const CModHandler&) = delete;
    CModHandler& operator=(const CModHandler&) = delete;

    // The owner's lock: taken around every table swap. The handler never creates it.
    void setLock(CCriticalSection* lock) { m_lock = lock; }
    void setMinSlots(int32_t n);
    int32_t getMinSlots() const { return m_minSlots; }
    // The record becomes the handler's; a null record is ignored.
    void addSource(ModSource* source, const char* group);
    void addDestination(ModDestination* destination, const char* group);
    // Room for this many entries in all, and in the group of entries without
    // a group, so that adding up to them does not move the lists.
    void reserve(int32_t sources, int32_t destinations);
    void clear();

    // Index -1 means none; other invalid indexes are ignored.
    void setSlotSource(int32_t slot, int32_t index);
    void setSlotDestination(int32_t slot, int32_t index);
    void setSlotEnabled(int32_t slot, bool on);
    // Stores x; returns what the routes multiply by: x + strength within -1..1.
    float setSlotAmount(int32_t slot, float x);
    void resetSlots();
    void trimSlots();
    // Off: the update does nothing but zero the table's destinations once.
    void setOff(bool off) { m_off = off; }
    bool isOff() const { return m_off; }

    int32_t getNumSlots() const { return m_slotCount; }
    int32_t getNumRows() const;
    const char* getSlotSourceName(int32_t slot) const;
    const char* getSlotSourceLabel(int32_t slot) const;
    const char* getSlotDestinationName(int32_t slot) const;
    const char* getSlotDestinationLabel(int32_t slot) const;
    bool isSlotEnabled(int32_t slot) const;
    float getSlotAmount(int32_t slot) const;
    float getEffectiveAmount(int32_t slot) const;
    int32_t getRouteCount() const;

    int32_t getNumSourceGroups() const { return int32_t(m_sourceGroups.size()); }
    const ModGroup* getSourceGroup(int32_t group) const;
    int32_t getNumSourcesInGroup(int32_t group) const;
    const char* getSourceLabel(int32_t group, int32_t member) const;
    const char* getSourceName(int32_t group, int32_t member) const;
    int32_t getSourceIndex(int32_t group, int32_t member) const;
    int32_t getNumDestinationGroups() const { return int32_t(m_destinationGroups.size()); }
    const ModGroup* getDestinationGroup(int32_t group) const;
    int32_t getNumDestinationsInGroup(int32_t group) const;
    const char* getDestinationLabel(int32_t group, int32_t member) const;
    const char* getDestinationName(int32_t group, int32_t member) const;
    int32_t getDestinationIndex(int32_t group, int32_t member) const;
    int32_t getNumSources() const { return int32_t(m_sources.size()); }
    int32_t getNumDestinations() const { return int32_t(m_destinations.size()); }
    // First entry of that name (64 characters compared); -1 when none.
    int32_t findSource(const char* name) const;
    int32_t findDestination(const char* name) const;
    void removeSource(const char* name);
    void removeDestination(const char* name);

    // Audio thread, once per sub-block.
    void update(int32_t samples);

    // The 4088-byte record: count, on flag, 30 slot records.
    void saveState(uint8_t* buffer) const;
    // Reads whole records only; under 8 bytes nothing changes. Every slot is
    // cleared, the stored ones filled, the count set to the stored one, then
    // trailing empty slots trimmed.
    void loadState(const uint8_t* data, int32_t length);

    static void applySlotStrength(ModDestination* destination);

private:
    struct Entry {
        void* record;
        int32_t group;
    };
    static int32_t findOrAddGroup(std::vector<ModGroup>& groups, const char* name, bool create);
    static void removeFromGroup(std::vector<ModGroup>& groups, int32_t group, int32_t index);
    void removeEntry(std::vector<Entry>& list, std::vector<ModGroup>& groups, int32_t index);
    const Entry* member(const std::vector<Entry>& list, const std::vector<ModGroup>& groups, int32_t group,
                        int32_t m) const;
    // One side's group, its size, a member's name or label (Record's field) and
    // its place in the side's list; null, 0 and -1 where there is none.
    static const ModGroup* groupAt(const std::vector<ModGroup>& groups, int32_t group);
    static int32_t groupSize(const std::vector<ModGroup>& groups, int32_t group);
    template <class Record>
    const char* memberText(const std::vector<Entry>& list, const std::vector<ModGroup>& groups, int32_t group,
                           int32_t m, const char (Record::*field)[kModNameSize]) const {
        const Entry* e = member(list, groups, group, m);
        return e ? static_cast<Record*>(e->record)->*field : nullptr;
    }
    int32_t memberIndex(const std::vector<Entry>& list, const std::vector<ModGroup>& groups, int32_t group,
                        int32_t m) const;
    bool validSlot(int32_t slot) const { return slot >= 0 && slot < kModMaxSlots; }
    void grow(int32_t slot);
    // Whether slot s, as it stands, is one of the table's routes.
    bool makesRoute(int32_t s) const;
    // A slot that made no route and makes none after an edit leaves the table as it is.
    bool keepsRoutes(bool routed, int32_t slot) const;
    void rebuildRoutes(ModDestination* alsoZero = nullptr);
    void clearSlot(int32_t slot);
    ModSource* source(int32_t index) const;
    ModDestination* destination(int32_t index) const;

    int32_t m_minSlots = 1;
    std::atomic<ModRoutingTable*> m_table{nullptr};
    CCriticalSection* m_lock = nullptr;
    std::vector<Entry> m_sources;
    std::vector<Entry> m_destinations;
    std::vector<ModGroup> m_sourceGroups;
    std::vector<ModGroup> m_destinationGroups;
    float m_strength[kModMaxSlots] = {};
    Relaxed<float> m_amount[kModMaxSlots];
    Relaxed<float> m_effective[kModMaxSlots];
    ModSlot m_slots[kModMaxSlots] = {};
    Relaxed<int32_t> m_slotCount{1};
    Relaxed<bool> m_off{false};
    bool m_zeroedWhileOff = false;  // audio thread only
};

}  // namespace Sweepline
