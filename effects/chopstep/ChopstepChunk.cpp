// The effect chunk: the parameter block, "Version", and the pattern with its
// settings in "QZ_SETTINGS", "QZ_SHUFFLE" and "QZ_OFFSET".
//
// "QZ_SETTINGS" (little-endian): "QZAT", steps per lane, mix, contour, width,
// gate, decay (floats), mode, step count (int32), the speed name and two
// reserved "Off" texts (16 bytes each, NUL-padded), then lane 1 and lane 2.
// Step record: on byte, 3 zero bytes, level, spare (floats), link (uint32),
// chainLevel (float), 4 reserved bytes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "CORE/CoreFileDataStream.h"
#include "effects/chopstep/CFXChopstep.h"
#include "halyard/LittleEndian.h"
#include "halyard/ParameterChunk.h"

namespace Chopstep {

using Halyard::readLE32;
using Halyard::readLEFloat;
using Halyard::readLEInt32;
using Halyard::writeLE32;
using Halyard::writeLEFloat;
using Halyard::writeLEInt32;

namespace {

constexpr const char* kVersionEntry = "Version";
constexpr const char* kSettingsEntry = "QZ_SETTINGS";
constexpr const char* kShuffleEntry = "QZ_SHUFFLE";
constexpr const char* kOffsetEntry = "QZ_OFFSET";
constexpr char kTag[4] = {'Q', 'Z', 'A', 'T'};
constexpr char kReserved[] = "Off";
constexpr char kStoreMagic[] = "ID_STORED_";
constexpr int32_t kMagicBytes = 10;

void writeName(uint8_t* field, const char* text) {
    std::memset(field, 0, PatternLayout::kNameBytes);
    std::memcpy(field, text, std::min(std::strlen(text), size_t(PatternLayout::kNameBytes - 1)));
}

void writeStep(uint8_t* q, const GateStep& s) {
    std::memset(q, 0, PatternLayout::kRecordBytes);
    q[0] = s.on ? 1 : 0;
    writeLEFloat(q + 4, s.level);
    writeLEFloat(q + 8, s.spare);
    writeLE32(q + 12, s.link);
    writeLEFloat(q + 16, s.chainLevel);
}

// A stored level outside 0..1 or not finite must not reach the gain.
float storedLevel(const uint8_t* q) {
    const float v = readLEFloat(q);
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

GateStep readStep(const uint8_t* q) {
    GateStep s;
    s.on = q[0] > 0 ? 1 : 0;
    s.level = storedLevel(q + 4);
    const float spare = readLEFloat(q + 8);
    s.spare = std::isfinite(spare) ? spare : 1.0f;
    s.link = readLE32(q + 12);
    s.chainLevel = storedLevel(q + 16);
    return s;
}

// The entry and the steps per lane it holds whole; null when missing or short.
const uint8_t* settingsEntry(const CSettingStore& store, int32_t& steps) {
    const uint8_t* q = nullptr;
    int32_t length = 0;
    store.findData(kSettingsEntry, &q, &length);
    if (!q || length < PatternLayout::kHeaderBytes) return nullptr;
    const int32_t stored = readLEInt32(q + 4);
    const int32_t held = (length - PatternLayout::kHeaderBytes) / (2 * PatternLayout::kRecordBytes);
    steps = std::max(0, std::min({stored, kMaxSteps, held}));
    return q;
}

}  // namespace

void CFXChopstep::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    if (!m_patternOnly) {
        Halyard::addParameterBlock(m_properties, m_store);
    }
    m_store.addString(kVersionEntry, kVersion);
    uint8_t* q = m_store.addEntry(kSettingsEntry, PatternLayout::kEntryBytes);
    if (const CGateEngine* engine = findGateEngine()) {
        if (q) {
            std::memcpy(q, kTag, 4);
            writeLEInt32(q + 4, kMaxSteps);
            writeLEFloat(q + 8, engine->mix);
            writeLEFloat(q + 12, engine->contour);
            writeLEFloat(q + 16, engine->width);
            writeLEFloat(q + 20, engine->gate);
            writeLEFloat(q + 24, engine->decay);
            writeLEInt32(q + 28, engine->mode);
            writeLEInt32(q + 32, engine->stepCount);
            writeName(q + 36, speedName(engine->speedIndex));
            writeName(q + 52, kReserved);
            writeName(q + 68, kReserved);
            for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
                for (int32_t i = 0; i < kMaxSteps; ++i)
                    writeStep(q + PatternLayout::kHeaderBytes + (lane * kMaxSteps + i) * PatternLayout::kRecordBytes,
                              engine->getStep(lane, i));
        }
        m_store.addFloat(kShuffleEntry, engine->shuffle);
        if (m_offsetParameter) m_store.addFloat(kOffsetEntry, m_offsetParameter->getValue());
    }
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXChopstep::readChunk(const void* data, int32_t size, bool blockRequired) {
    // A blob cut short keeps the entries read before the cut.
    CSettingStore chunk;
    if (data && size > 0) chunk.parse(data, size);
    // Bytes that hold no settings at all would otherwise reset every parameter.
    if (chunk.getEntryCount() == 0) return false;
    struct Load : Halyard::ParameterChunkLoad {
        CFXChopstep& fx;
        bool block = false;
        CGateEngine* engine = nullptr;
        float offset = std::numeric_limits<float>::quiet_NaN();
        Load(CFXChopstep& effect, bool required) : fx(effect) { blockOptional = !required; }
        void prepare(const CSettingStore& chunk) override {
            block = chunk.hasEntry(Halyard::kParameterChunkEntry);
            fx.m_loadingPattern.store(true, std::memory_order_relaxed);
            // Wide first, so that a stored offset is not clipped by the Length before.
            if (Halyard::ParameterProperty* p = fx.m_offsetParameter) {
                p->setMin(-16.0f);
                p->setMax(16.0f);
                p->resetToDefault();
            }
        }
        // The parameter block holds every setting as the host left it, values
        // between an integer row's steps too; the pattern entry adds the steps.
        void loaded(const CSettingStore& chunk) override {
            if (block && fx.m_offsetParameter) offset = fx.m_offsetParameter->getValue();
            engine = fx.findGateEngine();
            if (!engine) return;
            engine->resetSteps();
            const bool read = block ? fx.readLanes(chunk) : fx.readSettings(chunk);
            if (!read) fx.loadDefaultSteps();
            if (read && !block && chunk.hasEntry(kOffsetEntry)) offset = chunk.getFloat(kOffsetEntry);
        }
        void end(const CSettingStore&) override {
            // Length's range update rounds Offset; the value loaded comes back as it
            // was saved, within the range.
            fx.setIfFinite(kOffset, offset);
            // Mirrored in the mode just loaded, which the engine has only now.
            if (engine) {
                engine->mirrorLanes();
                engine->updateTiming();
            }
            fx.m_loadingPattern.store(false, std::memory_order_relaxed);
        }
    } load(*this, blockRequired);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(m_variant, m_instance, presetLoading);
    // A pattern file holds no block; one that is there is whole and this effect's.
    if (!Halyard::readParameterChunk(m_properties, chunk, presetLoading, converter, load)) return false;
    refreshEditor();
    return true;
}

void CFXChopstep::setIfFinite(int32_t index, float value) {
    Halyard::ParameterProperty* p = getParameter(index);
    if (p && std::isfinite(value)) p->setValue(value);
}

bool CFXChopstep::readSettings(const CSettingStore& store) {
    int32_t steps = 0;
    const uint8_t* q = settingsEntry(store, steps);
    if (!q) return false;
    if (store.hasEntry(kShuffleEntry)) setIfFinite(kShuffle, store.getFloat(kShuffleEntry));
    if (store.hasEntry(kOffsetEntry)) setIfFinite(kOffset, store.getFloat(kOffsetEntry));
    setIfFinite(kMix, readLEFloat(q + 8));
    setIfFinite(kContour, readLEFloat(q + 12));
    setIfFinite(kWidth, readLEFloat(q + 16));
    setIfFinite(kGate, readLEFloat(q + 20));
    setIfFinite(kDecay, readLEFloat(q + 24));
    setIfFinite(kMode, float(readLEInt32(q + 28)));
    setIfFinite(kLength, float(readLEInt32(q + 32)));
    char name[PatternLayout::kNameBytes + 1] = {};
    std::memcpy(name, q + 36, PatternLayout::kNameBytes);
    setIfFinite(kSpeed, float(speedIndexFromName(name)));
    return readLanes(store);
}

bool CFXChopstep::readLanes(const CSettingStore& store) {
    int32_t steps = 0;
    const uint8_t* q = settingsEntry(store, steps);
    CGateEngine* engine = findGateEngine();
    if (!q || !engine) return false;
    const uint8_t* records = q + PatternLayout::kHeaderBytes;
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < steps; ++i)
            engine->setStep(lane, i, readStep(records + (lane * steps + i) * PatternLayout::kRecordBytes));
    return true;
}

void CFXChopstep::loadDefaultSteps() {
    if (!m_loadingDefault) {
        m_loadingDefault = true;
        std::vector<uint8_t> bytes;
        CSettingStore scratch;
        const bool read = readDefaultFile(bytes) && scratch.parse(bytes.data(), int32_t(bytes.size()));
        const bool taken = (read || scratch.getEntryCount() > 0) && readLanes(scratch);
        m_loadingDefault = false;
        if (taken) return;
    }
    builtInSteps();
}

bool CFXChopstep::readDefaultFile(std::vector<uint8_t>& bytes) {
    Core::CFileDataStream stream;
    if (!stream.open(defaultPresetPath().c_str())) return false;
    const int64_t size = stream.getSize();
    // Shorter files cannot hold the blob's start.
    if (size < kMagicBytes || size > kMaxPatternFileBytes) return false;
    bytes.assign(size_t(size), 0);
    if (stream.read(bytes.data(), int32_t(size)) != int32_t(size)) return false;
    return std::memcmp(bytes.data(), kStoreMagic, kMagicBytes) == 0;
}

}  // namespace Chopstep
