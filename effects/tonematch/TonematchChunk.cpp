// The effect's state chunk: the parameter block, three fingerprint blobs and
// the flags, in a CSettingStore blob.
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "ipps.h"
#include "halyard/ParameterChunk.h"

namespace Tonematch {

namespace {

constexpr const char* kParameters = "PP_DATA";
constexpr const char* kCurrent = "CURRENT_FINGERPRINT";
constexpr const char* kTarget = "TARGET_FINGERPRINT";
constexpr const char* kDelta = "DELTA_FINGERPRINT";
constexpr const char* kCurrentHasData = "CURRENT_HAS_DATA";
constexpr const char* kTargetHasData = "TARGET_HAS_DATA";
constexpr const char* kFile = "FINGERPRINT_FILE";
constexpr const char* kAutoGain = "AUTOGAIN";
constexpr const char* kLockCurrent = "LOCK_CURRENT";
constexpr const char* kButtons = "DISPLAY_BUTTON_STATES";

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

void CFXTonematch::getChunk(const void** data, uint32_t* size) {
    m_store.clear();
    Halyard::addParameterBlock(m_properties, m_store);
    CSettingStore scratch;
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
    if (CFXTonematchEditor* e = editor()) m_displayButtons = e->getDisplayButtonStates();
    m_store.addInt(kButtons, m_displayButtons);
    Halyard::serializeChunk(m_store, data, size);
}

bool CFXTonematch::readChunk(const void* data, int32_t size) {
    CSettingStore state;
    if (!data || size <= 0 || !state.parse(data, size)) return false;
    const uint8_t* block = nullptr;
    int32_t length = 0;
    state.findData(kParameters, &block, &length);
    const bool presetLoading = isPresetLoading();
    CTonematchConverter converter(presetLoading);
    if (!m_properties.isOwnChunk(block, length, &converter)) return false;

    if (!presetLoading) {
        m_properties.suspendNotifications();
        m_properties.resetToDefaults();
    }
    m_properties.loadChunk(block, length, &converter);

    lockRecords();
    if (!(presetLoading && isCurrentLocked())) {
        const bool found = readBlob(state, kCurrent, m_current, false);
        m_currentHasData.store(hasData(state, found, kCurrentHasData), std::memory_order_relaxed);
    }
    const bool targetFound = readBlob(state, kTarget, m_target, false);
    m_targetHasData.store(hasData(state, targetFound, kTargetHasData), std::memory_order_relaxed);
    readBlob(state, kDelta, m_delta, true);
    updateDeltaLocked();

    m_label.assign(kNoFingerprint);
    if (const char* file = state.findString(kFile)) m_label.assign(file);
    const bool haveButtons = !presetLoading && state.hasEntry(kButtons);
    const int32_t buttons = haveButtons ? state.getInt(kButtons) : 0;
    if (haveButtons) m_displayButtons = buttons & kAllDisplayButtons;
    if (!presetLoading) {
        setAutoGain(state.getInt(kAutoGain) != 0);
        setLockCurrent(state.hasEntry(kLockCurrent) && state.getInt(kLockCurrent) == 1);
    }
    m_properties.resumeNotifications();
    runPendingJobs();

    if (CFXTonematchEditor* e = editor()) {
        showRecords(*e);
        e->notify(nullptr, kNotifyUpdateAutogainButton);
        e->notify(nullptr, kNotifyUpdateFingerprintLabel);
        e->notify(nullptr, kNotifyUpdateLockState);
        if (haveButtons) e->setDisplayButtonStates(buttons);
    }
    unlockRecords();
    return true;
}

void CFXTonematch::showRecords(CFXTonematchEditor& e) {
    e.setCurve(m_delta.bandCurve, kSlotDelta);
    e.clearCurve(kSlotCurrent);
    if (currentHasData()) e.setCurve(m_current.magnitudes, kSlotCurrent);
    e.clearCurve(kSlotTarget);
    if (targetHasData()) e.setCurve(m_target.magnitudes, kSlotTarget);
    e.setDirty(true);
}

}  // namespace Tonematch
