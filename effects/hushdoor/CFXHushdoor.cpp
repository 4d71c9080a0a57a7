/*
 * Connects the plug-in's parameters, saved state and editor to the engine that does the audio
 * work. Parameter changes go straight to the engine, whereas resets and new gain buffers are left
 * pending until the next processed block picks them up. That block runs in pieces no longer than
 * the gain buffer, and an open editor receives the detector signal and gains of each piece. Saving
 * and loading carry De-Click as a separate entry beside the parameter block.
 */
#include "effects/hushdoor/CFXHushdoor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "effects/hushdoor/CFXHushdoorEditor.h"
#include "dsp/CopyStereoChannels.h"
#include "halyard/ParameterChunk.h"

namespace Hushdoor {

using Halyard::ParameterProperty;

namespace {
// getChunk and readChunk must use the same key; after a change, existing chunks would load with
// De-Click off.
constexpr const char* kDeClickEntry = "DECLICK";
}  // namespace

CFXHushdoor::CFXHushdoor() {
    addTableParameters();
    applyParameterNames(0, 0);
    loadDefaultPreset();
    offerGainBuffer(kInitialFrames);
}

CFXHushdoor::~CFXHushdoor() {
    releaseEditor();
    // Acts on the pointer, unlike m_engine->reset() in processSidechain, which calls the engine
    // itself.
    m_engine.reset();
}

// Prepares a one-channel buffer and hands it over through m_gains, where processSidechain adopts
// it. Negative lengths become 0.
void CFXHushdoor::offerGainBuffer(int32_t frames) {
    auto* fresh = new (std::nothrow) Halyard::CNChannelBuffer;
    if (fresh) fresh->resize(frames > 0 ? unsigned(frames) : 0u, 1);
    m_gains.offer(fresh);
}

void CFXHushdoor::setBlockSize(int32_t frames) {
    m_blockSize = frames;
    offerGainBuffer(frames);
}

// Only leaves a request; several before the next block amount to one reset.
void CFXHushdoor::reset() { m_resetPending.store(true, std::memory_order_release); }

void CFXHushdoor::setDeClick(bool on) {
    if (m_engine) m_engine->setDeClick(on);
}

void CFXHushdoor::parameterChanged(Halyard::IPluginParameter* parameter) {
    const RowChange change = rowChange(parameter);
    if (change.property && m_engine) m_engine->setParameter(change.row, change.value);
}

void CFXHushdoor::markScope() {
    if (CFXHushdoorEditor* view = editor()) view->markScope();
}

void CFXHushdoor::processSidechain(const StereoBuffers& in, const StereoBuffers& sidechain, StereoBuffers& out,
                                   const Halyard::TransportInfo* transport, int32_t frames) {
    if (frames < 1) return;
    Halyard::CNChannelBuffer* gains = m_gains.adopt();
    // Reading and clearing in one step means a request arriving meanwhile is kept for the next
    // block.
    const bool resetNow = m_resetPending.exchange(false, std::memory_order_acq_rel);
    if (resetNow && gains) gains->clear();
    // Without an engine the input passes through unchanged, and a pending reset has already been
    // used up.
    if (!m_engine) {
        copyStereoChannels(out, in, frames);
        return;
    }
    if (resetNow) m_engine->reset();
    m_engine->setBypass(m_engineBypass.load(std::memory_order_acquire));

    // Without a usable buffer the engine gets a null gain pointer and the whole block runs as one
    // piece. With 512 gain cells and 1200 frames the pieces are 512, 512 and 176.
    float* gainOut = gains && gains->channels && gains->frames > 0 ? gains->channels[0] : nullptr;
    // Pieces as long as the gain buffer, so that none is overrun.
    const int32_t step = gainOut ? gains->frames : frames;
    const bool playing = transport && transport->playing;
    CFXHushdoorEditor* view = editor();
    const bool feed = view && view->isOpened();
    for (int32_t done = 0; done < frames; done += step) {
        const int32_t n = std::min(step, frames - done);
        const StereoBuffers pieceIn{in.left + done, in.right + done};
        const bool side = sidechain.left && sidechain.right;
        // The sidechain counts only when both channels are present; otherwise both pointers stay
        // null rather than being offset.
        const StereoBuffers pieceSide{side ? sidechain.left + done : nullptr, side ? sidechain.right + done : nullptr};
        StereoBuffers pieceOut{out.left + done, out.right + done};
        m_engine->processBlock(pieceIn, pieceSide, pieceOut, n, playing, gainOut);
        if (feed) {
            // The display follows the sidechain only if it is present and the engine uses it.
            const StereoBuffers& detector = side && m_engine->usesSidechain() ? pieceSide : pieceIn;
            const float* pair[2] = {detector.left, detector.right};
            view->pushDisplaySamples(pair, gainOut, n);
        }
    }
    if (feed) markScope();
}

void CFXHushdoor::getChunk(const void** data, uint32_t* size) {
    // Entries from an earlier call must not remain in the reused store.
    m_store.clear();
    m_store.addInt(kDeClickEntry, getDeClick() ? 1 : 0);
    Halyard::addParameterBlock(m_properties, m_store);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXHushdoor::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXHushdoor& fx;
        explicit Load(CFXHushdoor& effect) : fx(effect) {}
        void beforeBlock() override {
            // Chunks without the shapes load with straight ramps.
            for (int32_t row : {kAttackShape, kReleaseShape})
                if (ParameterProperty* p = fx.getParameter(row)) p->resetToDefault();
        }
        // A missing entry reads 0: De-Click off. Every listener hears every
        // parameter once next, which also takes it into the ramps.
        void loaded(const CSettingStore& chunk) override { fx.setDeClick(chunk.getInt(kDeClickEntry) == 1); }
    } load(*this);
    // Read once, so the converter and the chunk reader work from the same answer.
    const bool presetLoading = isPresetLoading();
    CInsertFX::CPadNameConverter converter(presetLoading);
    const bool applied = Halyard::readParameterChunk(m_properties, data, size, presetLoading, converter, load);
    // The scope is marked even if the chunk was not applied.
    markScope();
    return applied;
}

}  // namespace Hushdoor
