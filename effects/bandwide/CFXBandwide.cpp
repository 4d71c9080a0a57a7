/*
 * Converts parameter changes for the band-split processor and keeps the split limits and the solo
 * and mute state that go with them. A change enters parameterChanged, is turned into the
 * processor's units and, for a split or the band count, leads on to updateSplitRanges, which reads
 * the stored count. Audio goes straight to the processor unless bypassed. Solo and mute changes
 * end in one push of four silence flags. A chunk load widens the split limits first and narrows
 * them once its values are in.
 */
#include "effects/bandwide/CFXBandwide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/bandwide/CFXBandwideEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Bandwide {

namespace {

constexpr float kWideMin = 50.0f;
constexpr float kWideMax = 22050.0f;
constexpr float kSplitCeiling = 14000.0f;
constexpr float kUpperSplitCeiling = 10500.0f;
constexpr std::memory_order relaxed = std::memory_order_relaxed;

void setRange(Halyard::ParameterProperty* p, double lo, double hi) {
    p->setMin(float(lo));
    p->setMax(float(hi));
}

}  // namespace

// Listeners are attached before the default preset loads, so the values it changes can reach the
// processor through parameterChanged.
CFXBandwide::CFXBandwide() {
    for (int32_t i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kBandwideParameters[i]);
        if (!p) continue;
        if (i == kBandCount) p->plainFormatter = &formatBandCount;
        if (i == kSlope) p->plainFormatter = &formatSlope;
        p->addListener(this, true);
    }
    updateSplitRanges();
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

// The editor goes first, as its destructor still removes its listener from the band-count
// parameter this effect holds.
CFXBandwide::~CFXBandwide() { releaseEditor(); }

void CFXBandwide::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    // While bypassed the processor does not run, so its glides stand still and posted changes wait
    // for the first block afterwards.
    if (isBypassed()) {
        copyStereoChannels(out, in, frames);
        return;
    }
    m_processor.process(in, out, frames);
}

void CFXBandwide::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    m_processor.setSampleRate(rate);
}

void CFXBandwide::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    m_processor.setMaxBlockSize(frames);
}

void CFXBandwide::reset() { m_processor.reset(); }

void CFXBandwide::parameterChanged(Halyard::IPluginParameter* parameter) {
    auto* p = static_cast<Halyard::ParameterProperty*>(parameter);
    if (!p) return;
    const int32_t id = p->parameterCode;
    if (id < 0 || id >= kParameterCount) return;
    const float x = p->getModulatedValue(m_modulation[id]);
    // A value that is no number reaches nothing; the last one stays in force.
    if (!std::isfinite(x)) return;
    switch (id) {
    case kSplitFreq1:
    case kSplitFreq2:
    case kSplitFreq3:
        m_processor.setParameter(id, x);
        updateSplitRanges();
        return;
    case kBandCount: {
        // The parameter counts from 0, so 2 means three bands. The count is stored before the
        // ranges are updated, since they read it.
        const float bands = x + 1.0f;
        const int32_t n = optionIndex(double(bands), 1, kBands);
        m_currentBandCount.store(n, relaxed);
        m_processor.setParameter(id, float(n));
        updateSplitRanges();
        return;
    }
    // A value just under an index, such as 1.99, goes on as 2.01, so dropping the fraction gives 2
    // and not 1.
    case kSlope: m_processor.setParameter(id, float(double(x) + 0.02)); return;
    case kGain1:
    case kGain2:
    case kGain3:
    // Decibels become an amplitude factor: 0 gives 1, 20 gives 10 and -6 gives about 0.5.
    case kGain4: m_processor.setParameter(id, std::pow(10.0f, 0.05f * x)); return;
    default: m_processor.setParameter(id, x); return;
    }
}

void CFXBandwide::updateSplitRanges() {
    Halyard::ParameterProperty* p[kSplits] = {getParameter(kSplitFreq1), getParameter(kSplitFreq2),
                                              getParameter(kSplitFreq3)};
    if (!p[0] || !p[1] || !p[2]) return;
    // One update at a time: a call made while another runs, including one set off by its own
    // notifications, returns at once.
    if (m_rangeUpdateBusy.exchange(true, std::memory_order_acquire)) return;
    if (m_loadingChunk.load(relaxed)) {
        for (Halyard::ParameterProperty* q : p) setRange(q, kWideMin, kWideMax);
        m_rangeUpdateBusy.store(false, std::memory_order_release);
        return;
    }
    double c[kSplits];
    for (int k = 0; k < kSplits; ++k) c[k] = std::min(kSplitCeiling, std::max(kWideMin, p[k]->getValue()));
    // Below its upper neighbour by a quarter of it, at most 10500 Hz.
    auto below = [](double upper) {
        return std::min(double(kUpperSplitCeiling), std::max(double(kWideMin), double(float(upper - 0.25 * upper))));
    };
    // Neighbours stay at least 3 to 4 apart. With three bands and splits at 200 and 4000 Hz, split
    // 1 may rise to 3000 and split 2 may fall to about 267. Splits the band count leaves unused
    // keep their range.
    switch (m_currentBandCount.load(relaxed)) {
    case 2:
        setRange(p[0], kWideMin, kSplitCeiling);
        p[0]->notifyListeners(this);
        break;
    case 3:
        setRange(p[0], kWideMin, below(c[1]));
        p[0]->notifyListeners(this);
        setRange(p[1], c[0] + 0.3333333 * c[0], kSplitCeiling);
        p[1]->notifyListeners(this);
        break;
    case 4:
        setRange(p[0], kWideMin, below(c[1]));
        p[0]->notifyListeners(this);
        setRange(p[1], c[0] + 0.333333 * c[0], below(c[2]));
        p[1]->notifyListeners(this);
        setRange(p[2], c[1] + 0.333333 * c[1], kSplitCeiling);
        p[2]->notifyListeners(this);
        break;
    default: break;
    }
    m_rangeUpdateBusy.store(false, std::memory_order_release);
}

void CFXBandwide::getChunk(const void** data, uint32_t* size) {
    Halyard::writeParameterChunk(m_properties, m_store, data, size);
}

bool CFXBandwide::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXBandwide& fx;
        explicit Load(CFXBandwide& effect) : fx(effect) {}
        void begin() override {
            // Wide ranges first, so that the defaults and every stored split apply as they are.
            fx.m_loadingChunk.store(true, relaxed);
            fx.updateSplitRanges();
        }
        void beforeBlock() override { fx.clearSoloMute(); }
        void end(const CSettingStore&) override { fx.m_loadingChunk.store(false, relaxed); }
    } load(*this);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadPrefixConverter converter(0, 0, presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load)) return false;
    // Runs again after the load, when m_loadingChunk is off and the splits are in, so the limits
    // follow from the loaded neighbours.
    updateSplitRanges();
    if (CFXBandwideEditor* view = editor()) {
        view->refreshSoloMute();
        view->updateBandControls();
    }
    if (CFXBandwideEditor* view = editor()) view->setDirty(true);
    return true;
}

void CFXBandwide::pushSoloMute() {
    bool silenced[kBands];
    // Solo wins: a muted band that is also soloed still sounds.
    for (int k = 0; k < kBands; ++k) silenced[k] = m_mute[k].load(relaxed) && !m_solo[k].load(relaxed);
    m_processor.setBandMutes(silenced[0], silenced[1], silenced[2], silenced[3]);
}

void CFXBandwide::clearSoloMute() {
    for (int k = 0; k < kBands; ++k) {
        m_solo[k].store(false, relaxed);
        m_mute[k].store(false, relaxed);
        m_savedMute[k].store(false, relaxed);
    }
    pushSoloMute();
    if (CFXBandwideEditor* view = editor()) view->refreshSoloMute();
}

// m_savedMute keeps the mutes set by hand, while m_mute also holds those a solo forces on. With
// band 0 muted, soloing band 1 mutes 0, 2 and 3; ending that solo copies the saved flags back and
// leaves only 0 muted.
void CFXBandwide::setSoloMute(int32_t muteBand, bool muteOn, int32_t soloBand, bool soloOn) {
    if (muteBand >= kBands) muteBand = -1;
    if (soloBand >= kBands) soloBand = -1;
    int soloed = 0;
    for (const auto& s : m_solo) soloed += s.load(relaxed) ? 1 : 0;
    // Every band without a solo is muted.
    auto muteTheOthers = [&] {
        for (int k = 0; k < kBands; ++k)
            if (!m_solo[k].load(relaxed)) m_mute[k].store(true, relaxed);
    };
    if (muteBand >= 0) {
        m_mute[muteBand].store(muteOn, relaxed);
        m_savedMute[muteBand].store(muteOn, relaxed);
        if (muteOn) {
            m_solo[muteBand].store(false, relaxed);
        } else if (soloed > 0) {
            // Unmuting a band while a solo is on makes it join the soloed ones, since a band
            // without a solo is kept muted.
            m_solo[muteBand].store(true, relaxed);
            muteTheOthers();
        }
    }
    if (soloBand >= 0) {
        if (soloOn) {
            m_solo[soloBand].store(true, relaxed);
            m_mute[soloBand].store(false, relaxed);
            muteTheOthers();
        } else {
            m_solo[soloBand].store(false, relaxed);
            // The count was taken before the release. With at most one solo then, the mutes set by
            // hand return; with more, the released band joins the muted ones.
            if (soloed <= 1) {
                for (int k = 0; k < kBands; ++k) m_mute[k].store(m_savedMute[k].load(relaxed), relaxed);
            } else {
                m_mute[soloBand].store(true, relaxed);
            }
        }
    }
    pushSoloMute();
}

void CFXBandwide::getSoloMute(bool* mute, bool* solo) const {
    for (int k = 0; k < kBands; ++k) {
        if (mute) mute[k] = m_mute[k].load(relaxed);
        if (solo) solo[k] = m_solo[k].load(relaxed);
    }
}

}  // namespace Bandwide
