/*
 * Sums modulation sources into destination values through a fixed array of slots, each naming a
 * source, a destination and an amount. Edits to the slots end in rebuildRoutes, which turns the
 * complete, enabled ones into a routing table and publishes it in the atomic m_table; update loads
 * that table and runs it for a block. Amounts bypass the rebuild, because routes point at
 * m_effective. The handler owns the records given to addSource and addDestination, and frees them
 * only after slots and table have let go of them. State is saved by name, so sources and
 * destinations must be added before loadState.
 */
#include "effects/sweepline/CModHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Sweepline {

namespace {

// Clears the whole field first, so a shorter name leaves zeros behind it and a longer one is cut
// to kModNameSize - 1 characters and still ends in a zero. A null name gives an empty string.
void copyName(char* to, const char* from) {
    std::memset(to, 0, kModNameSize);
    if (from) std::memcpy(to, from, strnlen(from, kModNameSize - 1));
}

bool sameName(const char* a, const char* b) { return std::strncmp(a, b, kModNameSize) == 0; }

bool isEmptyName(const char* name) { return sameName(name, kModEmptyName); }

// Within -1..1; a value that is not a number counts as 0.
float limit(float x) {
    // NaN is the one value that differs from itself. Without this test it would pass into
    // m_effective and from there into the sums of the destinations.
    if (!(x == x)) return 0.0f;
    return x <= -1.0f ? -1.0f : std::min(x, 1.0f);
}

// Copies the bytes in the machine's own order; memcpy also allows an address that is not aligned
// for an int32_t.
void putInt(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
int32_t getInt(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

// Returns null when memory runs out, which addSource ignores. The record comes from calloc, so it
// must be released with std::free and never with delete; once added, the handler does that.
ModSource* newModSource(const char* name, const char* label, const float* value, void* context, int32_t userIndex,
                        ModSourceUpdate update) {
    auto* s = static_cast<ModSource*>(std::calloc(1, sizeof(ModSource)));
    if (!s) return nullptr;
    copyName(s->name, name);
    copyName(s->label, label);
    s->value = value;
    s->context = context;
    s->userIndex = userIndex;
    s->update = update;
    return s;
}

// Only the value pointer is kept, so the float has to outlive the record: runs, rebuilds and the
// removal of a routed destination write through it.
ModDestination* newModDestination(const char* name, const char* label, float* value, void* context, int32_t index,
                                  ModDestinationApply apply) {
    if (!value) return nullptr;
    auto* d = static_cast<ModDestination*>(std::calloc(1, sizeof(ModDestination)));
    if (!d) return nullptr;
    copyName(d->name, name);
    copyName(d->label, label);
    d->value = value;
    d->context = context;
    d->index = index;
    d->apply = apply;
    return d;
}

bool ModRoutingTable::feeds(const ModDestination* destination) const {
    for (int32_t r = 0; r < count; ++r)
        if (routes[r].destination == destination) return true;
    return false;
}

// Four passes whose order matters: sources refresh their values, fed destinations go to 0, routes
// add up, then destinations are told. Both pointer lists end at the first null, which the zeroed
// table provides.
void ModRoutingTable::run(int32_t samples) const {
    for (ModSource* const* s = sources; *s; ++s) (*s)->update(samples, (*s)->context);
    // Zeroing is a pass of its own because several routes may share a destination. Amounts 0.5 and
    // 0.25 on sources at 1 and -1 give 0.5 - 0.25 = 0.25; zeroing inside the adding loop would
    // leave just the last product.
    for (int32_t r = 0; r < count; ++r)
        if (float* v = routes[r].destination->value) *v = 0.0f;
    for (int32_t r = 0; r < count; ++r) {
        const ModRoute& route = routes[r];
        if (route.destination->value && route.source->value)
            *route.destination->value += float(*route.amount) * *route.source->value;
    }
    // A slot strength is applied here, after the sums, so it changes the amount its slot uses from
    // the next run on.
    for (ModDestination* const* d = destinations; *d; ++d) (*d)->apply(*d);
}

// Leaves the sources alone: their update callbacks are not called, while destinations still hear
// of the 0 through apply.
void ModRoutingTable::zeroDestinations() const {
    for (int32_t r = 0; r < count; ++r)
        if (float* v = routes[r].destination->value) *v = 0.0f;
    for (ModDestination* const* d = destinations; *d; ++d) (*d)->apply(*d);
}

CModHandler::CModHandler(int32_t slots, void*, bool strengthOption) {
    m_minSlots = std::clamp(slots, 1, kModMaxSlots);
    m_slotCount = m_minSlots;
    for (int32_t s = 0; s < kModMaxSlots; ++s) m_slots[s].clear(s);
    // Publishes an empty table straight away, so keepsRoutes finds one and edits that make no
    // route can skip the rebuild.
    rebuildRoutes();
    // Added first, so "empty" takes index 0 in the list of sources, as its counterpart below does
    // among the destinations. A null group puts both under kModNoGroup.
    addSource(newModSource(kModEmptyName, kModEmptyLabel, nullptr, nullptr, -1, nullptr), nullptr);
    // The factory refuses a destination without a value; "empty" has none.
    if (auto* empty = static_cast<ModDestination*>(std::calloc(1, sizeof(ModDestination)))) {
        copyName(empty->name, kModEmptyName);
        copyName(empty->label, kModEmptyLabel);
        empty->index = -1;
        addDestination(empty, nullptr);
    }
    if (strengthOption) {
        for (int32_t j = 0; j < kModMaxSlots; ++j) {
            char name[kModNameSize], label[kModNameSize];
            std::snprintf(name, sizeof name, "MMX_SLOT_%i_STRENGTH", j);
            std::snprintf(label, sizeof label, "Slot %i Strength", j);
            // The strengths are ordinary destinations whose value lives in this object: a route
            // into slot 2's strength sums into m_strength[2], and the apply callback folds it into
            // m_effective[2].
            addDestination(newModDestination(name, label, &m_strength[j], this, j, &applySlotStrength), "Mod Matrix");
        }
    }
}

CModHandler::~CModHandler() { clear(); }

// The table goes first, then the slot pointers, then the records, so nothing kept here points at
// freed memory. Destination values are not reset and no apply is called.
void CModHandler::clear() {
    ModRoutingTable* old = nullptr;
    {
        CScopedLock guard(m_lock);
        old = m_table.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete old;
    for (ModSlot& slot : m_slots) slot.source = nullptr, slot.destination = nullptr;
    for (Entry& e : m_sources) std::free(e.record);
    for (Entry& e : m_destinations) std::free(e.record);
    m_sources.clear();
    m_destinations.clear();
    m_sourceGroups.clear();
    m_destinationGroups.clear();
}

// Moves only the floor that trimSlots and loadState respect; the current slot count stays as it is
// until one of them runs.
void CModHandler::setMinSlots(int32_t n) { m_minSlots = std::clamp(n, 1, kModMaxSlots); }

// Returns the group's position, or -1 when it is absent and create is false. A null name stands
// for kModNoGroup.
int32_t CModHandler::findOrAddGroup(std::vector<ModGroup>& groups, const char* name, bool create) {
    if (!name) name = kModNoGroup;
    for (size_t g = 0; g < groups.size(); ++g)
        if (sameName(groups[g].name, name)) return int32_t(g);
    if (!create) return -1;
    ModGroup group;
    copyName(group.name, name);
    groups.push_back(std::move(group));
    return int32_t(groups.size()) - 1;
}

void CModHandler::removeFromGroup(std::vector<ModGroup>& groups, int32_t group, int32_t index) {
    if (group < 0 || group >= int32_t(groups.size())) return;
    auto& members = groups[size_t(group)].members;
    members.erase(std::remove(members.begin(), members.end(), index), members.end());
}

void CModHandler::addSource(ModSource* source, const char* group) {
    if (!source) return;
    const int32_t g = findOrAddGroup(m_sourceGroups, group, true);
    // The size before the push is the index the new entry will get, so the group has to be filled
    // in before the list grows.
    m_sourceGroups[size_t(g)].members.push_back(int32_t(m_sources.size()));
    m_sources.push_back({source, g});
}

void CModHandler::addDestination(ModDestination* destination, const char* group) {
    if (!destination) return;
    const int32_t g = findOrAddGroup(m_destinationGroups, group, true);
    m_destinationGroups[size_t(g)].members.push_back(int32_t(m_destinations.size()));
    m_destinations.push_back({destination, g});
}

// Makes room ahead of a long series of additions. Of the groups, just the unnamed one is enlarged,
// and only if it exists; negative counts are taken as 0.
void CModHandler::reserve(int32_t sources, int32_t destinations) {
    m_sources.reserve(size_t(std::max(sources, 0)));
    m_destinations.reserve(size_t(std::max(destinations, 0)));
    const int32_t s = findOrAddGroup(m_sourceGroups, nullptr, false);
    const int32_t d = findOrAddGroup(m_destinationGroups, nullptr, false);
    if (s >= 0) m_sourceGroups[size_t(s)].members.reserve(m_sources.capacity());
    if (d >= 0) m_destinationGroups[size_t(d)].members.reserve(m_destinations.capacity());
}

// Null for any index outside the list, which is how -1 empties a slot in setSlotSource.
ModSource* CModHandler::source(int32_t index) const {
    return index >= 0 && index < int32_t(m_sources.size()) ? static_cast<ModSource*>(m_sources[size_t(index)].record)
                                                           : nullptr;
}

ModDestination* CModHandler::destination(int32_t index) const {
    return index >= 0 && index < int32_t(m_destinations.size())
               ? static_cast<ModDestination*>(m_destinations[size_t(index)].record)
               : nullptr;
}

void CModHandler::grow(int32_t slot) {
    // Only the row right after the used ones extends them: with 4 slots in use, editing slot 4
    // makes 5, while editing slot 6 leaves the count at 4 and makes no route. The count stops at
    // kModMaxSlots.
    if (slot == m_slotCount && m_slotCount <= kModMaxSlots - 1) m_slotCount = slot + 1;
}

// Drops at most one slot per call, and only the last, when both ends are unset or "empty". One end
// still set keeps the row, as does the minimum count.
void CModHandler::trimSlots() {
    if (m_slotCount < 2 || m_slotCount <= m_minSlots) return;
    const ModSlot& last = m_slots[m_slotCount - 1];
    const ModSource* source = last.source;
    const ModDestination* destination = last.destination;
    const bool noSource = !source || isEmptyName(source->name);
    const bool noDestination = !destination || isEmptyName(destination->name);
    if (noSource && noDestination) m_slotCount = m_slotCount - 1;
}

// The single test of what takes part in modulation: the slot lies within the used count, is
// switched on, and has two ends that are both real rather than "empty".
bool CModHandler::makesRoute(int32_t s) const {
    if (s < 0 || s >= m_slotCount) return false;
    const ModSlot& slot = m_slots[s];
    const ModSource* source = slot.source;
    const ModDestination* destination = slot.destination;
    return slot.enabled && source && destination && !isEmptyName(source->name) && !isEmptyName(destination->name);
}

// True when an edit cannot have changed the table: the slot made no route before (routed) and
// makes none now. A missing table, as after a failed allocation, forces another attempt.
bool CModHandler::keepsRoutes(bool routed, int32_t slot) const {
    return !routed && !makesRoute(slot) && m_table.load(std::memory_order_relaxed);
}

// Builds the new table outside the lock and swaps it in under it. If the allocation fails, null is
// published: the destinations fed so far fall to 0 and update does nothing until a later rebuild
// succeeds.
void CModHandler::rebuildRoutes(ModDestination* alsoZero) {
    auto* table = new (std::nothrow) ModRoutingTable{};
    if (table) {
        for (int32_t s = 0; s < m_slotCount; ++s)
            if (makesRoute(s))
                table->routes[table->count++] = ModRoute{m_slots[s].source, m_slots[s].destination, &m_effective[s]};
        int32_t sources = 0, destinations = 0;
        for (int32_t r = 0; r < table->count; ++r) {
            ModSource* src = table->routes[r].source;
            ModDestination* dst = table->routes[r].destination;
            // A source used by several slots is listed once; otherwise its update would run once
            // per route and advance it several times in one block. The same search keeps
            // destinations from being applied twice.
            if (src->update && std::find(table->sources, table->sources + sources, src) == table->sources + sources)
                table->sources[sources++] = src;
            if (dst->apply && std::find(table->destinations, table->destinations + destinations, dst) ==
                                  table->destinations + destinations)
                table->destinations[destinations++] = dst;
        }
    }
    ModRoutingTable* old = nullptr;
    {
        CScopedLock guard(m_lock);
        old = m_table.load(std::memory_order_relaxed);
        // Destinations the old table fed and the new one does not fall back to 0.
        if (old)
            for (int32_t r = 0; r < old->count; ++r) {
                ModDestination* d = old->routes[r].destination;
                // With an old table feeding A and B and a new one feeding B, A is set to 0 and
                // applied, while B keeps its value until the next run. Apply callbacks are called
                // here with m_lock held.
                if (table && table->feeds(d)) continue;
                if (d->value) *d->value = 0.0f;
                if (d->apply) d->apply(d);
            }
        // Covers a destination that the old table may not list, such as that of a slot that made
        // no route. If another slot still feeds it, the next run restores its sum.
        if (alsoZero) {
            if (alsoZero->value) *alsoZero->value = 0.0f;
            if (alsoZero->apply) alsoZero->apply(alsoZero);
        }
        // The release order pairs with the acquire loads in update and getRouteCount, so whoever
        // sees the pointer also sees the finished contents.
        m_table.store(table, std::memory_order_release);
    }
    delete old;
}

void CModHandler::setSlotSource(int32_t slot, int32_t index) {
    if (!validSlot(slot) || index < -1 || index >= int32_t(m_sources.size())) return;
    // Has to be read before the slot changes; afterwards makesRoute can only tell the new state,
    // and a route just removed would stay in the table.
    const bool routed = makesRoute(slot);
    m_slots[slot].source = source(index);
    grow(slot);
    trimSlots();
    if (!keepsRoutes(routed, slot)) rebuildRoutes();
}

void CModHandler::setSlotDestination(int32_t slot, int32_t index) {
    if (!validSlot(slot) || index < -1 || index >= int32_t(m_destinations.size())) return;
    const bool routed = makesRoute(slot);
    ModDestination* previous = m_slots[slot].destination;
    m_slots[slot].destination = destination(index);
    grow(slot);
    trimSlots();
    // The destination given up falls back to 0 with the rebuild.
    const bool zeroes = previous && (previous->value || previous->apply);
    if (zeroes || !keepsRoutes(routed, slot)) rebuildRoutes(previous);
}

void CModHandler::setSlotEnabled(int32_t slot, bool on) {
    if (!validSlot(slot)) return;
    m_slots[slot].enabled = on ? 1 : 0;
    rebuildRoutes(on ? nullptr : static_cast<ModDestination*>(m_slots[slot].destination));
}

float CModHandler::setSlotAmount(int32_t slot, float x) {
    if (!validSlot(slot)) return 0.0f;
    m_amount[slot] = x;
    return m_effective[slot] = limit(x + m_strength[slot]);
}

// The strength is a sum of routes and may pass 1, so it is limited before the amount is added:
// strength 1.5 with amount -0.75 gives 1 - 0.75 = 0.25, not 0.75.
void CModHandler::applySlotStrength(ModDestination* d) {
    auto* handler = d ? static_cast<CModHandler*>(d->context) : nullptr;
    if (!handler || d->index < 0 || d->index >= kModMaxSlots) return;
    const int32_t j = d->index;
    handler->m_effective[j] = limit(std::clamp(handler->m_strength[j], -1.0f, 1.0f) + handler->m_amount[j]);
}

// Touches only the slot's own data. The published table keeps its pointers until the caller runs
// rebuildRoutes.
void CModHandler::clearSlot(int32_t s) {
    m_amount[s] = 0.0f;
    m_effective[s] = 0.0f;
    m_slots[s].clear(s);
}

void CModHandler::resetSlots() {
    {
        CScopedLock guard(m_lock);
        // Has to come before the slots are cleared, while they still know their destinations; this
        // also reaches those of slots that were off or incomplete. The rebuild below then applies
        // the ones that were routed.
        for (const ModSlot& slot : m_slots)
            if (ModDestination* destination = slot.destination; destination && destination->value)
                *destination->value = 0.0f;
    }
    for (int32_t s = 0; s < kModMaxSlots; ++s) clearSlot(s);
    rebuildRoutes();
}

// One row more than is in use, so there is a free one to fill, which grow then counts: 4 used
// slots show 5 rows. At kModMaxSlots no row is added.
int32_t CModHandler::getNumRows() const { return std::clamp(m_slotCount + 1, 1, kModMaxSlots); }

// Gives an empty string, never null, for a bad slot or an unset source. Otherwise the text belongs
// to the record and lasts until that is freed.
const char* CModHandler::getSlotSourceName(int32_t slot) const {
    const ModSource* source = validSlot(slot) ? static_cast<ModSource*>(m_slots[slot].source) : nullptr;
    return source ? source->name : "";
}
const char* CModHandler::getSlotSourceLabel(int32_t slot) const {
    const ModSource* source = validSlot(slot) ? static_cast<ModSource*>(m_slots[slot].source) : nullptr;
    return source ? source->label : "";
}
const char* CModHandler::getSlotDestinationName(int32_t slot) const {
    const ModDestination* destination =
        validSlot(slot) ? static_cast<ModDestination*>(m_slots[slot].destination) : nullptr;
    return destination ? destination->name : "";
}
const char* CModHandler::getSlotDestinationLabel(int32_t slot) const {
    const ModDestination* destination =
        validSlot(slot) ? static_cast<ModDestination*>(m_slots[slot].destination) : nullptr;
    return destination ? destination->label : "";
}
bool CModHandler::isSlotEnabled(int32_t slot) const { return validSlot(slot) && m_slots[slot].enabled != 0; }
float CModHandler::getSlotAmount(int32_t slot) const { return validSlot(slot) ? float(m_amount[slot]) : 0.0f; }
float CModHandler::getEffectiveAmount(int32_t slot) const { return validSlot(slot) ? float(m_effective[slot]) : 0.0f; }

int32_t CModHandler::getRouteCount() const {
    const ModRoutingTable* table = m_table.load(std::memory_order_acquire);
    return table ? table->count : 0;
}

// Goes from a position within a group to the entry in the full list, checking group, position and
// stored index in turn; null if one is out of range.
const CModHandler::Entry* CModHandler::member(const std::vector<Entry>& list, const std::vector<ModGroup>& groups,
                                              int32_t group, int32_t m) const {
    const ModGroup* g = groupAt(groups, group);
    if (!g) return nullptr;
    const auto& members = g->members;
    if (m < 0 || m >= int32_t(members.size())) return nullptr;
    const int32_t index = members[size_t(m)];
    return index >= 0 && index < int32_t(list.size()) ? &list[size_t(index)] : nullptr;
}

const ModGroup* CModHandler::groupAt(const std::vector<ModGroup>& groups, int32_t group) {
    return group >= 0 && group < int32_t(groups.size()) ? &groups[size_t(group)] : nullptr;
}
int32_t CModHandler::groupSize(const std::vector<ModGroup>& groups, int32_t group) {
    const ModGroup* g = groupAt(groups, group);
    return g ? int32_t(g->members.size()) : 0;
}
int32_t CModHandler::memberIndex(const std::vector<Entry>& list, const std::vector<ModGroup>& groups, int32_t group,
                                 int32_t m) const {
    // A non-null member has already proved both positions valid, so the direct indexing needs no
    // checks of its own.
    return member(list, groups, group, m) ? groups[size_t(group)].members[size_t(m)] : -1;
}

const ModGroup* CModHandler::getSourceGroup(int32_t group) const { return groupAt(m_sourceGroups, group); }
int32_t CModHandler::getNumSourcesInGroup(int32_t group) const { return groupSize(m_sourceGroups, group); }
const char* CModHandler::getSourceLabel(int32_t group, int32_t m) const {
    return memberText(m_sources, m_sourceGroups, group, m, &ModSource::label);
}
const char* CModHandler::getSourceName(int32_t group, int32_t m) const {
    return memberText(m_sources, m_sourceGroups, group, m, &ModSource::name);
}
int32_t CModHandler::getSourceIndex(int32_t group, int32_t m) const {
    return memberIndex(m_sources, m_sourceGroups, group, m);
}
const ModGroup* CModHandler::getDestinationGroup(int32_t group) const { return groupAt(m_destinationGroups, group); }
int32_t CModHandler::getNumDestinationsInGroup(int32_t group) const { return groupSize(m_destinationGroups, group); }
const char* CModHandler::getDestinationLabel(int32_t group, int32_t m) const {
    return memberText(m_destinations, m_destinationGroups, group, m, &ModDestination::label);
}
const char* CModHandler::getDestinationName(int32_t group, int32_t m) const {
    return memberText(m_destinations, m_destinationGroups, group, m, &ModDestination::name);
}
int32_t CModHandler::getDestinationIndex(int32_t group, int32_t m) const {
    return memberIndex(m_destinations, m_destinationGroups, group, m);
}

// The first match wins, so of two sources with the same name the later one cannot be found, loaded
// or removed by name. Returns -1 for null or an unknown name.
int32_t CModHandler::findSource(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (sameName(static_cast<ModSource*>(m_sources[i].record)->name, name)) return int32_t(i);
    return -1;
}

int32_t CModHandler::findDestination(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_destinations.size(); ++i)
        if (sameName(static_cast<ModDestination*>(m_destinations[i].record)->name, name)) return int32_t(i);
    return -1;
}

void CModHandler::removeEntry(std::vector<Entry>& list, std::vector<ModGroup>& groups, int32_t index) {
    removeFromGroup(groups, list[size_t(index)].group, index);
    // Groups store list indices, and erasing moves later entries down by one. After removing index
    // 2, members 1, 3 and 4 become 1, 2 and 3.
    for (ModGroup& g : groups)
        for (int32_t& m : g.members)
            if (m > index) --m;
    list.erase(list.begin() + index);
}

void CModHandler::removeSource(const char* name) {
    const int32_t index = findSource(name);
    if (index < 0) return;
    ModSource* gone = source(index);
    for (ModSlot& slot : m_slots)
        if (slot.source == gone) slot.source = nullptr;
    removeEntry(m_sources, m_sourceGroups, index);
    // The old table may still hold the record, so it has to be replaced before the memory is
    // freed.
    rebuildRoutes();
    std::free(gone);
}

void CModHandler::removeDestination(const char* name) {
    const int32_t index = findDestination(name);
    if (index < 0) return;
    ModDestination* gone = destination(index);
    for (ModSlot& slot : m_slots)
        if (slot.destination == gone) slot.destination = nullptr;
    removeEntry(m_destinations, m_destinationGroups, index);
    // If the destination was routed, this writes 0 through its value pointer and calls its apply
    // one last time, so the record and the float behind it must still exist here.
    rebuildRoutes();
    std::free(gone);
}

void CModHandler::update(int32_t samples) {
    const ModRoutingTable* table = m_table.load(std::memory_order_acquire);
    if (!table) return;
    if (m_off) {
        // When switched off, the destinations are zeroed once and then left alone, so later blocks
        // cost nothing and sources stand still. Switching on again clears the flag for the next
        // time.
        if (!m_zeroedWhileOff) table->zeroDestinations();
        m_zeroedWhileOff = true;
        return;
    }
    m_zeroedWhileOff = false;
    table->run(samples);
}

// The buffer must hold kModStateSize bytes. Two integers lead, the slot count and an on flag (the
// inverse of m_off); each record has the enabled flag at 0, the names at 4 and 68 and the amount
// at 132.
void CModHandler::saveState(uint8_t* buffer) const {
    if (!buffer) return;
    std::memset(buffer, 0, kModStateSize);
    const int32_t n = std::clamp(int32_t(m_slotCount), 1, kModMaxSlots);
    putInt(buffer, n);
    putInt(buffer + 4, m_off ? 0 : 1);
    for (int32_t r = 0; r < n; ++r) {
        uint8_t* rec = buffer + kModStateHeaderSize + kModSlotRecordSize * r;
        const ModSlot& slot = m_slots[r];
        const ModSource* source = slot.source;
        const ModDestination* destination = slot.destination;
        // Written before the ends are checked, so a slot lacking one is stored as switched on,
        // with blank names and amount 0.
        putInt(rec, 1);
        if (!source || !destination) continue;
        putInt(rec, slot.enabled);
        std::memcpy(rec + 4, source->name, kModNameSize - 1);
        std::memcpy(rec + 68, destination->name, kModNameSize - 1);
        // The set amount is saved, not the effective one, so modulation of the strength at that
        // moment does not end up in the state.
        const float amount = m_amount[r];
        std::memcpy(rec + 132, &amount, 4);
    }
}

// Data shorter than the header changes nothing. Beyond that, slots are cleared first, so rows the
// data does not cover come out empty.
void CModHandler::loadState(const uint8_t* data, int32_t length) {
    if (!data || length < kModStateHeaderSize) return;
    const int32_t stored = getInt(data);
    const int32_t n = std::clamp(stored, 1, kModMaxSlots);
    m_off = getInt(data + 4) == 0;
    for (int32_t s = 0; s < kModMaxSlots; ++s) clearSlot(s);
    // Only records that fit completely are read: if the data ends inside the third, slots 0 and 1
    // are loaded and the rest stay empty, whatever count the header claims.
    for (int32_t r = 0; r < n && kModStateHeaderSize + kModSlotRecordSize * (r + 1) <= length; ++r) {
        const uint8_t* rec = data + kModStateHeaderSize + kModSlotRecordSize * r;
        // One byte longer than the field and zeroed, so a name that fills its field without a
        // final zero still ends.
        char sourceName[kModNameSize + 1] = {}, destinationName[kModNameSize + 1] = {};
        std::memcpy(sourceName, rec + 4, kModNameSize);
        std::memcpy(destinationName, rec + 68, kModNameSize);
        ModSource* slotSource = source(findSource(sourceName));
        ModDestination* slotDestination = destination(findDestination(destinationName));
        // A slot that lacks either end is saved as an empty one, on and at 0:
        // it loads as that, so that loading what was saved changes nothing.
        const bool whole = slotSource && slotDestination;
        m_slots[r].source = whole ? slotSource : nullptr;
        m_slots[r].destination = whole ? slotDestination : nullptr;
        float amount = 0.0f;
        if (whole) std::memcpy(&amount, rec + 132, 4);
        // An infinite or NaN amount in the data loads as 0 rather than reaching the sums.
        m_amount[r] = std::isfinite(amount) ? amount : 0.0f;
        m_effective[r] = limit(m_amount[r] + m_strength[r]);
        m_slots[r].enabled = !whole || getInt(rec) != 0 ? 1 : 0;
    }
    m_slotCount = std::clamp(n, m_minSlots, kModMaxSlots);
    // Trailing empty slots go, so that loading what was saved changes nothing.
    for (int32_t before = 0; before != m_slotCount;) {
        // trimSlots removes one slot per call, so it repeats until the count holds still. With 6
        // stored, a minimum of 4 and slots 4 and 5 empty, the count goes 6, 5, 4 and stops.
        before = m_slotCount;
        trimSlots();
    }
    // The old table still knows the destinations fed before loading, so those without a route in
    // the new state fall back to 0 here.
    rebuildRoutes();
}

}  // namespace Sweepline
