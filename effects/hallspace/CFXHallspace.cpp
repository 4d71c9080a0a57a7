/*
 * Runs a reverb engine at a fixed internal rate between two sample rate conversions and mixes its
 * output with the dry signal. Parameter changes are turned into stored values or engine calls by
 * parameterChanged; the block reads the stored ones as it runs. A new rate or block size prepares
 * a converter bank aside, which process adopts before it applies a posted reset and new shelf
 * frequencies. Each slice is then converted in, mixed by mixSlice and converted out. State is
 * saved as a parameter block plus a separate Send Mode entry.
 */
#include "effects/hallspace/CFXHallspace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/hallspace/CFXHallspaceEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Hallspace {

namespace {

// Share of the remaining distance covered per internal-rate sample: going from 0 to 1 gives 0.005,
// then 0.009975, a time constant of about 200 samples.
constexpr float kLevelSmoothing = 0.005f;

// The 1e-19 makes a fade to zero settle near 2e-17, well above the denormal range. Towards 1 the
// float result stops changing about 6e-6 short, where the step is under half a unit in the last
// place; mixSlice relies on such a resting point.
inline float smoothLevel(float x, float t) { return float(double(x) + 1e-19 + double((t - x) * kLevelSmoothing)); }

// The settings the setters would leave, designed once by the frequency's setter.
void designShelf(CCookbookBiquad& shelf, int type, float hz) {
    // The shelves run inside mixSlice on converted audio, so they are designed for the internal
    // rate and need no redesign when the host rate changes.
    shelf.sampleRate = float(CFXHallspace::kInternalRate);
    shelf.bandwidthMode = true;
    shelf.q = 0.3f;
    shelf.gain = -12.0f;
    shelf.type = type;
    shelf.setFrequency(hz);
}

}  // namespace

// Mode B doubles both shares and caps them at 1, so neither side drops until the other is full: a
// mix of 0.25 gives wet 0.25 and dry 0.75 normally, but wet 0.5 and dry 1 in mode B. Send mode
// ignores the mix and gives wet only.
CFXHallspace::MixFactors CFXHallspace::mixFactors(float mix, bool modeB, bool sendMode) {
    if (sendMode) return {1.0f, 0.0f};
    MixFactors f{mix, 1.0f - mix};
    if (modeB) {
        f.wet = std::min(std::max(2.0f * f.wet, 0.0f), 1.0f);
        f.dry = std::min(std::max(2.0f * f.dry, 0.0f), 1.0f);
    }
    return f;
}

CFXHallspace::CFXHallspace() : m_engine(new (std::nothrow) CHallspaceEngine) {
    if (m_engine) {
        // mixSlice adds the dry share itself, so the engine's own mix stays at 1.
        m_engine->setMix(1.0f);
        m_engine->setStereoSpread(1.0f);
    }
    offerConverter(m_sampleRate, kInitialMaxBlock);
    designShelf(m_lowShelf, 7, 0.0f);
    designShelf(m_highShelf, 8, 22050.0f);

    m_sendModeProperty.setName("Send Mode");
    m_sendModeProperty.setMin(0.0f);
    m_sendModeProperty.setMax(1.0f);
    m_sendModeProperty.setDefault(0.0f);
    m_sendModeProperty.setDisplayType(Halyard::kDisplaySwitch);
    m_sendModeProperty.addListener(this, true);

    // Indexed by parameter row, so the order must follow kHallspaceParameters; a null entry means
    // the row gets no formatter of its own.
    static constexpr Halyard::PlainFormatter kFormatters[kParameterCount] = {
        nullptr, nullptr,           &formatDivision,       nullptr,       &formatDecay, nullptr, &formatEarlyTailMix,
        nullptr, nullptr,           &formatModulationType, nullptr,       nullptr,      nullptr, nullptr,
        nullptr, &formatFilterMode, &formatMixMode,        &formatWetGain};
    for (int32_t i = 0; i < kParameterCount; ++i) {
        Halyard::ParameterProperty* p = m_properties.addParameter(kHallspaceParameters[i]);
        if (!p) continue;
        p->plainFormatter = kFormatters[i];
        p->addListener(this, true);
        if (i == kMix) m_mixParameter = p;
        if (i == kPreDelay) m_preDelay = p;
        if (i == kPreDelaySynced) m_preDelaySynced = p;
    }
    applyParameterNames(0, 0);
    // Comes after the listeners and cached pointers are set, so that changes made by the preset
    // find them in parameterChanged.
    loadDefaultPreset();
}

CFXHallspace::~CFXHallspace() {
    m_sendModeProperty.removeListener(this);
    releaseEditor();
    m_engine.reset();
}

void CFXHallspace::offerConverter(float rate, int32_t maxBlock) {
    // An offer no block took holds only zeros: it serves again, as it is for
    // the same settings, prepared anew in place for others.
    CSampleRateConvertBank* bank = m_converter.withdraw();
    if (bank && bank->inputRate == rate && bank->maxInputFrames == maxBlock) {
        m_converter.offer(bank);
        return;
    }
    if (!bank) bank = new (std::nothrow) CSampleRateConvertBank(2);
    // Without memory nothing is offered, and process goes on with the bank it has, or copies the
    // input through if it has none.
    if (!bank) return;
    // Prepared once, for the rates and block together.
    bank->configure(rate, float(kInternalRate), maxBlock, true);
    // Read before the offer, because from then on the audio thread may take the bank.
    m_converterDelay.store(bank->getDelay(), std::memory_order_relaxed);
    m_converter.offer(bank);
}

// The negated comparison also rejects NaN. The offer combines the new rate with the last block
// size, as setBlockSize does the other way round, so the two may be called in either order.
void CFXHallspace::setSampleRate(float rate) {
    if (!(rate > 1.0f) || !std::isfinite(rate)) return;
    m_sampleRate = rate;
    m_counterLimit = 1;
    offerConverter(rate, std::max(m_blockSize, int32_t(1)));
}

void CFXHallspace::setBlockSize(int32_t frames) {
    if (frames < 1) return;
    m_blockSize = frames;
    offerConverter(m_sampleRate, frames);
}

// Only posts the request; the next block carries it out, and several resets before that block
// count as one.
void CFXHallspace::reset() { m_resetPending.store(true, std::memory_order_release); }

void CFXHallspace::applyPending() {
    if (m_resetPending.exchange(false, std::memory_order_acq_rel)) {
        if (m_engine) m_engine->reset();
        // Levels jump to their targets, so a reset leaves no glide running.
        m_monoCurrent = m_monoTarget;
        m_stereoCurrent = m_stereoTarget;
        // A bank no block has run through since it was made or reset holds zeros.
        CSampleRateConvertBank* bank = m_converter.current();
        if (bank && bank == m_bankRun) bank->reset();
        m_bankRun = nullptr;
        m_lowShelf.reset();
        m_highShelf.reset();
    }
    // Each frequency is read once, so the value compared, designed with and remembered is the same
    // even if a setter writes meanwhile.
    const float lowHz = m_lowShelfHz, highHz = m_highShelfHz;
    if (lowHz != m_appliedLowShelfHz) m_lowShelf.setFrequency(m_appliedLowShelfHz = lowHz);
    if (highHz != m_appliedHighShelfHz) m_highShelf.setFrequency(m_appliedHighShelfHz = highHz);
}

void CFXHallspace::process(const StereoBuffers& in, StereoBuffers& out, const Halyard::TransportInfo*, int32_t frames) {
    // Adopted before the pending work, so that a reset acts on the bank this block will use.
    CSampleRateConvertBank* bank = m_converter.adopt();
    applyPending();
    if (!m_engine || !bank) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (frames > 0) m_bankRun = bank;
    // A block longer than the bank's limit is split: 1200 frames with a limit of 512 run as 512,
    // 512 and 176. The floor of 1 keeps the loop advancing.
    const int32_t slice = std::max(bank->maxInputFrames, 1);
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(slice, frames - done);
        const float* inputs[2] = {in.left + done, in.right + done};
        float* outputs[2] = {out.left + done, out.right + done};
        // A bank that cannot hold the slice gives silence for it.
        const int32_t m = bank->convertIn(inputs, n);
        if (m > 0) mixSlice(*bank, m);
        bank->convertOut(outputs);
        done += n;
    }
}

// Channels 0 and 1 keep the dry signal, while 2 and 3 are processed in place and receive the final
// mix. Taking dry after the conversion gives it the same converter delay as the wet signal.
void CFXHallspace::mixSlice(CSampleRateConvertBank& bank, int32_t frames) {
    float* const* ch = bank.buffer.channels;
    const float *dryL = ch[0], *dryR = ch[1];
    float *wetL = ch[2], *wetR = ch[3];
    copyStereoChannels(StereoBuffers{wetL, wetR}, StereoBuffers{ch[0], ch[1]}, frames);
    m_engine->process(wetL, wetR, frames);
    // Mix factors and filter mode are read once, so a change takes effect at a slice boundary;
    // only the mono and stereo levels glide per sample.
    const MixFactors f = currentMixFactors();
    const bool shelves = m_filterMode;
    const float monoTarget = m_monoTarget, stereoTarget = m_stereoTarget;
    // The levels in locals: the stores into the wet buffers cannot touch them.
    float mono = m_monoCurrent, stereo = m_stereoCurrent;
    // Levels at their smoothing's fixed point stay there: no recursion to wait on.
    const bool moving = smoothLevel(mono, monoTarget) != mono || smoothLevel(stereo, stereoTarget) != stereo;
    for (int32_t i = 0; i < frames; ++i) {
        if (moving) {
            mono = smoothLevel(mono, monoTarget);
            stereo = smoothLevel(stereo, stereoTarget);
        }
        float l = wetL[i], r = wetR[i];
        if (shelves) {
            // Both channels share a shelf's coefficients but keep separate filter states.
            l = m_highShelf.tick(m_highShelf.left, m_lowShelf.tick(m_lowShelf.left, l));
            r = m_highShelf.tick(m_highShelf.right, m_lowShelf.tick(m_lowShelf.right, r));
        }
        // With both levels at 1 the pair is rebuilt exactly: 0.8 and 0.2 give mid 0.5 and side
        // 0.3, hence 0.8 and 0.2 again. A stereo level of 0 leaves 0.5 in both.
        const double mid = double(mono) * 0.5 * (double(l) + double(r));
        const double side = double(stereo) * 0.5 * (double(l) - double(r));
        wetL[i] = dryL[i] * f.dry + float(mid + side) * f.wet;
        wetR[i] = dryR[i] * f.dry + float(mid - side) * f.wet;
    }
    m_monoCurrent = mono;
    m_stereoCurrent = stereo;
}

void CFXHallspace::setTempo(float bpm) {
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) return;
    m_tempo = bpm;
    m_currentTempo = bpm;
    if (!m_preDelaySynced) return;
    // Called directly, though the parameter's value is unchanged, to run applyPreDelay again with
    // the new tempo.
    parameterChanged(m_preDelaySynced);
    if (m_preDelaySynced->notifyFlag.load()) m_preDelaySynced->notifyListeners(this);
}

void CFXHallspace::loadDefaultPreset() {
    // While this is set, the sync switch does not overwrite the delay time or note value that the
    // preset brings.
    m_loading = true;
    CInsertFX::loadDefaultPreset();
    m_loading = false;
}

void CFXHallspace::applyPreDelay() {
    if (!m_preDelay || !m_engine) return;
    const double t = m_synced ? noteValue(m_syncIndex) : double(m_preDelayMs);
    // Milliseconds to seconds: 250 gives 11025 / 44100 = 0.25. The next line holds the result
    // within 0 to 1 s and turns NaN into 0.
    double seconds = t * 44.1 / 44100.0;
    seconds = seconds > 0.0 ? std::min(seconds, 1.0) : 0.0;
    m_preDelaySeconds = float(seconds);
    m_engine->setPreDelay(float(seconds));
}

void CFXHallspace::parameterChanged(Halyard::IPluginParameter* parameter) {
    if (parameter == &m_sendModeProperty) {
        const bool on = m_sendModeProperty.getValue() > 0.5f;
        // Set before the Mix is moved, so that the kMix case, if the move reaches it, does not
        // save the forced 1 as the mix to restore.
        m_sendMode = on;
        if (m_mixParameter) {
            if (on) {
                m_savedMix = m_mixParameter->getValue();
                m_mixParameter->setValue(1.0f);
            } else {
                m_mixParameter->setValue(m_savedMix);
            }
        }
        return;
    }
    const auto [p, index, a] = rowChange(parameter);
    // m_busy marks changes this method makes itself while converting between delay time and note
    // value.
    if (!p || m_busy || !m_engine) return;
    const float b = p->getNormalizedValue();
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    CHallspaceEngine& engine = *m_engine;
    switch (index) {
    case kMix:
        m_mix = b;
        if (!m_sendMode) m_savedMix = p->getValue();
        break;
    case kPreDelay:
        m_preDelayMs = a;
        applyPreDelay();
        break;
    case kPreDelaySynced:
        // The small offset keeps a value just under a whole number from truncating to the one
        // below: 2.99 becomes 3.01 and gives 3.
        m_syncIndex = int32_t(a + 0.02f);
        applyPreDelay();
        break;
    // Switching carries the current delay over into the other form, as the nearest note value or
    // as that note's milliseconds. The delay is applied once at the end, when m_synced matches.
    case kPreDelaySync: {
        const bool on = a > 0.5f;
        if (!m_loading && m_preDelay && m_preDelaySynced) {
            m_busy = true;
            if (on) {
                m_syncIndex = nearestNoteValue(m_preDelay->getValue());
                m_preDelaySynced->setValue(float(int32_t(m_syncIndex)));
            } else {
                m_preDelayMs = float(noteValue(m_preDelaySynced->getIntValue()));
                m_preDelay->setValue(m_preDelayMs);
            }
            m_busy = false;
        }
        m_synced = on;
        applyPreDelay();
        break;
    }
    case kDecay: engine.setDecay(b); break;
    case kSize: engine.setSize(b); break;
    case kERMix:
        // At 0 both parts are full; positive values lower only the early part and negative ones
        // only the tail. So 0.5 gives early 0.5 and tail 1, and -0.25 gives early 1 and tail 0.75.
        engine.setEarlyLevel(1.0f - std::min(std::max(a, 0.0f), 1.0f), false);
        engine.setTailLevel(std::min(std::max(a + 1.0f, 0.0f), 1.0f));
        break;
    case kDiffusion: engine.setDiffusion(b); break;
    case kModulation: engine.setModulation(b); break;
    case kModType: engine.setModulationType(int32_t(a + 0.02f)); break;
    case kDamping: engine.setDamping(b); break;
    case kLowCut:
        // In filter mode the engine's cut is left alone and the value only remembered, for when
        // the mode goes off. The shelf frequency is stored in either mode and designed at the next
        // block.
        if (!m_filterMode) engine.setLowCut(b);
        m_lowShelfHz = a;
        m_lastLowCut = b;
        break;
    case kHighCut:
        if (!m_filterMode) engine.setHighCut(b);
        m_highShelfHz = a;
        m_lastHighCut = b;
        break;
    case kMonoLevel: m_monoTarget = 0.01f * a; break;
    case kStereoLevel: m_stereoTarget = 0.01f * a; break;
    case kFilterMode:
        m_filterMode = p->getBoolValue();
        engine.setLowCut(m_filterMode ? 0.0f : float(m_lastLowCut));
        engine.setHighCut(m_filterMode ? 1.0f : float(m_lastHighCut));
        break;
    case kMixMode: m_mixModeB = b > 0.5f; break;
    // Decibels to linear gain: -20 gives 0.1 and 0 gives 1.
    case kWetGain: engine.setWetGain(std::pow(10.0f, a * 0.05f)); break;
    default: break;
    }
}

void CFXHallspace::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    // Send Mode is not a row of m_properties, so the parameter block does not include it.
    m_store.addInt(kSendModeEntry, int32_t(m_sendModeProperty.getValue()));
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXHallspace::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXHallspace& fx;
        bool presetLoading;
        Load(CFXHallspace& effect, bool preset) : fx(effect), presetLoading(preset) {}
        void begin() override { fx.m_loading = true; }
        void beforeBlock() override {
            // These two start from their defaults, so a block without them does not keep the
            // values from before the load.
            for (int32_t i : {kWetGain, kModType})
                if (Halyard::ParameterProperty* p = fx.getParameter(i)) p->resetToDefault();
        }
        void end(const CSettingStore& chunk) override {
            // Presets never change Send Mode, and a chunk without the entry leaves it as it is.
            if (presetLoading || !chunk.hasEntry(kSendModeEntry)) return;
            // The Mix just loaded is what Send Mode gives back when it goes off,
            // not the one saved before the load.
            if (fx.m_mixParameter) fx.m_savedMix = fx.m_mixParameter->getValue();
            fx.m_sendModeProperty.setValue(float(chunk.getInt(kSendModeEntry)));
        }
    } load(*this, isPresetLoading());
    CInsertFX::CPadNameConverter converter(load.presetLoading);
    if (!Halyard::readParameterChunk(m_properties, data, size, load.presetLoading, converter, load)) return false;
    if (CFXHallspaceEditor* view = editor()) view->setDirty(true);
    m_loading = false;
    return true;
}

}  // namespace Hallspace
