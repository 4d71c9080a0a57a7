// The stored record of an envelope point: its bytes, little-endian at fixed
// places, and the bytes around them left to the caller.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "effects/shared/EnvelopePointRecord.h"

namespace {

TEST(EnvelopePointRecord, WritesTheFieldsLittleEndianAndNothingElse) {
    std::array<uint8_t, kEnvelopePointRecordBytes> record;
    record.fill(0xAB);
    writeEnvelopePointRecord(record.data(), EnvelopePoint(1.5, 0.25f, -2.0f, 0x01020304));

    // 1.5 = 0x3FF8000000000000, 0.25f = 0x3E800000, -2.0f = 0xC0000000.
    const std::array<uint8_t, kEnvelopePointRecordBytes> expected = {
        0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,  // index and pad: the caller's
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // time
        0x00, 0x00, 0x80, 0x3E,                          // value
        0x00, 0x00, 0x00, 0xC0,                          // curve
        0x04, 0x03, 0x02, 0x01,                          // flags
        0xAB, 0xAB, 0xAB, 0xAB,                          // pad: the caller's
    };
    EXPECT_EQ(record, expected);
}

TEST(EnvelopePointRecord, ReadsBackWhatWasWritten) {
    std::array<uint8_t, kEnvelopePointRecordBytes> record{};
    const EnvelopePoint written(1234.5678, -0.75f, 3.25f, -7);
    writeEnvelopePointRecord(record.data(), written);
    const EnvelopePoint read = readEnvelopePointRecord(record.data());
    EXPECT_EQ(read.timeMs, written.timeMs);
    EXPECT_EQ(read.value, written.value);
    EXPECT_EQ(read.curve, written.curve);
    EXPECT_EQ(read.flags, written.flags);
    EXPECT_EQ(read.index, 0);
}

}  // namespace
