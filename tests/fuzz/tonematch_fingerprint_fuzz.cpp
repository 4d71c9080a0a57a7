// A fingerprint blob read into a record: a refused one leaves the record as
// it was; an accepted one leaves only finite levels and band curves.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/tonematch/CFXTonematch.h"
#include "fuzz_support.h"

using Tonematch::FingerprintRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto record = std::make_unique<FingerprintRecord>();
    static auto before = std::make_unique<FingerprintRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->bandCount = 8;
    std::memcpy(before.get(), record.get(), sizeof *record);
    CSettingStore store;
    store.parse(data, int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    if (!Tonematch::CFXTonematch::readFingerprint(*record, store)) {
        if (std::memcmp(record.get(), before.get(), sizeof *record) != 0) fuzz_support::failed(__LINE__);
        return 0;
    }
    for (int k = 0; k < Tonematch::kRecordSize; ++k)
        if (!std::isfinite(record->magnitudes[k]) || !std::isfinite(record->bandCurve[k]))
            fuzz_support::failed(__LINE__);
    return 0;
}
