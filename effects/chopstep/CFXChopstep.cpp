/*
 * Connects the host's parameters and audio to a step-gate engine, and fills the step pattern from
 * a default file or built-in steps. A parameter change enters through parameterChanged, goes on to
 * the DSP object and, for Mode and Length, also updates lane 2 or the Offset limits. Audio passes
 * through process to the same object, after which an open editor is told. The DSP object is null
 * when its allocation fails, so it is tested before use.
 */
#include "effects/chopstep/CFXChopstep.h"

#include <cmath>
#include <new>

#include "CORE/CoreRegistry.h"
#include "effects/chopstep/CFXChopstepEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterNumbers.h"

namespace Chopstep {

// bindParameters has to come first: updateOffsetRange returns without doing anything until the
// Length and Offset pointers are caught there.
CFXChopstep::CFXChopstep() {
    m_dsp.reset(new (std::nothrow) libFXChopstep);
    bindParameters();
    updateOffsetRange();
    applyParameterNames(0, 0);
    loadDefaultPreset();
}

CFXChopstep::~CFXChopstep() {
    // The editor goes before the DSP object, because its display reads the engine held there.
    releaseEditor();
    m_dsp.reset();
}

void CFXChopstep::bindParameters() {
    addTableParameters([this](int32_t i, Halyard::ParameterProperty* p) {
        if (i == kSpeed) p->plainFormatter = &formatSpeed;
        if (i == kMode) p->plainFormatter = &formatMode;
        if (i == kLength) m_lengthParameter = p;
        if (i == kOffset) m_offsetParameter = p;
    });
}

void CFXChopstep::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_dsp) m_dsp->setSampleRate(rate);
}

void CFXChopstep::setTempo(float bpm) {
    m_tempo = bpm;
    if (m_dsp) m_dsp->setTempo(bpm);
}

// At 44100 Hz this is 44.1, cut to 44 frames; rates under 1000 Hz would give 0 and are raised to
// 1.
int32_t CFXChopstep::getSubBlockSize() { return std::max(1, Halyard::truncateToInt32(double(m_sampleRate) * 0.001)); }

void CFXChopstep::reset() {
    if (m_dsp) m_dsp->reset();
}

void CFXChopstep::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo* transport,
                          int32_t frames) {
    if (frames < 1) return;
    if (m_dsp)
        m_dsp->process(in, out, frames, transport);
    else
        copyStereoChannels(out, in, frames);
    CFXChopstepEditor* e = editor();
    if (e && e->isOpened()) e->audioProcessed(frames);
}

void CFXChopstep::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, index, value] = rowChange(parameter);
    if (!p || !m_dsp || !std::isfinite(value)) return;
    CGateEngine& engine = m_dsp->getEngine();
    // Worked out before setParameter runs, since it compares the new value with the mode the
    // engine still has.
    const bool toStereo = index == kMode && value >= 1.0f && engine.mode == kModeMono;
    // In mono both channels play lane 1; stereo goes on from there, unless a
    // pattern with a lane 2 of its own is being loaded.
    if (toStereo && !isLoadingPattern())
        for (int32_t i = 0; i < kMaxSteps; ++i) engine.setStep(kLane2, i, engine.getStep(kLane1, i));
    m_dsp->setParameter(index, value);
    if (toStereo && !isLoadingPattern())
        if (CFXChopstepEditor* e = editor()) e->reloadPattern();
    if (index == kLength) updateOffsetRange();
}

void CFXChopstep::updateOffsetRange() {
    if (!m_offsetParameter || !m_lengthParameter) return;
    // Both values are read before the limits move, so the rounded old offset is what gets written
    // back. A Length of 16 gives -8 to 8; 15 gives -7 to 7, as the halves are cut toward zero.
    const float length = m_lengthParameter->getValue();
    const float offset = m_offsetParameter->getValue();
    m_offsetParameter->setMin(float(Halyard::truncateToInt32(-length * 0.5f)));
    m_offsetParameter->setMax(float(Halyard::truncateToInt32(length * 0.5f)));
    m_offsetParameter->setValue(float(Halyard::roundedIntOf(offset)));
    m_offsetParameter->notifyListeners(this);
    if (m_hostCallback) m_hostCallback->notifyParametersChanged();
}

std::string CFXChopstep::defaultPresetPath() {
    const char* folder = getContentLocation(getEffectName());
    std::string path = folder ? folder : "";
    path += "/";
    path += getDefaultPresetName();
    path += kPresetExtension;
    return path;
}

void CFXChopstep::loadDefaultPreset() {
    bool loaded = false;
    // A nested call made while the file is being read skips the file and takes the built-in
    // pattern, which ends the recursion.
    if (!m_loadingDefault) {
        m_loadingDefault = true;
        std::vector<uint8_t> bytes;
        if (readDefaultFile(bytes)) loaded = readChunk(bytes.data(), int32_t(bytes.size()));
        m_loadingDefault = false;
    }
    if (!loaded) {
        // With the flag up, a Mode change caused by the reset does not copy lane 1 over lane 2.
        m_loadingPattern.store(true, std::memory_order_relaxed);
        m_properties.suspendNotifications();
        m_properties.resetToDefaults();
        m_properties.resumeNotifications();
        builtInSteps();
        m_loadingPattern.store(false, std::memory_order_relaxed);
    }
    refreshEditor();
}

void CFXChopstep::builtInSteps() {
    CGateEngine* engine = findGateEngine();
    if (!engine) return;
    engine->resetSteps();
    for (int32_t lane = kLane1; lane < kLaneCount; ++lane)
        for (int32_t i = 0; i < kMaxSteps; ++i) {
            GateStep step;
            // Steps 0, 2, 4 up to 14 sound in both lanes; the rest are stored as off, so a longer
            // pattern continues in silence.
            step.on = i < 16 && i % 2 == 0;
            engine->setStep(lane, i, step);
        }
}

void CFXChopstep::refreshEditor() {
    if (CFXChopstepEditor* e = editor()) {
        e->reloadPattern();
        e->setDirty(true);
    }
}

}  // namespace Chopstep
