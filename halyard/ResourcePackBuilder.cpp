/*
 * Collects named byte blocks in memory, each compressed or scrambled as it is added, and lays them
 * out as one pack. Files pass through addFile into addBytes, which appends a record and its data
 * at the same index of two parallel vectors. Offsets are settled only in write, which sends
 * header, directory and data through emit as raw bytes or C source text. Whatever write returns,
 * it leaves the builder empty, so another attempt needs the entries added again.
 */
#include "halyard/ResourcePackBuilder.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "CORE/CoreFile.h"
#include "CORE/CorePath.h"
#include "halyard/LittleEndian.h"
#include "win32/files_extra.h"

CResourcePackBuilder::~CResourcePackBuilder() { clear(); }

void CResourcePackBuilder::clear() {
    entries.clear();
    blocks.clear();
}

bool CResourcePackBuilder::addFile(const char* path, const char* entryName) {
    if (!path || !fileExists(path) || folderExists(path)) return false;
    std::string name = entryName ? entryName : getFileNameString(path);
    // Only a regular file opens, and a FIFO or device never waits.
    FILE* f = _fsopen(path, "rb", _SH_DENYNO);
    if (!f) return false;
    int32_t length = getStreamLength(f);
    // A negative length gives an empty buffer here and is then refused by addBytes, while a length
    // of 0 goes in as an empty stored entry.
    std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) return false;
    return addBytes(name.c_str(), bytes.data(), length);
}

// The bytes' zlib stream in `block` when it is shorter than they are; false otherwise.
static bool packShorter(const uint8_t* bytes, int32_t count, std::vector<uint8_t>& block) {
    block.resize(static_cast<size_t>(count) + 200);
    // compress2 takes the buffer's capacity from packed and puts the stream length back. A stream
    // that does not fit makes it fail, which counts as not shorter.
    uLongf packed = static_cast<uLongf>(block.size());
    if (count <= 0 || compress2(block.data(), &packed, bytes, static_cast<uLong>(count), 9) != Z_OK ||
        packed >= static_cast<uLongf>(count))
        return false;
    block.resize(packed);
    return true;
}

// Runs the whole compression and drops the stream, so asking costs as much as packing.
bool CResourcePackBuilder::storesAsIs(const uint8_t* bytes, int32_t count) {
    std::vector<uint8_t> block;
    return !packShorter(bytes, count, block);
}

bool CResourcePackBuilder::addBytes(const char* entryName, const uint8_t* bytes, int32_t count) {
    if (!entryName || count < 0 || (!bytes && count)) return false;
    size_t nameLength = std::strlen(entryName);
    // The limit of 255 keeps the last byte of the name field zero from e{}, so the copied name
    // stays terminated.
    if (nameLength == 0 || nameLength > 255) return false;
    ResourcePackEntry e{};
    std::memcpy(e.name, entryName, nameLength);
    e.size = count;
    std::vector<uint8_t> block;
    if (packShorter(bytes, count, block)) {
        e.packedSize = static_cast<int32_t>(block.size());
    } else {
        block.assign(bytes, bytes + count);
        scrambleStoredBytes(block.data(), block.size());
        e.packedSize = -1;
    }
    entries.push_back(e);
    blocks.push_back(std::move(block));
    return true;
}

void CResourcePackBuilder::writeCSourceBytes(const uint8_t* bytes, int32_t count, FILE* file) {
    if (bytes && count > 0 && file) emit(bytes, static_cast<size_t>(count), file, true);
}

bool CResourcePackBuilder::emit(const uint8_t* bytes, size_t count, FILE* file, bool asCSource) {
    if (!asCSource) {
        total += static_cast<int32_t>(count);
        return std::fwrite(bytes, 1, count, file) == count;
    }
    for (size_t i = 0; i < count; ++i) {
        // A total of 0 marks the first byte, which needs the array's opening line ahead of it.
        // Both counters outlive the call, so rows of 15 run on across pieces: the 20-byte header
        // leaves 5 values on the second row and the next piece continues there.
        if (total == 0 && std::fputs("unsigned char kResource[] = {\n", file) < 0) return false;
        if (std::fprintf(file, "%#0x,", bytes[i]) < 0) return false;
        ++total;
        if (++lineCount == 15) {
            lineCount = 0;
            if (std::fputc('\n', file) == EOF) return false;
        }
    }
    return true;
}

bool CResourcePackBuilder::write(const char* path, bool asCSource) {
    lineCount = 0;
    total = 0;
    if (!path) {
        clear();
        return false;
    }
    const size_t count = entries.size();
    const size_t rawLength = count * kResourcePackEntrySize;
    std::vector<uint8_t> records(rawLength);
    int32_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        ResourcePackEntry& e = entries[i];
        e.offset = offset;
        // Data blocks lie back to back in entry order: a stream of 100 bytes followed by a stored
        // entry of 50 gives offsets 0 and 100, and the next entry starts at 150.
        offset += e.packedSize > 0 ? e.packedSize : e.size;
        uint8_t* r = records.data() + i * kResourcePackEntrySize;
        std::memcpy(r, e.name, sizeof e.name);
        Halyard::writeLEInt32(r + 256, e.size);
        Halyard::writeLEInt32(r + 260, e.packedSize);
        Halyard::writeLEInt32(r + 264, e.offset);
    }
    std::vector<uint8_t> stream(compressBound(static_cast<uLong>(rawLength)) + 20);
    uLongf packed = static_cast<uLongf>(stream.size());
    if (compress2(stream.data(), &packed, records.data(), static_cast<uLong>(rawLength), 9) != Z_OK) {
        // The reader cannot open a pack whose directory is not compressed.
        clear();
        return false;
    }
    uint8_t header[kResourcePackHeaderSize] = {};
    std::memcpy(header, kResourcePackMagic, sizeof kResourcePackMagic);
    Halyard::writeLEInt32(header + 12, static_cast<int32_t>(kResourcePackHeaderSize));
    Halyard::writeLEInt32(header + 16, kResourcePackHeaderValue);
    uint8_t blockHeader[kResourcePackBlockHeaderSize] = {};
    Halyard::writeLEInt32(blockHeader + 0, 0);
    // The length covers this block header too: with packed at 120 it is 140, so the data area
    // begins at byte 160 of the pack.
    Halyard::writeLEInt32(blockHeader + 4, static_cast<int32_t>(kResourcePackBlockHeaderSize + packed));
    Halyard::writeLEInt32(blockHeader + 8, static_cast<int32_t>(rawLength));
    Halyard::writeLEInt32(blockHeader + 12, static_cast<int32_t>(packed));
    Halyard::writeLEInt32(blockHeader + 16, static_cast<int32_t>(count));

    bool made = false;
    // Packs need binary mode, since text mode on Windows would write each byte of value 10 as two.
    FILE* f = qor_platform::openOutputFile(path, asCSource ? "w" : "wb", &made);
    if (!f) {
        clear();
        return false;
    }
    bool ok = emit(header, sizeof header, f, asCSource) && emit(blockHeader, sizeof blockHeader, f, asCSource) &&
              emit(stream.data(), packed, f, asCSource);
    for (size_t i = 0; ok && i < count; ++i)
        ok = blocks[i].empty() || emit(blocks[i].data(), blocks[i].size(), f, asCSource);
    if (ok && asCSource) ok = std::fprintf(f, "};\nunsigned int kResource_size = %i;\n", total) > 0;
    // fclose stands first so that the file is closed even after a failed write; its result counts
    // because buffered bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) qor_platform::discardOutputFile(path, made);
    clear();
    return ok;
}
