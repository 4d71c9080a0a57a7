/*
 * Hands audio, tempo, rate and parameter changes to an engine, and saves and restores its state as
 * one chunk. Changes pass through parameterChanged, which turns positions into note values or
 * shapes for the engine, re-ranges the time offset after a length change and carries LFO speeds
 * across a sync switch. m_bulkChange is raised while presets and chunks load, so that sync
 * switches set by the load do not overwrite the rates that come with it. The engine's allocation
 * may fail; the effect then copies its input to its output.
 */
#include "effects/sweepline/CFXSweepline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effects/shared/TimeOffsetFormat.h"
#include "effects/sweepline/CFXSweeplineEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"
#include "halyard/ParameterProperty.h"

namespace Sweepline {

namespace {

// Copies byte by byte, so the offset needs no alignment. The caller sizes the vector to hold at +
// sizeof v beforehand.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// The counterpart of put, equally free of alignment needs. The caller checks the length first, as
// readEnvelope does with the header size.
template <typename T>
T get(const uint8_t* bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
}

}  // namespace

// The length names are filled before registerParameters hands their array to the two length
// parameters. The bulk flag spans registration and the default values, so no sync switch converts
// a rate while the set is half loaded.
CFXSweepline::CFXSweepline() : m_engine(new (std::nothrow) libFXSweepline) {
    for (int32_t p = 0; p < kEnvelopeLengthPositions; ++p)
        m_lengthNames[p] = getNoteValueName(kEnvelopeLengthMap[p], true);
    m_bulkChange = true;
    // The rows carry no numbers to substitute: the first instance's names are
    // the rows' own, as registering leaves them.
    registerParameters();
    CInsertFX::loadDefaultPreset();
    resetModulationState();
    m_bulkChange = false;
}

// The editor goes first because its displays hold pointers into the engine, such as the envelope
// models and modulation amounts.
CFXSweepline::~CFXSweepline() {
    releaseEditor();
    m_engine.reset();
}

// Attaches the text formatters and copies each parameter's limits into m_ranges, with the skew
// from the table. The engine gets the ranges in one call once the rows are done.
void CFXSweepline::registerParameters() {
    addTableParameters([this](int32_t i, Halyard::ParameterProperty* p) {
        switch (i) {
        case kTimeOffset:
            p->plainFormatter = &formatTimeOffset;
            m_timeOffset = p;
            break;
        case kLPSlope:
        case kHPSlope: p->plainFormatter = &formatSlope; break;
        case kEnv1Length:
        case kEnv2Length:
            p->contextFormatter = &formatEnvelopeLength;
            p->userData = m_lengthNames;
            break;
        case kLFO1Shape:
        case kLFO2Shape: p->plainFormatter = &formatLfoShape; break;
        case kLFO1RateSynced:
        case kLFO2RateSynced: p->plainFormatter = &formatSyncedRate; break;
        default: break;
        }
        m_ranges[i] = {p->getMin(), p->getMax(), kSweeplineParameters[i].skew};
    });
    if (m_engine) m_engine->setRanges(m_ranges);
}

void CFXSweepline::resetModulationState() {
    if (m_engine) m_engine->resetModulation();
    if (CFXSweeplineEditor* view = editor()) view->requestRefresh();
}

void CFXSweepline::loadDefaultPreset() {
    m_bulkChange = true;
    CInsertFX::loadDefaultPreset();
    resetModulationState();
    m_bulkChange = false;
}

void CFXSweepline::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* time,
                           int32_t frames) {
    if (!m_engine) {
        copyStereoChannels(out, in, frames);
        return;
    }
    m_engine->processBlock(in, out, frames, time ? time->samplePosition : 0.0, time);
    // The displays get the finished output, so this follows processBlock, and a closed editor
    // costs only the check.
    if (CFXSweeplineEditor* view = editor(); view && view->isOpened()) view->feedDisplays(out, frames);
}

void CFXSweepline::setSampleRate(float rate) {
    if (!std::isfinite(rate) || !(rate > 0.0f)) return;
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_engine) m_engine->setSampleRate(rate);
    if (CFXSweeplineEditor* view = editor()) view->setSampleRate(rate);
}

void CFXSweepline::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_engine) m_engine->setMaxBlockSize(frames);
}

void CFXSweepline::reset() {
    if (m_engine) m_engine->reset();
}

float* CFXSweepline::getModulationAmount(int32_t index) {
    return m_engine ? m_engine->getModulationSum(std::clamp(index, 0, kParameterCount - 1)) : nullptr;
}

void CFXSweepline::setTempo(float bpm) {
    if (!std::isfinite(bpm) || !(bpm > 0.0f)) return;
    bpm = std::min(std::max(bpm, kMinTempo), kMaxTempo);
    m_tempo = bpm;
    if (m_engine) m_engine->setTempo(bpm);
}

int32_t CFXSweepline::getSubBlockSize() {
    if (!m_engine) return -1;
    // Truncates: 44100 Hz gives 44 samples, and a rate of 500 Hz would give 0 and is raised to 1.
    return std::max(int32_t(m_engine->getSampleRate() * 0.001f), int32_t(1));
}

void CFXSweepline::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p || !m_engine) return;
    // The code doubles as the row index into the table, so one outside it is dropped before it can
    // reach the engine.
    const int32_t i = p->parameterCode;
    if (i < 0 || i >= kParameterCount) return;
    const float v = p->getValue();
    float value = v;
    switch (i) {
    case kEnv1Length:
    case kEnv2Length: value = float(envelopeLengthNoteValue(v)); break;
    case kLFO1Shape:
    case kLFO2Shape: value = float(lfoShapeOfPosition(v)); break;
    case kLFO1RateSynced:
    case kLFO2RateSynced: value = float(syncedRateNoteValue(v)); break;
    default: break;
    }
    m_engine->setParameter(i, value);
    // The engine must already hold the new length, because the range is computed from the lengths
    // read back from it.
    if (i == kEnv1Length || i == kEnv2Length) updateTimeOffsetRange();
    // Switching sync keeps the speed about the same. Going on, the free rate picks the nearest
    // synced note value; going off, the note value at the present tempo becomes the free rate.
    // During a bulk change both rates come from the loaded values and are left alone.
    if ((i == kLFO1Sync || i == kLFO2Sync) && !m_bulkChange) {
        const int32_t k = lfoOfParameter(i);
        Halyard::ParameterProperty* rate = getParameter(lfoRow(k, kLFO1Rate));
        Halyard::ParameterProperty* synced = getParameter(lfoRow(k, kLFO1RateSynced));
        if (!rate || !synced) return;
        const float tempo = m_tempo.load(std::memory_order_relaxed);
        if (v > 0.5f) {
            const int32_t n =
                nearestSyncedNoteValue(rate->getValue(), tempo, m_sampleRate, kSyncedRateMap, kSyncedRatePositions);
            // The parameter holds a position, not a note value, and a negative position is raised
            // to 0.
            synced->setValue(float(std::max(syncedRatePosition(n), int32_t(0))));
        } else {
            rate->setValue(float(noteValueToRate(syncedRateNoteValue(synced->getValue()), tempo, m_sampleRate)));
        }
    }
}

// The range is half the longer envelope, counted at four steps to a beat. With lengths of 4 and 2
// beats, h is max(16, 8) * 0.5 = 8, and the offset runs from -8 to 8.
void CFXSweepline::updateTimeOffsetRange() {
    if (!m_timeOffset || !m_engine) return;
    const float l1 = noteValueToBeats(m_engine->getEnvelopeLength(0));
    const float l2 = noteValueToBeats(m_engine->getEnvelopeLength(1));
    const float h = std::max(4.0f * l1, 4.0f * l2) * 0.5f;
    // Read before the limits move, so the rounding below works on the value from the old range.
    const float t = m_timeOffset->getValue();
    m_timeOffset->setMin(-h);
    m_timeOffset->setMax(h);
    // Cuts toward zero, with 0.01 of slack for values just short of a whole step: 2.995 becomes 3,
    // 2.5 becomes 2 and -2.995 becomes -3.
    const float whole = float(t < 0.0f ? int32_t(t - 0.01f) : int32_t(t + 0.01f));
    // The others hear of the new range and value; the engine takes the value here.
    m_timeOffset->setValueExcept(this, whole);
    // Takes the value back from the parameter rather than from whole, so the engine gets what the
    // parameter actually holds.
    m_engine->setParameter(kTimeOffset, m_timeOffset->getValue());
}

// Finds the menu position whose note value matches the engine's length. Position 4 answers for a
// note value that is not in the map, and note value 3 is looked up when there is no engine.
int32_t CFXSweepline::getEnvelopeLengthIndex(int32_t i) const {
    const int32_t note = m_engine ? m_engine->getEnvelopeLength(i) : 3;
    for (int32_t p = 0; p < kEnvelopeLengthPositions; ++p)
        if (kEnvelopeLengthMap[p] == note) return p;
    return 4;
}

void CFXSweepline::invertEnvelope(int32_t i) {
    if (m_engine) m_engine->invertEnvelope(i);
}

void CFXSweepline::reverseEnvelope(int32_t i) {
    if (m_engine) m_engine->reverseEnvelope(i);
}

void CFXSweepline::resetEnvelope(int32_t i) {
    if (libFX::libFXPingPongEnvelope* env = getEnvelope(i)) env->setDefaultShape();
}

void CFXSweepline::setIndependentPlay(bool on) {
    if (m_engine) m_engine->setIndependentPlay(on);
}

// Lays out a 24-byte header of six 4-byte fields, then one record per point. Reading takes the
// length from the note value at offset 12; the whole beats at 8 drop fractions, and neither they
// nor the tempo at 16 are read back. The caller must have checked that the engine exists.
void CFXSweepline::writeEnvelope(int32_t k) {
    libFX::libFXPingPongEnvelope* env = m_engine->getEnvelope(k);
    const int32_t n = env->getNumPoints();
    std::vector<uint8_t> bytes(size_t(kEnvelopeHeaderSize + kEnvelopePointSize * n), 0);
    const int32_t note = m_engine->getEnvelopeLength(k);
    put<int32_t>(bytes, 0, n);
    put<int32_t>(bytes, 4, kEnvelopePointSize);
    put<int32_t>(bytes, 8, int32_t(noteValueToBeats(note)));
    put<int32_t>(bytes, 12, note);
    put<float>(bytes, 16, m_tempo.load(std::memory_order_relaxed));
    put<float>(bytes, 20, env->getStartValue());
    for (int32_t j = 0; j < n; ++j) {
        const EnvelopePoint* p = env->getPoint(j);
        writeEnvelopePointRecord(bytes.data() + kEnvelopeHeaderSize + kEnvelopePointSize * j, *p);
    }
    m_store.addData(kEnvelopeEntries[k], bytes.data(), int32_t(bytes.size()));
}

// The store is cleared first, so no entry of an earlier save survives. Without an engine the
// envelope and handler entries are left out and independent play is saved as 0.
void CFXSweepline::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    if (m_engine) {
        for (int32_t k = 0; k < 2; ++k) writeEnvelope(k);
        m_store.addInt(kHandlerCountEntry, 2);
        std::vector<uint8_t> record(kModStateSize);
        for (int32_t k = 0; k < 2; ++k) {
            m_engine->getModHandler(k)->saveState(record.data());
            m_store.addData(kHandlerEntries[k], record.data(), kModStateSize);
        }
    }
    m_store.addInt(kIndependentPlayEntry, isIndependentPlay() ? 1 : 0);
    if (CFXSweeplineEditor* view = editor()) m_editorPage = view->getActivePage();
    m_store.addInt(kActiveDisplayEntry, m_editorPage);
    Halyard::serializeChunk(m_store, data, size);
}

// Restores one envelope entirely or not at all. Points gather in a local list, and a bad header, a
// value that is not finite, a negative time or a refused append returns before the engine is
// touched. A missing entry leaves the envelope as it is.
void CFXSweepline::readEnvelope(const CSettingStore& chunk, int32_t k) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!chunk.hasEntry(kEnvelopeEntries[k])) return;
    chunk.findData(kEnvelopeEntries[k], &bytes, &length);
    if (!bytes || length < kEnvelopeHeaderSize || get<int32_t>(bytes, 4) != kEnvelopePointSize) return;
    const int32_t note = get<int32_t>(bytes, 12);
    const float start = get<float>(bytes, 20);
    if (note < 0 || note >= kNoteValueCount || !std::isfinite(start)) return;
    // A negative count is read as 0, which yields an empty list.
    const int32_t stored = std::max(get<int32_t>(bytes, 0), int32_t(0));
    // Point j is there when its fields (through the carried bytes) are.
    const int32_t present = (length - 52) >= 0 ? (length - 52) / kEnvelopePointSize + 1 : 0;
    // The smaller of the claimed count and the records the data can hold. The 52 above is the
    // 24-byte header plus 28 bytes of a record, so a length of 51 holds no point and 52 holds one.
    const int32_t n = std::min(stored, present);
    DSP::EnvelopePointList list;
    for (int32_t j = 0; j < n; ++j) {
        const EnvelopePoint point = readEnvelopePointRecord(bytes + kEnvelopeHeaderSize + kEnvelopePointSize * j);
        if (!std::isfinite(point.timeMs) || point.timeMs < 0.0 || !std::isfinite(point.value) ||
            !std::isfinite(point.curve))
            return;
        if (!list.append(point)) return;
    }
    list.setStartValue(start);
    // The stored number is already a note value, so it skips the position mapping that
    // parameterChanged applies.
    m_engine->setParameter(k == 0 ? kEnv1Length : kEnv2Length, float(note));
    m_engine->getEnvelope(k)->swapPoints(list);
}

bool CFXSweepline::readChunk(const void* data, int32_t size) {
    // The hooks passed to readParameterChunk: prepare and end bracket the bulk flag, and loaded
    // restores what is not a parameter. A preset load leaves independent play and the editor page
    // as they are.
    struct Load : Halyard::ParameterChunkLoad {
        CFXSweepline& fx;
        bool presetLoading;
        Load(CFXSweepline& effect, bool preset) : fx(effect), presetLoading(preset) {}
        void prepare(const CSettingStore&) override { fx.m_bulkChange = true; }
        void loaded(const CSettingStore& chunk) override {
            if (libFXSweepline* engine = fx.m_engine.get()) {
                for (int32_t k = 0; k < 2; ++k) fx.readEnvelope(chunk, k);
                const int32_t handlers = chunk.hasEntry(kHandlerCountEntry) ? chunk.getInt(kHandlerCountEntry) : 0;
                // A count above 2 restores no matrix at all, and a missing entry counts as 0.
                if (handlers <= 2)
                    for (int32_t k = 0; k < handlers; ++k) {
                        const uint8_t* record = nullptr;
                        int32_t recordLength = 0;
                        if (!chunk.hasEntry(kHandlerEntries[k])) continue;
                        chunk.findData(kHandlerEntries[k], &record, &recordLength);
                        engine->getModHandler(k)->loadState(record, recordLength);
                    }
                if (!presetLoading) engine->setIndependentPlay(chunk.getInt(kIndependentPlayEntry) > 0);
            }
            // The -1 of a preset load fails the range check below and tells requestRefresh to keep
            // the present page.
            const int32_t page = presetLoading ? -1 : chunk.getInt(kActiveDisplayEntry);
            if (page >= 0 && page < kEditorPageCount) fx.m_editorPage = page;
            if (CFXSweeplineEditor* view = fx.editor()) view->requestRefresh(page);
        }
        void end(const CSettingStore&) override { fx.m_bulkChange = false; }
    } load(*this, isPresetLoading());
    CSweeplineConverter converter(load.presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, load.presetLoading, converter, load)) return false;
    if (CFXSweeplineEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Sweepline
