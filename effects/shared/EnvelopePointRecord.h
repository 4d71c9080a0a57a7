// An envelope point as the effects' chunks store it: a 32-byte record with the
// time at byte 8, the value at 16, the curve at 20 and the flags at 24, all
// little-endian. The other bytes are the caller's to fill.
#pragma once
#include <cstdint>

#include "dsp/EnvelopePoint.h"
#include "halyard/LittleEndian.h"

constexpr int32_t kEnvelopePointRecordBytes = 32;

inline void writeEnvelopePointRecord(uint8_t* record, const EnvelopePoint& point) {
    Halyard::writeLEDouble(record + 8, point.timeMs);
    Halyard::writeLEFloat(record + 16, point.value);
    Halyard::writeLEFloat(record + 20, point.curve);
    Halyard::writeLEInt32(record + 24, point.flags);
}

inline EnvelopePoint readEnvelopePointRecord(const uint8_t* record) {
    return EnvelopePoint(Halyard::readLEDouble(record + 8), Halyard::readLEFloat(record + 16),
                         Halyard::readLEFloat(record + 20), Halyard::readLEInt32(record + 24));
}
