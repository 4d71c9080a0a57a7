/*
 * Holds one plain value and converts it to the normalised 0..1 scale by taking its position in the
 * range and then applying the skew curve; the way back undoes these in reverse. The value setters
 * end in setNormalizedExcept or setValueExcept, which limit the value, store it and then walk the
 * listener list. That list is replaced as a whole under m_listenerEdit, while notifications read
 * it through m_listenerGate without taking the mutex. Range and default must be in place before a
 * value is set, because setting it relies on both.
 */
#include "halyard/ParameterProperty.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstring>

#include "halyard/ParameterNumbers.h"

namespace Halyard {

namespace {

// Normalised value of a linear position a under skew k.
template <typename T>
T skewForward(T a, T k) {
    // Both branches map 0 to 0 and 1 to 1 and keep the divisor positive for a in 0..1. At a = 0.5,
    // skew 1 gives 0.667, skew -1 gives 0.333 and skew 0 leaves 0.5.
    if (k > 0) return (1 + k) * a / (1 + k * a);
    return 1 - (1 - k) * (1 - a) / (1 - k * (1 - a));
}

// Linear position of a normalised value x under skew k.
template <typename T>
T skewInverse(T x, T k) {
    // Undoes skewForward for the same k: with skew 1, x = 0.667 leads back to 0.5.
    if (k < 0) return (1 - k) * x / (1 - k * x);
    return 1 - (1 - x) * (1 + k) / (1 + k * (1 - x));
}

// Linear position of a plain value in lo..hi; a range of no width holds every value at 0.
template <typename T>
T rangePosition(T plain, T lo, T hi) {
    // A reversed range works too, since both differences change sign: 2 in 10..0 lies at 0.8.
    return hi != lo ? (plain - lo) / (hi - lo) : T(0);
}

void copyText(const Core::CString& s, char* buffer) {
    if (buffer) std::strcpy(buffer, s.getBuffer());
}

}  // namespace

const char* displayTypeUnit(int32_t displayType) {
    switch (displayType) {
    case kDisplayMilliseconds: return "ms";
    case kDisplayFraction:
    case kDisplayPercent: return "%";
    case kDisplayGain:
    case kDisplayDecibels: return "dB";
    case kDisplayFrequency: return "Hz";
    default: return "";
    }
}

// Matches the initial display type, kDisplayFraction, as setDisplayType has not run yet.
ParameterProperty::ParameterProperty() { m_unit.assign("%"); }

namespace {
std::atomic<ListenerGateFinder> gGateFinder{nullptr};
}  // namespace

bool setListenerGateFinder(ListenerGateFinder finder) {
    gGateFinder.store(finder, std::memory_order_release);
    return true;
}

ParameterProperty::~ParameterProperty() {
    // Gates still listening forget this parameter, so nothing delivers it later.
    // The listeners themselves may be gone in part (an effect's listener base
    // ends before the parameters its other base owns).
    for (ParameterChangeGate* gate : m_listeningGates) gate->listening(this, false);
    // The items share the record's allocation, so one free releases both. There is no wait for
    // readers: no other thread may still be notifying here.
    std::free(m_listeners.load(std::memory_order_relaxed));
}

ParameterProperty& ParameterProperty::operator=(const ParameterProperty& other) {
    if (this == &other) return *this;
    parameterCode = other.parameterCode;
    m_id = other.m_id;
    m_name = other.m_name;
    m_shortName = other.m_shortName;
    m_unit = other.m_unit;
    // Stored directly, because setMin and setMax could clamp and announce the old value midway
    // through the copy.
    m_min = other.m_min.load();
    m_max = other.m_max.load();
    setDisplayType(other.m_displayType);
    m_skew = other.m_skew;
    m_hostFlag = other.m_hostFlag;
    m_default = other.m_default;
    // Comes last, as it clamps to the new range and falls back on the new default. Listeners are
    // called even when the value stays the same.
    setValue(other.m_value.load(std::memory_order_relaxed));
    return *this;
}

// Accepts a range given in either order: minimum 1 and maximum 0 still clamp to 0..1. NaN passes
// through, as every comparison with it is false, so setValueExcept tests for finite values first.
float ParameterProperty::clampToRange(float v) const {
    const float a = m_min, b = m_max;
    const float lo = a <= b ? a : b;
    const float hi = a <= b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}

float ParameterProperty::toNormalized(float plain) const {
    return skewForward(
        rangePosition(plain, m_min.load(std::memory_order_relaxed), m_max.load(std::memory_order_relaxed)), m_skew);
}

double ParameterProperty::getNormalized() { return plainToNormalized(m_value.load(std::memory_order_relaxed)); }

void ParameterProperty::setNormalized(double x) { setNormalized(float(x)); }

void ParameterProperty::getDisplayText(double value, Core::IString* out) {
    char text[kDisplayTextSize];
    // Flags 0 give the value alone, with neither unit nor name.
    formatValue(float(value), text, 0, kDisplayTextSize);
    if (out) out->assign(text);
}

void ParameterProperty::debugBreak() { std::raise(SIGTRAP); }

double ParameterProperty::plainToNormalized(double plain) {
    return skewForward(rangePosition(plain, double(m_min), double(m_max)), double(m_skew));
}

// Unlike setNormalized this neither limits x nor touches the stored value. With range 0..100 and
// skew 1, x = 0.5 has the linear position 0.333 and gives 33.3.
double ParameterProperty::normalizedToPlain(double x) {
    const double lo = m_min, hi = m_max;
    return lo + (hi - lo) * skewInverse(x, double(m_skew));
}

double ParameterProperty::getDefaultNormalized() { return getDefaultNormalizedValue(); }

void ParameterProperty::setName(const char* name) { m_name.assign(name ? name : ""); }
const char* ParameterProperty::getName() { return m_name.getBuffer(); }
void ParameterProperty::copyName(char* buffer) { copyText(m_name, buffer); }
void ParameterProperty::setShortName(const char* name) { m_shortName.assign(name ? name : ""); }
const char* ParameterProperty::getShortName() { return m_shortName.getBuffer(); }
void ParameterProperty::copyShortName(char* buffer) { copyText(m_shortName, buffer); }
void ParameterProperty::setId(const char* id) { m_id.assign(id ? id : ""); }
const char* ParameterProperty::getId() { return m_id.getBuffer(); }
const char* ParameterProperty::getUnit() { return m_unit.getBuffer(); }
void ParameterProperty::copyUnit(char* buffer) { copyText(m_unit, buffer); }

// The unit follows from the type, so the two change together.
void ParameterProperty::setDisplayType(int32_t type) {
    m_displayType = type;
    m_unit.assign(displayTypeUnit(type));
}

int32_t ParameterProperty::getDisplayType() { return m_displayType; }
float ParameterProperty::getMin() { return m_min; }
float ParameterProperty::getMax() { return m_max; }

void ParameterProperty::setMin(float minimum) {
    if (minimum == m_min) return;
    m_min = minimum;
    keepValueInRange();
}

void ParameterProperty::setMax(float maximum) {
    if (maximum == m_max) return;
    m_max = maximum;
    keepValueInRange();
}

// Listeners are called just when the value has to move: with value 0.8, lowering the maximum from
// 1 to 0.5 stores 0.5 and notifies, while lowering it to 0.9 is silent.
void ParameterProperty::keepValueInRange() {
    const float v = m_value.load(std::memory_order_relaxed);
    const float clamped = clampToRange(v);
    if (clamped != v) setValue(clamped);
}

namespace {

// A gate that takes the change replaces the direct call; without a gate, or when it declines, the
// listener is called on this thread.
inline void deliver(ParameterChangeListener* l, IPluginParameter* parameter) {
    ParameterChangeGate* gate = l->changeGate.load(std::memory_order_acquire);
    if (gate && gate->takeChange(parameter)) return;
    l->parameterChanged(parameter);
}

}  // namespace

// Answers null when memory is short. The items are uninitialised, so the caller must fill them
// before publishing.
ParameterProperty::ListenerList* ParameterProperty::makeListenerList(int32_t count) {
    auto* list = static_cast<ListenerList*>(
        std::malloc(sizeof(ListenerList) + sizeof(ParameterChangeListener*) * size_t(count)));
    if (list) {
        list->count = count;
        list->items = reinterpret_cast<ParameterChangeListener**>(list + 1);
    }
    return list;
}

// The caller holds m_listenerEdit. The new list goes in before the wait, so later notifications
// find it, and the old one is freed only after those that may still be reading it have finished.
void ParameterProperty::publishListeners(ListenerList* list) {
    ListenerList* old = m_listeners.exchange(list, std::memory_order_seq_cst);
    m_listenerGate.waitForReaders();
    std::free(old);
}

// The relaxed load is enough because both callers hold m_listenerEdit, which covers every
// replacement of the list.
bool ParameterProperty::isListener(ParameterChangeListener* l) const {
    const ListenerList* list = m_listeners.load(std::memory_order_relaxed);
    return list && std::find(list->items, list->items + list->count, l) != list->items + list->count;
}

void ParameterProperty::addListener(ParameterChangeListener* l, bool notifyNow) {
    if (!l) return;
    {
        std::lock_guard<std::mutex> guard(m_listenerEdit);
        const ListenerList* list = m_listeners.load(std::memory_order_relaxed);
        const int32_t count = list ? list->count : 0;
        // Stays null for a duplicate or when memory is short; list and gates are then left as they
        // are.
        ListenerList* grown = isListener(l) ? nullptr : makeListenerList(count + 1);
        if (grown) {
            ParameterChangeGate* gate = l->changeGate.load(std::memory_order_acquire);
            // The search result is kept in the listener, found or not, so the finder is not asked
            // again. While no finder is set nothing is noted, and a later registration tries
            // again.
            if (!gate && !l->noGateFound.load(std::memory_order_relaxed))
                if (const ListenerGateFinder find = gGateFinder.load(std::memory_order_acquire)) {
                    gate = find(l);
                    if (gate)
                        l->changeGate.store(gate, std::memory_order_release);
                    else
                        l->noGateFound.store(true, std::memory_order_relaxed);
                }
            if (gate) {
                // The gate learns of this parameter before the list is published, so it is
                // prepared when the first change arrives.
                gate->listening(this, true);
                m_listeningGates.push_back(gate);
            }
            if (count > 0) std::memcpy(grown->items, list->items, sizeof(ParameterChangeListener*) * size_t(count));
            grown->items[count] = l;
            publishListeners(grown);
        }
    }
    // Outside the lock, so the callback can add or remove listeners itself without locking the
    // mutex twice. This call does not look at notifyFlag.
    if (notifyNow) deliver(l, this);
}

void ParameterProperty::removeListener(ParameterChangeListener* l) {
    std::lock_guard<std::mutex> guard(m_listenerEdit);
    if (!isListener(l)) return;
    ListenerList* list = m_listeners.load(std::memory_order_relaxed);
    const int32_t kept = int32_t(list->count - std::count(list->items, list->items + list->count, l));
    // Removing the last listener publishes null instead of an empty list, so kept == 0 does not
    // count as an allocation failure.
    ListenerList* shrunk = kept > 0 ? makeListenerList(kept) : nullptr;
    if (shrunk || kept == 0) {
        if (shrunk) std::remove_copy(list->items, list->items + list->count, shrunk->items, l);
        publishListeners(shrunk);
    } else {
        // Without memory for a new list its place in the old one is emptied.
        for (int32_t i = 0; i < list->count; ++i)
            if (list->items[i] == l)
                std::atomic_ref<ParameterChangeListener*>(list->items[i]).store(nullptr, std::memory_order_relaxed);
        // A notification may have read the pointer just before it was emptied; the wait lets it
        // finish before the caller can destroy the listener.
        m_listenerGate.waitForReaders();
    }
    // Done after the list has let go of the listener, so no new change reaches the gate through
    // it.
    if (ParameterChangeGate* gate = l->changeGate.load(std::memory_order_acquire)) {
        gate->listening(this, false);
        const auto it = std::find(m_listeningGates.begin(), m_listeningGates.end(), gate);
        // Erases a single entry, since listeners sharing a gate have one entry each.
        if (it != m_listeningGates.end()) m_listeningGates.erase(it);
    }
}

int32_t ParameterProperty::getListenerCount() const {
    const ListenerList* list = m_listeners.load(std::memory_order_acquire);
    return list ? list->count : 0;
}

// Inline: a host's automation passes here on the audio thread, and the calls cost
// as much as the rest.
inline void ParameterProperty::notifyInline(ParameterChangeListener* except) {
    if (!notifyFlag.load(std::memory_order_relaxed)) return;
    // Must be entered before the list is loaded; otherwise publishListeners could free the list
    // between the load and the loop.
    CReaderGate::Pass pass(m_listenerGate);
    const ListenerList* list = m_listeners.load(std::memory_order_seq_cst);
    for (int32_t i = list ? list->count : 0; i-- > 0;) {
        // Read atomically because removeListener may empty this place during the walk, which is
        // also why null is skipped below.
        ParameterChangeListener* l =
            std::atomic_ref<ParameterChangeListener*>(const_cast<ListenerList*>(list)->items[i])
                .load(std::memory_order_relaxed);
        if (l && l != except) deliver(l, this);
    }
}

void ParameterProperty::notifyListeners(ParameterChangeListener* except) { notifyInline(except); }

// A normalised value that is no finite number (a host's NaN) changes nothing.
void ParameterProperty::setNormalizedExcept(ParameterChangeListener* except, float x) {
    if (!std::isfinite(x)) return;
    // Limited before the mapping, so the stored value stays within the range: 1.4 counts as 1 and
    // stores the maximum.
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    m_value.store(m_min + (m_max - m_min) * skewInverse(x, m_skew), std::memory_order_relaxed);
    notifyInline(except);
}

void ParameterProperty::setNormalized(float x) { setNormalizedExcept(nullptr, x); }

// A plain value that is no finite number (a damaged chunk's) reads as the default.
void ParameterProperty::setValueExcept(ParameterChangeListener* except, float v) {
    m_value.store(clampToRange(std::isfinite(v) ? v : m_default), std::memory_order_relaxed);
    notifyInline(except);
}

void ParameterProperty::setValue(float v) { setValueExcept(nullptr, v); }

void ParameterProperty::resetToDefault() { setValue(m_default); }
// Neither moves the current value nor notifies. A later range change leaves the default alone, but
// resetToDefault clamps it through setValue.
void ParameterProperty::setDefault(float v) { m_default = clampToRange(v); }
float ParameterProperty::getDefaultNormalizedValue() { return toNormalized(m_default); }
float ParameterProperty::getNormalizedDefault() { return getDefaultNormalizedValue(); }
float ParameterProperty::getDefault() { return m_default; }

// The plain value stays while its normalised value shifts, so listeners are told.
void ParameterProperty::setSkew(float k) {
    m_skew = k;
    notifyListeners();
}

float ParameterProperty::getSkew() { return m_skew; }

int32_t ParameterProperty::getIntValue() { return roundedIntOf(m_value.load(std::memory_order_relaxed)); }
bool ParameterProperty::getBoolValue() { return m_value.load(std::memory_order_relaxed) >= 0.5f; }
float ParameterProperty::getNormalizedValue() { return toNormalized(m_value.load(std::memory_order_relaxed)); }
float ParameterProperty::getValue() { return m_value.load(std::memory_order_relaxed); }
void ParameterProperty::setHostFlag(bool visible) { m_hostFlag = visible; }
bool ParameterProperty::getHostFlag() { return m_hostFlag; }

void ParameterProperty::setFromDescriptor(const ParameterDescriptor* d) {
    if (!d) return;
    parameterCode = d->code;
    setId(d->id.c_str());
    setName(d->name.c_str());
    setShortName(d->shortName.c_str());
    // Range, skew and default are written without notifying; the closing setValue clamps to them
    // and announces the finished state once.
    m_max = d->maximum;
    m_min = d->minimum;
    setDisplayType(d->displayType);
    m_skew = d->skew;
    m_hostFlag = d->hostVisible;
    m_default = d->defaultValue;
    setValue(d->initialValue);
}

void* ParameterProperty::getUserData() { return userData; }

// A positive amount covers that share of the way to the maximum, a negative one that share of the
// way to the minimum. With range 0..100 and value 40, 0.5 gives 70 and -0.5 gives 20. Skew plays
// no part, and the stored value stays.
float ParameterProperty::getModulatedValue(float amount) {
    const float lo = m_min.load(std::memory_order_relaxed), hi = m_max.load(std::memory_order_relaxed);
    const float a = rangePosition(m_value.load(std::memory_order_relaxed), lo, hi);
    const float moved = amount > 0.0f ? a + (1.0f - a) * amount : a + a * amount;
    return lo + (hi - lo) * moved;
}

}  // namespace Halyard
