// The effect's state chunk: the parameter block, three fingerprint blobs and
// the flags, in a CSettingStore blob.
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "ipps.h"
#include "halyard/ParameterChunk.h"

namespace Tonematch {

namespace {

// These keys are written into saved states, so renaming one means states saved under the old key
// no longer supply that entry.
constexpr const char* kCurrent = "CURRENT_FINGERPRINT";
constexpr const char* kTarget = "TARGET_FINGERPRINT";
constexpr const char* kDelta = "DELTA_FINGERPRINT";
constexpr const char* kCurrentHasData = "CURRENT_HAS_DATA";
constexpr const char* kTargetHasData = "TARGET_HAS_DATA";
constexpr const char* kFile = "FINGERPRINT_FILE";
constexpr const char* kAutoGain = "AUTOGAIN";
constexpr const char* kLockCurrent = "LOCK_CURRENT";
constexpr const char* kButtons = "DISPLAY_BUTTON_STATES";

// Packs a record as a store within the store. The scratch store is shared by successive calls, so
// it is emptied first.
void addBlob(CSettingStore& state, CSettingStore& scratch, const char* key, const FingerprintRecord& record) {
    scratch.clear();
    CFXTonematch::fillFingerprintStore(scratch, record);
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    scratch.serialize(&blob, &size);
    state.addData(key, blob, size);
}

// The record from its blob entry, or silence without one; answers whether the
// entry was there.
bool readBlob(const CSettingStore& state, const char* key, FingerprintRecord& record, bool silenceCurveOnly) {
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    state.findData(key, &blob, &size);
    if (!blob) {
        // The delta passes true here and has only its band curve silenced; the two fingerprints
        // have their magnitudes silenced as well.
        if (!silenceCurveOnly) ippsSet_32f(kSilence, record.magnitudes, kFFTSize);
        ippsSet_32f(kSilence, record.bandCurve, kFFTSize);
        return false;
    }
    CSettingStore parsed;
    if (parsed.parse(blob, size)) CFXTonematch::readFingerprint(record, parsed);
    return true;
}

// Data with its entry, and then as its has-data entry says when there is one.
bool hasData(const CSettingStore& state, bool entryFound, const char* key) {
    return entryFound && (!state.hasEntry(key) || state.getInt(key) == 1);
}

}  // namespace

// Rebuilds m_store from scratch on each call, so entries of an earlier save do not linger.
void CFXTonematch::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    CSettingStore scratch;
    // Held across the records, their has-data flags and the label, so the saved state cannot mix
    // two moments.
    lockRecords();
    addBlob(m_store, scratch, kCurrent, m_current);
    addBlob(m_store, scratch, kTarget, m_target);
    addBlob(m_store, scratch, kDelta, m_delta);
    m_store.addInt(kCurrentHasData, currentHasData() ? 1 : 0);
    m_store.addInt(kTargetHasData, targetHasData() ? 1 : 0);
    m_store.addString(kFile, getFingerprintLabel());
    unlockRecords();
    m_store.addInt(kAutoGain, isAutoGainEnabled() ? 1 : 0);
    m_store.addInt(kLockCurrent, isCurrentLocked() ? 1 : 0);
    // An open editor has the latest switch states; without one, the value remembered from the last
    // save or load is written.
    if (CFXTonematchEditor* e = editor()) m_displayButtons = e->getDisplayButtonStates();
    m_store.addInt(kButtons, m_displayButtons);
    Halyard::serializeChunk(m_store, data, size);
}

// Hands a Load object to the shared chunk reader. Its loaded() takes over the stored values and
// its end() brings the editor up to date. The preset flag is read once, so both steps and the
// converter act on the same answer.
bool CFXTonematch::readChunk(const void* data, int32_t size) {
    struct Load : Halyard::ParameterChunkLoad {
        CFXTonematch& fx;
        bool presetLoading;
        bool haveButtons = false;
        int32_t buttons = 0;
        Load(CFXTonematch& effect, bool preset) : fx(effect), presetLoading(preset) {}
        // The records stay locked until the editor has been told.
        void loaded(const CSettingStore& state) override {
            // Released on the last line of end(), so the two callbacks have to run as a pair on
            // every path that gets here.
            fx.lockRecords();
            // A locked current fingerprint survives a preset change, but any other load replaces
            // it.
            if (!(presetLoading && fx.isCurrentLocked())) {
                const bool found = readBlob(state, kCurrent, fx.m_current, false);
                fx.m_currentHasData.store(hasData(state, found, kCurrentHasData), std::memory_order_relaxed);
            }
            const bool targetFound = readBlob(state, kTarget, fx.m_target, false);
            fx.m_targetHasData.store(hasData(state, targetFound, kTargetHasData), std::memory_order_relaxed);
            readBlob(state, kDelta, fx.m_delta, true);
            // Recomputes the delta from the fingerprints now in place. This matters when the
            // current one was kept and the stored delta belongs to a different pair.
            fx.updateDeltaLocked();

            // The default goes in first, so a state without a file entry does not keep the
            // previous label.
            fx.m_label.assign(kNoFingerprint);
            if (const char* file = state.findString(kFile)) fx.m_label.assign(file);
            // Display switches, automatic gain and the lock belong to the session, so loading a
            // preset leaves them as they are.
            haveButtons = !presetLoading && state.hasEntry(kButtons);
            buttons = haveButtons ? state.getInt(kButtons) : 0;
            // Stored even with no editor open, so the next save writes the loaded switches;
            // unknown bits are masked off.
            if (haveButtons) fx.m_displayButtons = buttons & kAllDisplayButtons;
            if (!presetLoading) {
                fx.setAutoGain(state.getInt(kAutoGain) != 0);
                fx.setLockCurrent(state.hasEntry(kLockCurrent) && state.getInt(kLockCurrent) == 1);
            }
        }
        void end(const CSettingStore&) override {
            // Runs before the editor is refreshed and while the records are still locked.
            fx.runPendingJobs();
            if (CFXTonematchEditor* e = fx.editor()) {
                fx.showRecords(*e);
                e->notify(nullptr, kNotifyUpdateAutogainButton);
                e->notify(nullptr, kNotifyUpdateFingerprintLabel);
                e->notify(nullptr, kNotifyUpdateLockState);
                if (haveButtons) e->setDisplayButtonStates(buttons);
            }
            fx.unlockRecords();
        }
    } load(*this, isPresetLoading());
    CTonematchConverter converter(load.presetLoading);
    return Halyard::readParameterChunk(m_properties, data, size, load.presetLoading, converter, load);
}

// Reads the records directly, so the caller must hold their lock.
void CFXTonematch::showRecords(CFXTonematchEditor& e) {
    e.setCurve(m_delta.bandCurve, kSlotDelta);
    // Cleared first, so a fingerprint without data shows an empty slot instead of the curve from
    // before.
    e.clearCurve(kSlotCurrent);
    if (currentHasData()) e.setCurve(m_current.magnitudes, kSlotCurrent);
    e.clearCurve(kSlotTarget);
    if (targetHasData()) e.setCurve(m_target.magnitudes, kSlotTarget);
    e.setDirty(true);
}

}  // namespace Tonematch
