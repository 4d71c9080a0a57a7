/*
 * Connects the host's parameters, audio calls and saved state to the FFT engine. A parameter
 * change goes through parameterChanged, which settles the two solo switches and then hands row and
 * value to the engine; process runs the audio through the engine and feeds an open editor's
 * analyser with the result. The engine is allocated without exceptions, so the methods that use it
 * test for null. The solo guard is shared by parameterChanged and readChunk.
 */
#include "effects/blurwarp/CFXBlurwarp.h"

#include <cstring>
#include <new>

#include "effects/blurwarp/CFXBlurwarpEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Blurwarp {

CFXBlurwarp::CFXBlurwarp() : m_engine(new (std::nothrow) libFX::libFXBlurwarp) {
    addTableParameters([this](int32_t i, Halyard::ParameterProperty* p) {
        if (i == kFFTSize) p->plainFormatter = &formatFFTSize;
        if (i == kFFTOversample) p->plainFormatter = &formatOversampling;
        if (i == kSplitFrequency) p->plainFormatter = &formatSplitFrequency;
        if (i == kSplitMode) p->plainFormatter = &formatSplitMode;
        // The index, like the one in parameterChanged, needs kUpperSolo to be the row right after
        // kLowerSolo.
        if (i == kLowerSolo || i == kUpperSolo) m_solo[i - kLowerSolo] = p;
    });
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXBlurwarp::~CFXBlurwarp() {
    // The editor goes first, as its destructor still takes a listener off one of this effect's
    // parameters.
    releaseEditor();
    m_engine.reset();
}

void CFXBlurwarp::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    if (m_engine)
        m_engine->process(in, out, frames);
    else
        copyStereoChannels(out, in, frames);
    if (editorOpen()) editor()->pushAnalyserSamples(out, frames);
}

void CFXBlurwarp::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_engine) m_engine->setSampleRate(rate);
    if (editorOpen()) editor()->setAnalyserSampleRate(rate);
}

void CFXBlurwarp::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    if (m_engine) m_engine->setMaxBlockSize(frames);
}

void CFXBlurwarp::reset() {
    if (m_engine) m_engine->reset();
}

bool CFXBlurwarp::isOwnPreset(const char* header) {
    if (CInsertFX::isOwnPreset(header)) return true;
    // The limit of 64 reaches past the terminator of the name, so the whole header must match, not
    // just its start.
    return header && std::strncmp(header, "Mistwheel", 64) == 0;
}

void CFXBlurwarp::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, index, value] = rowChange(parameter);
    if (!p) return;
    // At most one band solo: the inner notifications and state loads skip this
    // step. Only a solo that was on turns both off, so that a solo held off
    // (automation writing 0) leaves the other band's on.
    if (index == kLowerSolo || index == kUpperSolo) {
        const int band = index - kLowerSolo;
        // Setting a property below leads back into this method. That nested call finds the guard
        // set, so it just records its 0 and forwards it to the engine.
        if (!m_soloGuard.exchange(true, std::memory_order_relaxed)) {
            Halyard::ParameterProperty* other = m_solo[1 - band];
            if (value > 0.5f) {
                if (other) other->setValue(0.0f);
            } else if (m_soloOn[band].load(std::memory_order_relaxed)) {
                for (Halyard::ParameterProperty* s : m_solo)
                    if (s) s->setValue(0.0f);
            }
            m_soloGuard.store(false, std::memory_order_relaxed);
        }
        // Recorded in guarded calls too, so that after a state load a later 0 can still tell
        // whether this band's solo was on.
        m_soloOn[band].store(value > 0.5f, std::memory_order_relaxed);
    }
    if (m_engine) m_engine->setParameter(index, value);
}

void CFXBlurwarp::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXBlurwarp::readChunk(const void* data, int32_t size) {
    // The state comes back as it was saved, the solos included.
    struct Load : Halyard::ParameterChunkLoad {
        CFXBlurwarp& fx;
        bool guarded = false;
        explicit Load(CFXBlurwarp& effect) : fx(effect) {}
        void begin() override { guarded = fx.m_soloGuard.exchange(true, std::memory_order_relaxed); }
        void end(const CSettingStore&) override {
            // A guard that was already set when the load began belongs to an outer caller, which
            // clears it itself.
            if (!guarded) fx.m_soloGuard.store(false, std::memory_order_relaxed);
        }
    } load(*this);
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load)) return false;
    if (CFXBlurwarpEditor* view = editor()) view->setDirty(true);
    return true;
}

}  // namespace Blurwarp
