// The transfer tables: each curve read in a warped square, W(u) = 11u / (10u + 1)
// spreading the low levels, its values held between the noise floor and 1.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include <immintrin.h>

#include "CORE/CoreCpu.h"
#include "effects/curvebend/libFXCurvebend.h"
#include "effects/shared/SharedTables.h"
#include "halyard/AudioThread.h"

namespace libFX {

namespace {

// v / (11 - 10v), the inverse of the warp, in the form 1 - W(1 - v).
inline float unwarp(float f) { return 1.0f - 11.0f * (1.0f - f) / (10.0f * (1.0f - f) + 1.0f); }

// A curve value held to b..1.
inline float heldToFloor(float value, float b) {
    const float v = std::clamp((value - b) / (1.0f - b), 0.0f, 1.0f);
    return v * (1.0f - b) + b;
}

#define CURVEBEND_AVX2 __attribute__((target("avx2")))

using Core::hasAvx2;

// From entry e, eight entries at a time while none is unwritten (below 0):
// answers the entry it stopped at, `last` holding the one before it.
CURVEBEND_AVX2 int writtenOctets(const float* rendered, int e, float& last) {
    const __m256 zeros = _mm256_setzero_ps();
    for (; e + 8 <= libFXCurvebend::kTableSize; e += 8) {
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(rendered + e), zeros, _CMP_LT_OQ)) != 0) break;
        last = rendered[e + 7];
    }
    return e;
}

}  // namespace

bool libFXCurvebend::buildTable(int k, float* dst, bool wait) {
    CScopedLock guard(&m_builderLock);
    return buildHeldTable(k, dst, wait);
}

// What a table is made of: its first entry, the smoothing and the curve's
// points held to the floor, as the curve takes them.
struct libFXCurvebend::TableInputs {
    int first = 0;
    float smoothing = 0.0f;
    std::vector<float> points;  // time, value, time, value ...
    bool operator==(const TableInputs&) const = default;
};

// A whole table made once and shared by the engines that build the same one:
// zeros below entry first and from kTableSize on.
struct libFXCurvebend::BuiltTable {
    int first = 0;
    std::unique_ptr<float[]> entries;  // kTableStorage
};

namespace {
SharedTables<libFXCurvebend::TableInputs, libFXCurvebend::BuiltTable>& builtTables() {
    static SharedTables<libFXCurvebend::TableInputs, libFXCurvebend::BuiltTable> tables;
    return tables;
}
}  // namespace

void libFXCurvebend::renderTable(int d, float first, float* rendered) {
    Core::Math::CBasicCurve::render(m_scratchCurve, rendered + d, kTableSize - d, kRenderSteps);
    // A curve that ends early, or runs back, leaves entries unwritten: they
    // hold the value before them.
    float last = first;
    const auto fill = [&](int from, int to) {
        for (int e = from; e < to; ++e) {
            if (rendered[e] < 0.0f)
                rendered[e] = last;
            else
                last = rendered[e];
        }
    };
    // Eight or four entries at a time where none is unwritten.
    int e = d;
    if (hasAvx2()) {
        for (e = writtenOctets(rendered, e, last); e + 8 <= kTableSize; e = writtenOctets(rendered, e + 8, last))
            fill(e, e + 8);
    }
    for (const __m128 zeros = _mm_setzero_ps(); e + 4 <= kTableSize; e += 4) {
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(rendered + e), zeros)) == 0)
            last = rendered[e + 3];
        else
            fill(e, e + 4);
    }
    fill(e, kTableSize);
}

namespace {

// 31999 W(u) for each entry e, u = e / 31999 as the warp takes it: the same
// for every table, so made by the compiler.
struct WarpPlaces {
    alignas(32) float w[libFXCurvebend::kTableSize];
};

constexpr WarpPlaces makeWarpPlaces() {
    WarpPlaces places{};
    const double step = 1.0 / 31999.0;
    for (int e = 0; e < libFXCurvebend::kTableSize; ++e) {
        const float u = std::min(1.0f, float(double(e) * step));
        places.w[e] = 351989.0f * u / (10.0f * u + 1.0f);
    }
    return places;
}

constexpr WarpPlaces kWarpPlaces = makeWarpPlaces();

// The warp of warpTable eight entries at a time from entry e while eight
// remain; answers the entry it stopped at.
CURVEBEND_AVX2 int warpOctets(int e, int d, const float* rendered, float* entries) {
    const __m256 ones = _mm256_set1_ps(1.0f), tens = _mm256_set1_ps(10.0f);
    const __m256i lowest = _mm256_set1_epi32(d), highest = _mm256_set1_epi32(libFXCurvebend::kLastEntry);
    const __m256i sevens = _mm256_set1_epi32(7);
    for (; e + 8 <= libFXCurvebend::kTableSize; e += 8) {
        const __m256 w = _mm256_loadu_ps(kWarpPlaces.w + e);
        const __m256i i = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(w), lowest), highest);
        // Lanes whose next entry is read: i + 1 < kLastEntry.
        const __m256i next = _mm256_cmpgt_epi32(highest, _mm256_add_epi32(i, _mm256_set1_epi32(1)));
        // Where the eight lie within eight entries from the first lane's (most
        // of the table), two loads and two permutes read what the gathers would.
        const int base = _mm256_cvtsi256_si32(i);
        const __m256i offsets = _mm256_sub_epi32(i, _mm256_set1_epi32(base));
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi32(offsets, sevens), _mm256_cmpgt_epi32(_mm256_setzero_si256(), offsets));
        __m256 at, after;
        if (base + 9 <= libFXCurvebend::kTableSize && _mm256_testz_si256(outside, outside)) {
            at = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rendered + base), offsets);
            after = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rendered + base + 1), offsets);
        } else {
            at = _mm256_i32gather_ps(rendered, i, 4);
            after = _mm256_mask_i32gather_ps(at, rendered + 1, i, _mm256_castsi256_ps(next), 4);
        }
        const __m256 moved =
            _mm256_add_ps(at, _mm256_mul_ps(_mm256_sub_ps(w, _mm256_cvtepi32_ps(i)), _mm256_sub_ps(after, at)));
        const __m256 f = _mm256_blendv_ps(at, moved, _mm256_castsi256_ps(next));
        const __m256 g = _mm256_sub_ps(ones, f);
        const __m256 held = _mm256_sub_ps(
            ones, _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(11.0f), g), _mm256_add_ps(_mm256_mul_ps(tens, g), ones)));
        _mm256_storeu_ps(entries + (e - d), held);
    }
    return e;
}

}  // namespace

// Eight or four entries at a time: the same operations in the same order per
// lane as one entry at a time, so the entries are the same to the bit.
void libFXCurvebend::warpTable(int d, const float* rendered, float* entries) const {
    const auto one = [&](int e) {
        const float w = kWarpPlaces.w[e];
        const int i = std::clamp(int(w), d, kLastEntry);
        float f = rendered[i];
        if (i + 1 < kLastEntry) f += (w - float(i)) * (rendered[i + 1] - rendered[i]);
        entries[e - d] = unwarp(f);
    };
    int e = hasAvx2() ? warpOctets(d, d, rendered, entries) : d;
    const __m128 ones = _mm_set1_ps(1.0f), tens = _mm_set1_ps(10.0f);
    for (; e + 4 <= kTableSize; e += 4) {
        const float* ws = kWarpPlaces.w + e;
        alignas(16) int is[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(is), _mm_cvttps_epi32(_mm_loadu_ps(ws)));
        const auto lane = [&](int j) {
            const int i = std::clamp(is[j], d, kLastEntry);
            float f = rendered[i];
            if (i + 1 < kLastEntry) f += (ws[j] - float(i)) * (rendered[i + 1] - rendered[i]);
            return f;
        };
        // Gathered in registers: four scalar stores read back as one vector stall the load.
        const __m128 g = _mm_sub_ps(ones, _mm_setr_ps(lane(0), lane(1), lane(2), lane(3)));
        const __m128 held =
            _mm_sub_ps(ones, _mm_div_ps(_mm_mul_ps(_mm_set1_ps(11.0f), g), _mm_add_ps(_mm_mul_ps(tens, g), ones)));
        _mm_storeu_ps(entries + (e - d), held);
    }
    for (; e < kTableSize; ++e) one(e);
}

const float* libFXCurvebend::slotTable(int slot) const {
    return m_slotShare[slot] ? m_slotShare[slot]->entries.get() : m_tables[slot];
}

void libFXCurvebend::releaseShare(int slot, bool mayFree) {
    std::shared_ptr<const BuiltTable> share = std::move(m_slotShare[slot]);
    if (!share) return;
    for (const std::shared_ptr<const BuiltTable>& other : m_slotShare)
        if (other == share) return;
    waitUntilUnread(share->entries.get());
    // Its last holder may be this slot: where nothing may be freed it waits for
    // the slot's next build that may free. The slot takes a share only in such
    // a build, so nothing is parked here yet.
    if (!mayFree) m_parkedShare[slot] = std::move(share);
}

void libFXCurvebend::ownSlot(int slot, int d, bool mayFree) {
    const std::shared_ptr<const BuiltTable>& share = m_slotShare[slot];
    if (!share) return;
    waitUntilUnread(m_tables[slot]);
    std::copy_n(share->entries.get(), d, m_tables[slot]);
    m_zeroBelow[slot] = std::min(share->first, d);
    releaseShare(slot, mayFree);
}

bool libFXCurvebend::buildHeldTable(int k, float* dst, bool wait, int slot) {
    if ((k != kPositive && k != kNegative) || !dst) return false;
    struct Busy {
        std::atomic<int>& count;
        explicit Busy(std::atomic<int>& c) : count(c) { count.fetch_add(1, std::memory_order_relaxed); }
        ~Busy() { count.fetch_sub(1, std::memory_order_relaxed); }
    } busy(m_building);
    const ShaperPolarity& record = k == kPositive ? m_positive : m_negative;
    const float b = record.noiseFloor.load(std::memory_order_relaxed);
    const float s = record.smoothing.load(std::memory_order_relaxed);
    float start = 0.0f;
    if (!m_curves[k].readPoints(start, m_shape, wait)) return false;

    const int d = std::clamp(int(31999.0f * b), 0, kLastEntry);
    m_scratchCurve.clear();
    m_scratchCurve.setSmoothness(s);
    const float first = heldToFloor(start, b);
    m_scratchCurve.addPoint(0.0f, first);
    double t = 0.0;
    for (const EnvelopePoint& p : m_shape) {
        t = std::min(1000.0, t + p.timeMs);
        m_scratchCurve.addPoint(float(0.001 * t), heldToFloor(p.value, b));
    }

    // A build that may wait (never one for a parameter change, which may come
    // on an audio thread) copies a table another engine built, and may free.
    const bool mayFree = wait && !Halyard::onAudioThread();
    if (mayFree && slot >= 0) m_parkedShare[slot].reset();
    if (mayFree) {
        TableInputs inputs{d, s, {0.0f, first}};
        t = 0.0;
        for (const EnvelopePoint& p : m_shape) {
            t = std::min(1000.0, t + p.timeMs);
            inputs.points.push_back(float(0.001 * t));
            inputs.points.push_back(heldToFloor(p.value, b));
        }
        std::shared_ptr<const BuiltTable> built = builtTables().get(inputs, [&]() -> std::shared_ptr<const BuiltTable> {
            auto fresh = std::make_shared<BuiltTable>();
            fresh->first = d;
            // The warp writes entries d .. kTableSize - 1; only the rest is cleared.
            fresh->entries = std::make_unique_for_overwrite<float[]>(size_t(kTableStorage));
            std::fill_n(fresh->entries.get(), d, 0.0f);
            std::fill(fresh->entries.get() + kTableSize, fresh->entries.get() + kTableStorage, 0.0f);
            // Rendered on the heap, where the pages are likely in use already.
            const std::unique_ptr<float[]> scratch(new (std::nothrow) float[kTableSize]);
            float* rendered = scratch ? scratch.get() : m_render;
            renderTable(d, first, rendered);
            warpTable(d, rendered, fresh->entries.get() + d);
            return fresh;
        });
        if (built) {
            m_heldTables[k] = built;
            // A slot that holds zeros below d would hold the shared table to the entry.
            const int zeros = slot < 0 ? 0 : m_slotShare[slot] ? m_slotShare[slot]->first : m_zeroBelow[slot];
            if (slot >= 0 && zeros >= d) {
                if (m_slotShare[slot] != built) {
                    releaseShare(slot, true);
                    m_slotShare[slot] = std::move(built);
                }
                return true;
            }
            if (slot >= 0) ownSlot(slot, d, true);
            waitUntilUnread(dst);
            std::copy(built->entries.get() + d, built->entries.get() + kTableSize, dst + d);
            if (slot >= 0) m_zeroBelow[slot] = std::min(m_zeroBelow[slot], d);
            return true;
        }
    }
    if (slot >= 0) ownSlot(slot, d, mayFree);
    renderTable(d, first, m_render);
    waitUntilUnread(dst);
    warpTable(d, m_render, dst + d);
    if (slot >= 0) m_zeroBelow[slot] = std::min(m_zeroBelow[slot], d);
    return true;
}

bool libFXCurvebend::buildAndSwap(bool wait) {
    const bool linked = m_curveLink.load(std::memory_order_relaxed);
    const int positive = m_back[kPositive], negative = m_back[kNegative];
    if (!buildHeldTable(kPositive, m_tables[positive], wait, positive)) return false;
    if (!linked && !buildHeldTable(kNegative, m_tables[negative], wait, negative)) return false;
    std::swap(m_front[kPositive], m_back[kPositive]);
    m_positive.table.store(slotTable(m_front[kPositive]), std::memory_order_seq_cst);
    if (!linked) {
        std::swap(m_front[kNegative], m_back[kNegative]);
        m_negative.table.store(slotTable(m_front[kNegative]), std::memory_order_seq_cst);
    }
    m_tablesBuilt.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void libFXCurvebend::runPending(bool wait) {
    for (;;) {
        bool blocked = false;
        while (!blocked && m_rebuildPending.exchange(false, std::memory_order_acq_rel)) {
            if (!buildAndSwap(wait)) {
                // A curve is being edited; its editor rebuilds when done.
                m_rebuildPending.store(true, std::memory_order_release);
                blocked = true;
            }
        }
        m_builderLock.leave();
        if (blocked || !m_rebuildPending.load(std::memory_order_acquire) || !m_builderLock.tryEnter()) return;
    }
}

void libFXCurvebend::rebuildTables() {
    m_rebuildPending.store(true, std::memory_order_release);
    m_builderLock.enter();
    runPending(true);
}

bool libFXCurvebend::requestRebuild() {
    m_rebuildPending.store(true, std::memory_order_release);
    if (!m_builderLock.tryEnter()) return false;
    const int before = getTablesBuilt();
    runPending(false);
    return getTablesBuilt() != before;
}

void libFXCurvebend::invertCurve(int k) {
    if (k != kPositive && k != kNegative) return;
    m_builderLock.enter();
    m_curves[k].invertValues();
    m_rebuildPending.store(true, std::memory_order_release);
    runPending(true);
}

void libFXCurvebend::copyCurve(int k) {
    if (k != kPositive && k != kNegative) return;
    m_builderLock.enter();
    float start = 0.0f;
    std::vector<EnvelopePoint> points;
    m_curves[k].readPoints(start, points, true);
    CFixedTimeNPoint& other = m_curves[1 - k];
    other.removeAllPoints();
    for (const EnvelopePoint& p : points) other.insertPoint(-1, p);
    other.setStartValue(start, true);
    m_rebuildPending.store(true, std::memory_order_release);
    runPending(true);
}

void libFXCurvebend::resetCurve(int k) {
    if (k != kPositive && k != kNegative) return;
    m_builderLock.enter();
    CFixedTimeNPoint& curve = m_curves[k];
    curve.removeAllPoints();
    curve.insertPoint(0, EnvelopePoint(1000.0, 1.0f, 0.0f, 1));
    curve.setStartValue(0.0f, true);
    m_rebuildPending.store(true, std::memory_order_release);
    runPending(true);
}

}  // namespace libFX
