// The file data stream over a memory block: the first bytes drive seeks and
// reads over the rest. Every seek lands inside the block (0 when it is empty),
// every read delivers the block's own bytes from there, and the end test
// agrees with the position.
#include <cstdint>
#include <cstring>
#include <vector>

#include "CORE/CoreFileDataStream.h"
#include "fuzz_support.h"

using fuzz_support::failed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t nothing = 0;
    const size_t script = size < 16 ? size : 16;
    const uint8_t* block = size ? data + script : &nothing;
    const int64_t length = int64_t(size - script);
    Core::CFileDataStream stream;
    if (!stream.openMemory(block, uint64_t(length))) failed(__LINE__);
    if (stream.getSize() != length) failed(__LINE__);
    int64_t position = 0;
    std::vector<uint8_t> buffer(size_t(length) + 8);
    for (size_t i = 0; i + 1 < script; i += 2) {
        const int64_t offset = int64_t(int8_t(data[i])) * (int64_t(data[i + 1] >> 4) + 1);
        position = stream.seek(offset, data[i + 1] & 3);
        if (position < 0 || (length > 0 && position >= length) || (length == 0 && position != 0)) failed(__LINE__);
        const int32_t want = int32_t(data[i + 1] & 12);
        const int32_t got = stream.read(buffer.data(), want);
        const int64_t left = length - position;
        if (got != int32_t(want < left ? want : left)) failed(__LINE__);
        if (got > 0 && std::memcmp(buffer.data(), block + position, size_t(got)) != 0) failed(__LINE__);
        if (stream.isAtEnd() != (position + got >= length)) failed(__LINE__);
    }
    return 0;
}
