// The effect chunk: parameter block, step pattern, six envelopes, record time.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "effects/glaciate/CFXGlaciate.h"
#include "effects/glaciate/editor/CFXGlaciateEditor.h"
#include "effects/shared/EnvelopePointRecord.h"
#include "halyard/LittleEndian.h"
#include "halyard/ParameterChunk.h"

namespace Glaciate {

using Halyard::readLEFloat;
using Halyard::readLEInt32;
using Halyard::writeLEFloat;
using Halyard::writeLEInt32;

// Indexed by envelope slot, both when writing and when reading. The names are the keys in saved
// chunks: after renaming one, the envelope in chunks saved before would no longer be found.
const char* const CFXGlaciate::kEnvelopeEntryNames[libFXGlaciate::kSlots] = {
    "SpeedEnvelope", "PitchEnvelope", "Misc1Envelope", "Misc2Envelope", "Misc3Envelope", "Misc4Envelope",
};

namespace {

constexpr const char* kPatternEntry = "StepSequencer";
constexpr const char* kRecordSizeEntry = "RecordSize";
constexpr const char* kActiveTabEntry = "ActiveTab";
constexpr int32_t kSteps = 64;
// A four-byte step count followed by one byte for each step, 68 bytes in all.
constexpr int32_t kPatternBytes = 4 + kSteps;
constexpr int32_t kLevels = 32;
// An envelope entry starts with the level count at 0 and 32 floats at 4, which end at byte 132.
// The four bytes before this offset are written as zero and not read. The start value, the point
// count and the point records follow.
constexpr int32_t kStartValueOffset = 136;
constexpr int32_t kPointCountOffset = 140;
constexpr int32_t kPointsOffset = 144;
constexpr int32_t kPointBytes = kEnvelopePointRecordBytes;

// A count field read from an entry, 0 when the entry is too short to hold it.
int32_t countAt(const uint8_t* data, int32_t length, int32_t offset) {
    // The whole field has to fit: a point count at offset 140 needs an entry of at least 144
    // bytes.
    return data && length >= offset + 4 ? readLEInt32(data + offset) : 0;
}

}  // namespace

// Works on top of the base conversion and swaps a leading "Speed" for "Time": "Speed Env. Loop"
// becomes "Time Env. Loop". The search includes the trailing space, so the plain "Speed" and "Time
// Env. Speed" pass unchanged. The result may lie in m_own, which a later call overwrites.
const char* CFXGlaciateConverter::convertId(const char* storedId) {
    // Longer than any ID the result could hold: matches nothing.
    if (!storedId || ::strnlen(storedId, kResultSize) >= size_t(kResultSize)) {
        m_own[0] = '\0';
        return m_own;
    }
    const char* id = CInserFXPPIDConverter::convertId(storedId);
    if (!std::strstr(id, "Speed ")) return id;
    const size_t length = std::strlen(id);
    const char* rest = length > 5 ? id + 5 : "";
    std::snprintf(m_own, sizeof m_own, "Time%s", rest);
    return m_own;
}

// A loaded chunk's pattern, envelopes and step levels, built before they replace
// the current ones.
struct CFXGlaciate::LoadedStructure {
    // present tells an entry that was stored, even an empty one, from one that was missing.
    // applyStructure() leaves the current envelope alone when it is false.
    struct Envelope {
        bool present = false;
        DSP::EnvelopePointList points;
        float levels[kLevels] = {};
        int32_t levelCount = 0;
    };
    bool hasPattern = false;
    int32_t laneA[kSteps] = {};
    int32_t laneB[kSteps] = {};
    Envelope envelopes[libFXGlaciate::kSlots];
};

// Each step becomes one byte with laneA in bit 0 and laneB in bit 1: a step set in both lanes is
// stored as 3, one set only in laneB as 2.
void CFXGlaciate::writePattern(CSettingStore& store) {
    uint8_t* p = store.addEntry(kPatternEntry, kPatternBytes);
    if (!p) return;
    writeLEInt32(p, kSteps);
    for (int k = 0; k < kSteps; ++k)
        p[4 + k] = uint8_t((m_sequencer.laneA[k] != 0 ? 1 : 0) | (m_sequencer.laneB[k] != 0 ? 2 : 0));
}

void CFXGlaciate::readPattern(const CSettingStore& store, LoadedStructure& loaded) {
    // Without the entry hasPattern stays false and the current pattern survives. An entry that is
    // present but too short clears the steps it doesn't hold.
    if (!store.hasEntry(kPatternEntry)) return;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(kPatternEntry, &data, &length);
    const int32_t count = countAt(data, length, 0);
    loaded.hasPattern = true;
    for (int k = 0; k < kSteps; ++k) {
        // Both the stored count and the real length limit the read: a count of 64 in an entry of
        // 20 bytes yields steps 0 to 15, and the others become 0.
        const bool held = k < count && 4 + k < length;
        const uint8_t bits = held ? data[4 + k] : 0;
        loaded.laneA[k] = bits & 1;
        // A set step is kept as 2 here, not 1. Code that reads the lane has to test for non-zero,
        // as writePattern() does.
        loaded.laneB[k] = bits & 2;
    }
}

// Uses m_engine unchecked, so the caller has to make sure that there is one, as getChunk() does.
void CFXGlaciate::writeEnvelopes(CSettingStore& store) {
    for (int i = 0; i < libFXGlaciate::kSlots; ++i) {
        libFX::libFXPingPongEnvelope* envelope = m_engine->getEnvelope(i);
        if (!envelope) continue;
        const int32_t points = envelope->getNumPoints();
        uint8_t* p = store.addEntry(kEnvelopeEntryNames[i], kPointsOffset + kPointBytes * points);
        if (!p) continue;
        // Gives defined content to the unused bytes before the start value and to the record of
        // any point skipped below as null.
        std::memset(p, 0, size_t(kPointsOffset + kPointBytes * points));
        writeLEInt32(p + kPointCountOffset, points);
        writeLEFloat(p + kStartValueOffset, envelope->getStartValue());
        for (int j = 0; j < points; ++j) {
            const EnvelopePoint* point = envelope->getPoint(j);
            if (!point) continue;
            writeEnvelopePointRecord(p + kPointsOffset + kPointBytes * j, *point);
        }
        // All 32 levels are written whatever the step count is, with 0 where the table or an entry
        // is missing.
        writeLEInt32(p, kLevels);
        BlockTable* table = m_engine->getStepTable(i);
        for (int k = 0; k < kLevels; ++k) {
            const BlockTable::Entry* e = table ? table->entry(unsigned(k)) : nullptr;
            writeLEFloat(p + 4 + 4 * k, e ? peek(e->level) : 0.0f);
        }
    }
}

void CFXGlaciate::readEnvelopes(const CSettingStore& store, LoadedStructure& loaded) {
    for (int i = 0; i < libFXGlaciate::kSlots; ++i) {
        if (!store.hasEntry(kEnvelopeEntryNames[i])) continue;
        LoadedStructure::Envelope& envelope = loaded.envelopes[i];
        const uint8_t* data = nullptr;
        int32_t length = 0;
        store.findData(kEnvelopeEntryNames[i], &data, &length);

        envelope.present = true;
        if (length >= kStartValueOffset + 4) envelope.points.setStartValue(readLEFloat(data + kStartValueOffset));
        int32_t points = countAt(data, length, kPointCountOffset);
        // Only complete records count: with room for two and a half records, held is 2, and a
        // stored count of 1000 is cut to 2. A negative count ends up as 0.
        const int32_t held = length > kPointsOffset ? (length - kPointsOffset) / kPointBytes : 0;
        points = std::max(0, std::min(points, held));
        for (int j = 0; j < points; ++j) {
            envelope.points.append(readEnvelopePointRecord(data + kPointsOffset + kPointBytes * j));
        }
        envelope.levelCount = std::max(0, std::min(countAt(data, length, 0), kLevels));
        // Stops at the end of a short entry: 40 bytes hold levels 0 to 8, and the rest keep the 0
        // they were initialised with.
        for (int32_t k = 0; k < envelope.levelCount && 4 + 4 * k + 4 <= length; ++k)
            envelope.levels[k] = readLEFloat(data + 4 + 4 * k);
    }
}

// Run by readChunk() with m_lock held. The pattern goes in before the engine check, since it lives
// in the effect and needs no engine.
void CFXGlaciate::applyStructure(LoadedStructure& loaded) {
    if (loaded.hasPattern)
        for (int k = 0; k < kSteps; ++k) {
            m_sequencer.laneA[k] = loaded.laneA[k];
            m_sequencer.laneB[k] = loaded.laneB[k];
        }
    if (!m_engine) return;
    for (int i = 0; i < libFXGlaciate::kSlots; ++i) {
        LoadedStructure::Envelope& envelope = loaded.envelopes[i];
        if (!envelope.present) continue;
        if (libFX::libFXPingPongEnvelope* model = m_engine->getEnvelope(i)) model->swapPoints(envelope.points);
        // Every record: those past the stored levels end at 0.
        BlockTable* table = m_engine->getStepTable(i);
        const uint32_t records = table ? table->count() : 0;
        for (uint32_t k = 0; k < records; ++k)
            if (BlockTable::Entry* e = table->entry(k))
                poke(e->level, int32_t(k) < envelope.levelCount ? envelope.levels[k] : 0.0f);
    }
}

void CFXGlaciate::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    writePattern(m_store);
    if (m_engine) writeEnvelopes(m_store);
    m_store.addInt(kRecordSizeEntry, m_recordSizeIndex);
    // An open editor knows the current tab best. With none open, the last remembered tab is saved.
    if (CFXGlaciateEditor* view = editor()) m_editorTab = view->getSelectedTab();
    m_store.addInt(kActiveTabEntry, m_editorTab);
    Halyard::serializeChunk(m_store, data, size);
}

// Works in two stages. While the parameters are read, prepare() builds the pattern and envelopes
// aside. Then both reach the effect and its engine together under the lock. If the parameters
// cannot be read, the result is false and the built structure is dropped without being applied.
bool CFXGlaciate::readChunk(const void* data, int32_t size) {
    // A blob cut short keeps the entries read before the cut.
    CSettingStore chunk;
    if (data && size > 0) chunk.parse(data, size);
    struct Load : Halyard::ParameterChunkLoad {
        CFXGlaciate& fx;
        bool presetLoading;
        std::unique_ptr<LoadedStructure> structure;
        Load(CFXGlaciate& effect, bool preset) : fx(effect), presetLoading(preset) {}
        void prepare(const CSettingStore& chunk) override {
            // Built aside, and swapped in below while no block runs.
            structure.reset(new (std::nothrow) LoadedStructure);
            if (structure) {
                fx.readPattern(chunk, *structure);
                if (fx.m_engine) fx.readEnvelopes(chunk, *structure);
            }
            // Parameter changes from here on reach the engine with the structure, at the end.
            fx.holdHandOver();
            // Loading a preset leaves the record time and the selected tab as they are; only a
            // full chunk brings them along.
            if (presetLoading) return;
            if (chunk.hasEntry(kRecordSizeEntry)) {
                const int32_t index = chunk.getInt(kRecordSizeEntry);
                // An index outside the list of choices is ignored, and the current one stays.
                if (index >= 0 && index < kRecordTimeChoiceCount) fx.m_recordSizeIndex = index;
            }
            if (chunk.hasEntry(kActiveTabEntry)) {
                const int32_t page = chunk.getInt(kActiveTabEntry);
                if (page >= 0 && page < kEditorTabCount) {
                    fx.m_editorTab = page;
                    if (CFXGlaciateEditor* view = fx.editor()) view->showTab(page);
                }
            }
        }
    } load(*this, isPresetLoading());
    CFXGlaciateConverter converter(0, 0, load.presetLoading);
    if (!Halyard::readParameterChunk(m_properties, chunk, load.presetLoading, converter, load)) return false;
    std::unique_ptr<LoadedStructure>& loaded = load.structure;
    // Gathered over the three calls below. The call stands left of the ||, so it runs for each
    // index even when the flag is already true.
    bool releaseFreeze = false;
    {
        CScopedLock guard(&m_lock);
        // Null when the allocation in prepare() failed. The pattern and envelopes then stay as
        // they were, while the parameters still take effect.
        if (loaded) applyStructure(*loaded);
        // Resolution first: it sets the length as well.
        for (int index : {kSeqResolution, kSeqOffset, kSeqOnOff})
            if (Halyard::ParameterProperty* p = getParameter(index))
                releaseFreeze = storeSequencerValue(index, p->getModulatedValue(m_modulation[index])) || releaseFreeze;
        releaseHandOver();
        // The parameters reach the engine now, as the next block would take them.
        ProcessScope handOver(*this);
    }
    // The points replaced go with the structure, outside the lock.
    loaded.reset();
    // Done after the guard's scope has closed, so setNormalized() does not run with this
    // function's hold on m_lock.
    if (releaseFreeze)
        if (Halyard::ParameterProperty* freeze = getParameter(kFreeze)) freeze->setNormalized(0.0f);
    if (CFXGlaciateEditor* view = editor()) view->markDirtyLater();
    return true;
}

}  // namespace Glaciate
