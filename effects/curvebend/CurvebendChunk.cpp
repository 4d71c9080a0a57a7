// The effect chunk: the parameter block and both curves.
//
// Curve entry: start value (float), point count, record size 32, reserved;
// then the records. The older entries have no start value and no reserved
// word. Record: 8 reserved bytes, time in ms (double), value, bend (floats),
// the point's carried word, 4 reserved bytes.
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/curvebend/CFXCurvebend.h"
#include "effects/curvebend/CFXCurvebendEditor.h"
#include "effects/shared/EnvelopePointRecord.h"
#include "halyard/LittleEndian.h"
#include "halyard/ParameterChunk.h"

namespace Curvebend {

using Halyard::readLEFloat;
using Halyard::readLEInt32;
using Halyard::writeLEFloat;
using Halyard::writeLEInt32;
using libFX::libFXCurvebend;

namespace {

// Indexed by polarity, so the order must match kPositive and kNegative.
constexpr const char* kCurveEntries[2] = {"EnvPos", "EnvNeg"};
constexpr const char* kLegacyCurveEntries[2] = {"EnvelopePositive", "EnvelopeNegative"};
constexpr int32_t kHeaderBytes = 16;
constexpr int32_t kLegacyHeaderBytes = 8;
constexpr int32_t kRecordBytes = kEnvelopePointRecordBytes;

}  // namespace

// Copies the points under the envelope's lock first, waiting for it if needed, because the entry's
// size depends on their count: three points take 16 + 3 * 32 = 112 bytes. The copy also keeps the
// count and the records consistent if the curve is edited meanwhile.
void CFXCurvebend::writeCurve(int32_t polarity, const char* entry) {
    float start = 0.0f;
    std::vector<EnvelopePoint> points;
    m_engine->getCurve(polarity)->readPoints(start, points, true);
    const int32_t n = int32_t(points.size());
    uint8_t* p = m_store.addEntry(entry, kHeaderBytes + kRecordBytes * n);
    if (!p) return;
    writeLEFloat(p, start);
    writeLEInt32(p + 4, n);
    writeLEInt32(p + 8, kRecordBytes);
    for (int32_t i = 0; i < n; ++i) {
        writeEnvelopePointRecord(p + kHeaderBytes + kRecordBytes * i, points[size_t(i)]);
    }
}

// Decodes and checks the whole entry before touching the live curve, so a false answer leaves the
// curve as it was.
bool CFXCurvebend::readCurve(const CSettingStore& chunk, int32_t polarity, const char* entry, bool legacy) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    chunk.findData(entry, &data, &length);
    const int32_t header = legacy ? kLegacyHeaderBytes : kHeaderBytes;
    if (!data || length < header) return false;
    // Count and record size are adjacent in both layouts; the current one merely puts the start
    // value in front of them.
    const uint8_t* fields = legacy ? data : data + 4;
    const int32_t count = readLEInt32(fields);
    if (readLEInt32(fields + 4) != kRecordBytes || count < 0) return false;
    const float start = legacy ? 0.0f : readLEFloat(data);
    // A shortened entry yields the complete records it holds: 100 bytes with a 16-byte header give
    // 84 / 32 = 2 points, even if the count says 3.
    const int32_t held = std::min(count, (length - header) / kRecordBytes);
    if (!std::isfinite(start) || held < 1 || held > libFXCurvebend::kMaxCurvePoints) return false;

    std::vector<EnvelopePoint> points;
    points.reserve(size_t(held));
    for (int32_t i = 0; i < held; ++i) {
        const EnvelopePoint point = readEnvelopePointRecord(data + header + kRecordBytes * i);
        // One bad record rejects the entire curve rather than leaving a gap, since each time is
        // relative to the point before it.
        if (!std::isfinite(point.timeMs) || point.timeMs < 0.0 || !std::isfinite(point.value) ||
            !std::isfinite(point.curve))
            return false;
        points.push_back(point);
    }
    libFX::CFixedTimeNPoint* curve = m_engine->getCurve(polarity);
    curve->removeAllPoints();
    curve->setStartValue(start, true);
    for (const EnvelopePoint& point : points) curve->insertPoint(-1, point);
    return true;
}

// Clears the store first so that entries from an earlier call are not written again. Without an
// engine the chunk holds the parameter block alone.
void CFXCurvebend::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    if (m_engine)
        for (int32_t k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative}) writeCurve(k, kCurveEntries[k]);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXCurvebend::readChunk(const void* data, int32_t size) {
    CSettingStore chunk;
    // Null or empty data leaves the chunk without entries, and readParameterChunk decides what
    // becomes of it.
    if (data && size > 0) chunk.parse(data, size);
    struct Load : Halyard::ParameterChunkLoad {
        CFXCurvebend& fx;
        explicit Load(CFXCurvebend& effect) : fx(effect) { suspendForPreset = true; }
        void prepare(const CSettingStore&) override { fx.m_loadingChunk.store(true, std::memory_order_relaxed); }
        void loaded(const CSettingStore& chunk) override {
            if (!fx.m_engine) return;
            // The layout is chosen once for both curves. If just one current entry exists, the
            // other polarity is still looked up under its current name, isn't found, and keeps its
            // curve.
            const bool current = chunk.hasEntry(kCurveEntries[0]) || chunk.hasEntry(kCurveEntries[1]);
            // The results are ignored on purpose of independence: a curve that fails to load
            // doesn't stop the other.
            for (int32_t k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative})
                fx.readCurve(chunk, k, current ? kCurveEntries[k] : kLegacyCurveEntries[k], !current);
        }
        void end(const CSettingStore&) override { fx.m_loadingChunk.store(false, std::memory_order_relaxed); }
    } load(*this);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(0, 0, presetLoading);
    if (!Halyard::readParameterChunk(m_properties, chunk, presetLoading, converter, load)) return false;
    if (editor()) editor()->refreshDisplay();
    // Runs after the load, when parameters and curves are both in place, so the tables are built
    // from the new state of each.
    if (m_engine) m_engine->rebuildTables();
    refreshEditor();
    return true;
}

}  // namespace Curvebend
