// The effect's state chunk: the parameter block beside the curves, node lists,
// edit modes, envelopes, links, sync modifiers, morph mode and path and the
// FFT size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CORE/CoreTrace.h"
#include "effects/prismatic/CFXPrismatic1.h"
#include "effects/prismatic/CFXPrismatic1Editor.h"
#include "effects/shared/EnvelopePointRecord.h"
#include "halyard/LittleEndian.h"
#include "halyard/ParameterChunk.h"

namespace Prismatic {

using namespace Halyard;

namespace {

constexpr const char* kMorphMixEntry = "MORPH_MIX_ACTIVE";
constexpr const char* kMorphPathEntry = "MorphLFO";
constexpr const char* kFFTSizeEntry = "SYSTEM_FFT_SIZE";
constexpr int32_t kCurveBytes = 2 * kCurvePairs * 4;
constexpr int32_t kEnvelopeHeader = 8;
constexpr int32_t kPointBytes = kEnvelopePointRecordBytes;
constexpr int32_t kPathBytes = kMorphPathPoints * 8;

// Returned by value, so a name passed as entryName(...).text lives until the end of the full
// expression it is used in. A name longer than 31 characters would be cut by snprintf.
struct EntryName {
    char text[32];
};

EntryName entryName(const char* format, int32_t i) {
    EntryName name{};
    std::snprintf(name.text, sizeof name.text, format, i);
    return name;
}

// Both callers run this before they write anything, so that one NaN or infinity refuses a whole
// entry rather than leaving half of it applied. A count of 0 passes without reading a byte.
bool allFinite(const uint8_t* bytes, int32_t floats) {
    for (int32_t i = 0; i < floats; ++i)
        if (!std::isfinite(readLEFloat(bytes + 4 * i))) return false;
    return true;
}

}  // namespace

// Rebuilds m_settings from nothing on every call and serialises it. Locks are taken entry by
// entry, not around the whole, so an edit made meanwhile may show in later entries and not in
// earlier ones.
void CFXPrismatic1::getChunk(const void** data, uint32_t* size) {
    CSettingStore& s = m_settings;
    s.clear();
    addParameterBlock(m_properties, s);
    for (int32_t i = 0; i < kCurveCount; ++i) {
        s.addInt(entryName("EQ_Mode_%i", i).text, editMode(i));
        // The bin count, then every pair the store can hold, used or not: 4 + 32784 bytes whatever
        // the FFT size. Without a store the same length is written as zeros.
        if (uint8_t* p = s.addEntry(entryName("FFT_CHUNK_%i", i).text, 4 + kCurveBytes)) {
            CScopedLock guard(&m_lock);
            writeLEInt32(p, m_store ? m_store->binCount : 0);
            if (m_store)
                for (int32_t k = 0; k < 2 * kCurvePairs; ++k) writeLEFloat(p + 4 + 4 * k, m_store->freeCurves[i][k]);
            else
                std::memset(p + 4, 0, size_t(kCurveBytes));
        }
        int32_t nodeBytes = 0;
        const uint8_t* nodes = m_nodes[i].saveNodes(&nodeBytes);
        s.addData(entryName("EQ_CONV_%i", i).text, nodes, nodeBytes);
    }
    for (int32_t i = 0; i < kEnvelopeCount; ++i) {
        libFX::libFXPingPongEnvelope& envelope = m_envelopes[i].envelope;
        CScopedLock list(envelope.getListLock());  // the editor may be inserting or removing points
        const int32_t points = envelope.getNumPoints();
        uint8_t* p = s.addEntry(entryName("Envelope_%i", i).text, kEnvelopeHeader + kPointBytes * points);
        if (!p) continue;
        // Cleared first, so that a point the envelope does not return leaves a record of zeros
        // instead of stray bytes.
        std::memset(p, 0, size_t(kEnvelopeHeader + kPointBytes * points));
        writeLEFloat(p, envelope.getStartValue());
        writeLEInt32(p + 4, points);
        for (int32_t j = 0; j < points; ++j) {
            const EnvelopePoint* point = envelope.getPoint(j);
            if (!point) continue;
            writeEnvelopePointRecord(p + kEnvelopeHeader + kPointBytes * j, *point);
        }
    }
    for (int32_t i = 0; i < kEnvelopeCount; ++i) {
        // One word holds both kinds of link: bits 0..3 for envelope i, bits 4..7 for LFO i. An
        // envelope on curves 0 and 2 with its LFO on curve 1 gives 1 + 4 + 32 = 37; past the last
        // LFO the upper bits stay 0.
        int32_t links = 0;
        for (int32_t c = 0; c < kCurveCount; ++c) {
            if (m_envelopes[i].links[c]) links |= 1 << c;
            if (i < kLFOCount && m_lfos[i].links[c]) links |= 1 << (4 + c);
        }
        if (i < kLFOCount) s.addInt(entryName("LFO %i Sync Modifier", i).text, m_syncModifier[i]);
        s.addInt(entryName("Envelope %i Link", i).text, links);
    }
    // Bits 0 and 1 hold the curve, bit 2 the morph switch: curve 2 with morph on is 6.
    s.addInt(kMorphMixEntry, (getEQMode() & 3) | (isMorphActive() ? 4 : 0));
    if (uint8_t* p = s.addEntry(kMorphPathEntry, 4 + kPathBytes)) {
        writeLEInt32(p, kMorphPathPoints);
        CScopedLock guard(&m_lock);
        for (int32_t k = 0; k < kMorphPathPoints; ++k) {
            writeLEFloat(p + 4 + 8 * k, m_morphPath[k].x);
            writeLEFloat(p + 8 + 8 * k, m_morphPath[k].y);
        }
    }
    s.addInt(kFFTSizeEntry, getFFTSize());
    serializeChunk(s, data, size);
}

void CFXPrismatic1::readCurveEntries(const CSettingStore& store) {
    for (int32_t i = 0; i < kCurveCount; ++i) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        const EntryName curveName = entryName("FFT_CHUNK_%i", i);
        if (m_store && store.hasEntry(curveName.text)) {
            store.findData(curveName.text, &data, &length);
            // The stored bin count is not read: the gains are taken bin for bin.
            const int32_t floats = std::min(std::max(length - 4, 0), kCurveBytes) / 4;
            // Checked before the lock is taken and the store touched: a refused curve keeps the
            // gains it had.
            if (allFinite(data + 4, floats)) {
                CScopedLock guard(&m_lock);
                float* pairs = m_store->freeCurves[i];
                // An entry shorter than the array leaves gain 0 in the pairs it does not reach.
                std::fill(pairs, pairs + 2 * kCurvePairs, 0.0f);
                for (int32_t k = 0; k < floats; ++k) pairs[k] = readLEFloat(data + 4 + 4 * k);
            } else {
                Core::trace("Prismatic", "curve %d of the chunk holds values that are not finite", i + 1);
            }
        }
        const EntryName nodesName = entryName("EQ_CONV_%i", i);
        if (m_store && store.hasEntry(nodesName.text)) {
            store.findData(nodesName.text, &data, &length);
            if (m_nodes[i].loadNodes(data, length))
                renderNodeCurve(i);
            else
                Core::trace("Prismatic", "node list %d of the chunk refused", i + 1);
        }
        const EntryName modeName = entryName("EQ_Mode_%i", i);
        // Any stored value other than kEditNodes reads as free-hand; without the entry the mode
        // stays as it is.
        if (store.hasEntry(modeName.text))
            setEditMode(i, store.getInt(modeName.text) == kEditNodes ? kEditNodes : kEditFree);
    }
}

// Points are collected in a list of their own and swapped in only when every one was finite and
// accepted, so a refused entry leaves the envelope as it was.
void CFXPrismatic1::readEnvelopeEntries(const CSettingStore& store) {
    for (int32_t i = 0; i < kEnvelopeCount; ++i) {
        const EntryName name = entryName("Envelope_%i", i);
        if (!store.hasEntry(name.text)) continue;
        const uint8_t* data = nullptr;
        int32_t length = 0;
        store.findData(name.text, &data, &length);
        DSP::EnvelopePointList points;
        bool finite = true;
        if (length >= 4) {
            const float start = readLEFloat(data);
            finite = std::isfinite(start);
            points.setStartValue(start);
        }
        const int32_t held = length > kEnvelopeHeader ? (length - kEnvelopeHeader) / kPointBytes : 0;
        // The stored count is held to the records the bytes can carry: a count of 10 over room for
        // 3 reads 3, a negative one reads 0. An entry of 4 to 7 bytes gives a start value and no
        // points.
        const int32_t count = length >= kEnvelopeHeader ? std::clamp(readLEInt32(data + 4), 0, held) : 0;
        for (int32_t j = 0; j < count && finite; ++j) {
            const EnvelopePoint point = readEnvelopePointRecord(data + kEnvelopeHeader + kPointBytes * j);
            finite = std::isfinite(point.timeMs) && std::isfinite(point.value) && std::isfinite(point.curve);
            if (finite && !points.append(point)) finite = false;
        }
        if (!finite) {
            Core::trace("Prismatic", "envelope %d of the chunk refused", i + 1);
            continue;
        }
        m_envelopes[i].envelope.swapPoints(points);
    }
}

void CFXPrismatic1::readMorphPath(const CSettingStore& store) {
    if (!store.hasEntry(kMorphPathEntry)) return;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(kMorphPathEntry, &data, &length);
    // The number of points comes from the length, not from the stored count: 84 bytes make (84 -
    // 4) / 8 = 10 points, capped at kMorphPathPoints. A shorter path leaves the later points
    // untouched, unlike a short curve.
    const int32_t points = std::min(std::max(length - 4, 0), kPathBytes) / 8;
    if (!allFinite(data + 4, 2 * points)) {
        Core::trace("Prismatic", "the chunk's morph path holds values that are not finite");
        return;
    }
    CScopedLock guard(&m_lock);
    for (int32_t k = 0; k < points; ++k) {
        m_morphPath[k].x = readLEFloat(data + 4 + 8 * k);
        m_morphPath[k].y = readLEFloat(data + 8 + 8 * k);
    }
}

// Parsing, finding the block and checking it come before anything is applied, and each failure
// there returns false. Once the parameters are read the state counts as accepted: a bad curve,
// node list, envelope or path is traced and passed over, and the rest still loads.
bool CFXPrismatic1::readChunk(const void* data, int32_t size) {
    CSettingStore store;
    if (!data || size <= 0 || !store.parse(data, size)) {
        Core::trace("Prismatic", "a state that does not parse was refused");
        return false;
    }
    const uint8_t* block = nullptr;
    int32_t length = 0;
    store.findData(kParameterChunkEntry, &block, &length);
    if (!block || length <= 0) {
        Core::trace("Prismatic", "a state without a parameter block was refused");
        return false;
    }
    if (!m_properties.checkChunk(block, length)) {
        Core::trace("Prismatic", "a state with a damaged parameter block was refused");
        return false;
    }
    const bool presetLoading = isPresetLoading();
    CInserFXPPIDConverter converter(0, 0, presetLoading);
    ParameterChunkLoad load;
    // Whole and parsed by now: only a block that names none of the parameters is left to refuse.
    if (!readParameterChunk(m_properties, store, presetLoading, converter, load)) {
        Core::trace("Prismatic", "a state whose parameter block names none of its parameters was refused");
        return false;
    }

    const int32_t stored = store.hasEntry(kFFTSizeEntry) ? store.getInt(kFFTSizeEntry) : 0;
    // Before the curves: node lists are rendered for getFFTSize(), and stored gains are taken bin
    // for bin, so both need the size the state was saved with. A missing or non-positive size
    // falls back to 1024.
    setFFTSize(stored < 1 ? 1024 : stored);
    readCurveEntries(store);
    readEnvelopeEntries(store);
    readMorphPath(store);
    for (int32_t i = 0; i < kEnvelopeCount; ++i) {
        const EntryName linkName = entryName("Envelope %i Link", i);
        // 255 sets all eight bits, so a state without the entry links every envelope and LFO to
        // all curves.
        const int32_t links = store.hasEntry(linkName.text) ? store.getInt(linkName.text) : 255;
        for (int32_t c = 0; c < kCurveCount; ++c) {
            m_envelopes[i].links[c] = (links >> c & 1) != 0;
            if (i < kLFOCount) m_lfos[i].links[c] = (links >> (4 + c) & 1) != 0;
        }
        if (i < kLFOCount) {
            const EntryName modifierName = entryName("LFO %i Sync Modifier", i);
            setSyncModifier(i, store.hasEntry(modifierName.text) ? store.getInt(modifierName.text) : 0);
        }
    }
    const bool hasMix = store.hasEntry(kMorphMixEntry);
    const int32_t mix = hasMix ? store.getInt(kMorphMixEntry) : 0;
    // A state without the entry selects curve index 1 with morph on.
    storeStateWord(m_editState.activeCurve, hasMix ? mix & 3 : 1);
    storeStateWord(m_editState.morphMix, hasMix ? (mix >> 2 & 1) : 1);

    if (CFXPrismatic1Editor* view = editor()) {
        uint32_t messages = CFXPrismatic1Editor::kEditModeChanged | CFXPrismatic1Editor::kEnvelopeChanged |
                            CFXPrismatic1Editor::kMorphEnvelopeChanged | CFXPrismatic1Editor::kRedraw;
        if (view->isOpened()) messages |= CFXPrismatic1Editor::kPresetChanged;
        view->post(messages);
    }
    updateLFOSpeeds();
    return true;
}

}  // namespace Prismatic
