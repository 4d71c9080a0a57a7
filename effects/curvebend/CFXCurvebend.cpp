/*
 * Connects the host, the curve engine and the editor. Parameter changes are passed on to the
 * engine, which processes the audio, and a copy of its output feeds the scope while an editor is
 * open. Table rebuilds are held back while the loading flag is set, so a batch of changes ends in
 * one explicit rebuild. Most entry points check for a missing engine, and audio then passes
 * through unchanged.
 */
#include "effects/curvebend/CFXCurvebend.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effects/curvebend/CFXCurvebendEditor.h"
#include "dsp/CopyStereoChannels.h"

namespace Curvebend {

using libFX::libFXCurvebend;

CFXCurvebend::CFXCurvebend() {
    // A failed allocation leaves a null engine instead of throwing.
    m_engine.reset(new (std::nothrow) libFXCurvebend);
    // Every row reaches the engine as it is made; one rebuild follows at the end.
    m_loadingChunk.store(true, std::memory_order_relaxed);
    bindParameters();
    m_scope.setLayerCount(1);
    m_scope.setTimeWindow(float(kScopeWindowMs));
    m_outputCopy.resize(kInitialCopyFrames, 2);
    pointScopeAtCopy();
    applyParameterNames(0, 0);
    loadDefaultPreset();
    m_loadingChunk.store(false, std::memory_order_relaxed);
}

CFXCurvebend::~CFXCurvebend() {
    // The editor goes first because its curve displays were given pointers obtained from the
    // engine.
    releaseEditor();
    m_engine.reset();
}

void CFXCurvebend::bindParameters() {
    addTableParameters([](int32_t i, Halyard::ParameterProperty* p) {
        switch (i) {
        case kFilter: p->plainFormatter = &formatFilterCutoff; break;
        case kFilterPosPre: p->plainFormatter = &formatFilterPosition; break;
        case kNoisePositive:
        case kNoiseNegative: p->plainFormatter = &formatNoiseFloor; break;
        case kScalePositive:
        case kScaleNegative: p->plainFormatter = &formatPercent; break;
        default: break;
        }
    });
}

// The scope source keeps raw channel pointers, so this has to follow every resize of the copy,
// which may move its storage.
void CFXCurvebend::pointScopeAtCopy() {
    m_scopeSource.first = m_outputCopy.channels ? m_outputCopy.channels[0] : nullptr;
    m_scopeSource.second = m_outputCopy.channels ? m_outputCopy.channels[1] : nullptr;
}

int32_t CFXCurvebend::getLatency() { return m_engine ? m_engine->getLatency() : 0; }

void CFXCurvebend::setSampleRate(float rate) {
    m_sampleRate = rate;
    m_counterLimit = 1;
    if (m_engine) m_engine->setSampleRate(rate);
    m_scope.setSampleRate(rate);
}

void CFXCurvebend::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    // A count of zero or less keeps the present copy and its pointers.
    if (frames > 0) {
        m_outputCopy.resize(unsigned(frames), 2);
        pointScopeAtCopy();
    }
    if (m_engine) m_engine->setMaxBlockSize(frames);
}

void CFXCurvebend::reset() {
    // A bypass switched on by host automation resets from the host's thread.
    m_clearOutputCopy.store(true, std::memory_order_release);
    if (m_engine) m_engine->reset();
}

void CFXCurvebend::parameterChanged(Halyard::IPluginParameter* parameter) {
    const auto [p, index, value] = rowChange(parameter);
    if (!p || !m_engine) return;
    // A damaged stored value must not reach the sound.
    if (!std::isfinite(value)) return;
    m_engine->setParameter(index, value);
    // The value is set before the rebuild is requested, so the new tables are made from it.
    if (rebuildsTables(index) && !m_loadingChunk.load(std::memory_order_relaxed)) m_engine->requestRebuild();
}

void CFXCurvebend::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    if (frames < 1) return;
    if (m_clearOutputCopy.exchange(false, std::memory_order_acq_rel)) m_outputCopy.clear();
    if (m_engine)
        m_engine->process(in, out, frames);
    else
        copyStereoChannels(out, in, frames);
    // A block longer than the copy gives the scope only its beginning: 2048 frames against a copy
    // of 1024 write 1024. The audio output is not shortened.
    const int n = std::min<int>(frames, m_outputCopy.frames);
    const float* channels[2] = {out.left, out.right};
    m_outputCopy.write(channels, 2, n);
    if (editorOpen()) {
        // The source points into the copy, so the write above has to come first.
        m_scope.pushSamples(m_scopeSources, n);
        editor()->refreshScope();
    }
}

libFX::CFixedTimeNPoint* CFXCurvebend::getCurve(int32_t polarity) {
    return m_engine ? m_engine->getCurve(polarity) : nullptr;
}

void CFXCurvebend::curvesChanged() {
    if (m_engine && !m_loadingChunk.load(std::memory_order_relaxed)) m_engine->rebuildTables();
}

void CFXCurvebend::invertCurve(int32_t polarity) {
    if (m_engine) m_engine->invertCurve(polarity);
}

void CFXCurvebend::copyCurve(int32_t fromPolarity) {
    if (m_engine) m_engine->copyCurve(fromPolarity);
}

void CFXCurvebend::resetCurve(int32_t polarity) {
    if (m_engine) m_engine->resetCurve(polarity);
}

void CFXCurvebend::resetCurves() {
    if (!m_engine) return;
    // Each polarity ends with start value 0 and a single point made from 1000 and 1.0. Nothing is
    // rebuilt here; the caller has to do that afterwards.
    for (int k : {libFXCurvebend::kPositive, libFXCurvebend::kNegative}) {
        libFX::CFixedTimeNPoint* curve = m_engine->getCurve(k);
        curve->removeAllPoints();
        curve->setStartValue(0.0f, true);
        curve->insertPoint(-1, EnvelopePoint(1000.0, 1.0f, 0.0f, 1));
    }
}

void CFXCurvebend::loadDefaultPreset() {
    CInsertFX::loadDefaultPreset();
    // A default preset sets the parameters, never the curves.
    resetCurves();
    // Goes straight to the engine, because curvesChanged would do nothing while the constructor
    // holds the loading flag. It follows both the parameters and the curves, so the tables take in
    // the two together.
    if (m_engine) m_engine->rebuildTables();
    if (editorOpen()) refreshEditor();
}

void CFXCurvebend::refreshEditor() {
    if (Velum::CFXCurvebendEditor* e = editor()) {
        e->refreshDisplay();
        e->setDirty();
    }
}

}  // namespace Curvebend
