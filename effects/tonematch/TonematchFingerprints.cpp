// Fingerprint blobs and files: a CSettingStore blob with the ID, version, FFT
// size and the 16385 magnitudes of a record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "CORE/CoreFile.h"
#include "CORE/CorePath.h"
#include "effects/tonematch/CFXTonematch.h"
#include "effects/tonematch/CFXTonematchEditor.h"
#include "effects/tonematch/CFileList.h"
#include "ipps.h"

namespace Tonematch {

namespace {

constexpr int32_t kVersion = 1;
constexpr int32_t kMagnitudeBytes = kRecordSize * int32_t(sizeof(float));
// The least a reader takes: the magnitudes of bins 0 .. 16383.
constexpr int32_t kReadBytes = kFFTSize * int32_t(sizeof(float));

// A whole file parsed into a store; false when anything is missing, short or damaged.
bool loadFingerprintStore(const char* path, CSettingStore& store) {
    if (!fileExistsUtf8(path)) return false;
    const int64_t size = getFileSize(path);
    if (size <= 0 || size > std::numeric_limits<int32_t>::max()) return false;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(size)]);
    if (!bytes) return false;
    int64_t got = 0;
    if (readWholeFileCore(path, bytes.get(), size, &got) != 0 || got != size) return false;
    return store.parse(bytes.get(), int32_t(size));
}

}  // namespace

void CFXTonematch::fillFingerprintStore(CSettingStore& store, const FingerprintRecord& record) {
    store.addString(kEntryId, kFingerprintId);
    store.addInt(kEntryVersion, kVersion);
    store.addInt(kEntryFFTSize, kFFTSize);
    store.addData(kEntryMagnitudes, record.magnitudes, kMagnitudeBytes);
}

bool CFXTonematch::readFingerprint(FingerprintRecord& record, const CSettingStore& store) {
    const char* id = store.findString(kEntryId);
    if (!id || std::strcmp(id, kFingerprintId) != 0 || store.getInt(kEntryVersion) != kVersion) return false;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    store.findData(kEntryMagnitudes, &data, &length);
    // Shorter than bins 0 .. 16383 counts as missing; the last value comes
    // along when it is there, so that a stored record reads back whole.
    if (data && length >= kReadBytes && store.getInt(kEntryFFTSize) == kFFTSize) {
        const size_t count = size_t(std::min(length, kMagnitudeBytes)) / sizeof(float);
        std::memcpy(record.magnitudes, data, count * sizeof(float));
        // A level that is not a number reads as silence.
        for (size_t k = 0; k < count; ++k)
            if (!std::isfinite(record.magnitudes[k])) record.magnitudes[k] = kSilence;
        if (record.bandCount > 0) computeBandCurve(record, record.bandCount);
    }
    return true;
}

bool CFXTonematch::readFingerprintFile(FingerprintRecord& record, const char* path) {
    CSettingStore store;
    return loadFingerprintStore(path, store) && readFingerprint(record, store);
}

void CFXTonematch::writeFingerprintFile(const char* path) {
    CSettingStore store;
    lockRecords();
    fillFingerprintStore(store, m_current);
    unlockRecords();
    const uint8_t* blob = nullptr;
    int32_t size = 0;
    store.serialize(&blob, &size);
    if (blob && size > 0) writeWholeFileCore(path, blob, uint32_t(size));
}

void CFXTonematch::setFingerprintLabel(const char* label) {
    lockRecords();
    m_label.assign(label ? label : kNoFingerprint);
    if (CFXTonematchEditor* e = editor()) e->notify(nullptr, kNotifyUpdateFingerprintLabel);
    unlockRecords();
}

void CFXTonematch::loadTargetFingerprint(const char* path) {
    CSettingStore store;
    const bool loaded = loadFingerprintStore(path, store);
    lockRecords();
    if (!loaded || !readFingerprint(m_target, store)) {
        char title[kPathPartLength + 1] = {};
        if (!path || std::strcmp(getFileTitleInto(path, title), "Default") != 0) {
            unlockRecords();
            return;
        }
        ippsZero_32f(m_target.magnitudes, kRecordSize);
        ippsZero_32f(m_target.bandCurve, kRecordSize);
        ippsZero_32f(m_target.bandValues, kMaxBands);
        m_target.magnitudes[0] = kSilence;  // as a band-curve computation leaves it
    }
    m_label.assign(path);
    m_targetHasData.store(true, std::memory_order_relaxed);
    updateDeltaLocked();
    if (CFXTonematchEditor* e = editor()) e->setCurve(m_target.magnitudes, kSlotTarget);
    unlockRecords();
}

}  // namespace Tonematch
