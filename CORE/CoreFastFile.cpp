/*
 * Reads and writes bytes through a single 64-bit position, backed by a caller's memory block or by
 * a Win32 file handle; read, write, seek and getSize look at the memory pointer first. Functions
 * that take a printf-style name format it before calling close(), and openFormatted then fills in
 * handle and size. Data passes through applyKey at its absolute position before that position
 * advances, so seeking needs no extra key state. readWholeFile and writeWholeFile run the whole
 * cycle and leave the object closed. A file that fails to open leaves size at UINT64_MAX, which
 * the archive scan tests for.
 */
#include "CORE/CoreFastFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CORE/CoreFile.h"
#include "CORE/CoreTextConversion.h"

namespace {

// Formats into name; false when the result is longer than the object allows.
bool formatName(char (&name)[CFastFile::kMaxNameLength + 1], const char* format, va_list args) {
    if (!format) return false;
    // vsnprintf answers the length the full text needs, not what it stored, so truncation shows:
    // 259 bytes fit with their zero byte, 260 are refused.
    int n = std::vsnprintf(name, sizeof name, format, args);
    return n >= 0 && n <= CFastFile::kMaxNameLength;
}

}  // namespace

void CFastFile::init() {
    // Works in the constructor too, because the entry pointers have null initializers; handle,
    // memory, position and size get their first values below.
    freeEntries();
    handle = INVALID_HANDLE_VALUE;
    memory = nullptr;
    position = 0;
    size = 0;
    keyOn = false;
    error = kErrorNone;
}

void CFastFile::close() {
    freeEntries();
    memory = nullptr;
    size = 0;
    position = 0;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    // Clears the error as well, so a caller that reports a failure has to set error after close().
    error = kErrorNone;
}

bool CFastFile::open(const char* format, int32_t mode, ...) {
    char name[kMaxNameLength + 1];
    va_list args;
    va_start(args, mode);
    // Formatted before close(), since an argument may point into an entry's name, which close()
    // frees.
    bool fits = formatName(name, format, args);
    va_end(args);
    close();
    if (!fits) {
        size = UINT64_MAX;
        error = kErrorOpen;
        return false;
    }
    return openFormatted(name, mode);
}

// Expects an object that is already closed: it overwrites handle without closing it. A folder name
// skips the opening and reaches the failure branch with the handle still invalid.
bool CFastFile::openFormatted(const char* name, int32_t mode) {
    position = 0;
    WCHAR wide[kMaxNameLength + 1];
    utf8ToWide(name, wide);
    if (!folderExists(name)) {
        bool write = (mode & kWrite) != 0;
        DWORD access = write ? GENERIC_WRITE : GENERIC_READ;
        DWORD share = (mode & kShareRead) ? FILE_SHARE_READ : 0;
        // kWrite alone truncates, kWrite | kKeepContent (10) opens with the content intact, and
        // reading needs an existing file. Position starts at 0 in each case, so appending takes a
        // seek first.
        DWORD creation = write ? ((mode & kKeepContent) ? OPEN_ALWAYS : TRUNCATE_EXISTING) : OPEN_EXISTING;
        DWORD flags =
            FILE_ATTRIBUTE_NORMAL | ((mode & kRandomAccess) ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN);
        handle = CreateFileW(wide, access, share, nullptr, creation, flags, nullptr);
        // TRUNCATE_EXISTING fails for a file that does not exist yet; the second attempt creates
        // it.
        if (handle == INVALID_HANDLE_VALUE && creation == TRUNCATE_EXISTING)
            handle = CreateFileW(wide, access, share, nullptr, OPEN_ALWAYS, flags, nullptr);
    }
    // What is read is stored data: a regular file, never a device or a pipe.
    if (handle != INVALID_HANDLE_VALUE && !(mode & kWrite) && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        size = UINT64_MAX;
        error = kErrorOpen;
        return false;
    }
    LARGE_INTEGER length;
    if (GetFileSizeEx(handle, &length)) {
        // A snapshot from opening time: write() does not update it, which is why getSize() asks
        // the handle again.
        size = static_cast<uint64_t>(length.QuadPart);
    } else {
        DWORD high = 0;
        DWORD low = GetFileSize(handle, &high);
        size = (static_cast<uint64_t>(high) << 32) | low;
    }
    return true;
}

// A null block still answers true, but with size 0 and isOpen() false.
bool CFastFile::openMemory(void* block, uint64_t length) {
    close();
    memory = static_cast<uint8_t*>(block);
    size = block ? length : 0;
    return true;
}

// Leaves memory unset; openArchiveResource hands the returned bytes to openArchiveMemory itself.
void* CFastFile::loadResourceData(HMODULE module, const char* format, uint32_t* length, ...) {
    char name[kMaxNameLength + 1];
    va_list args;
    va_start(args, length);
    bool fits = formatName(name, format, args);
    va_end(args);
    close();
    if (length) *length = 0;
    if (!fits) return nullptr;
    WCHAR wide[kMaxNameLength + 1];
    utf8ToWide(name, wide);
    HRSRC resource = FindResourceW(module, wide, RT_RCDATA);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes && length) *length = SizeofResource(module, resource);
    return bytes;
}

// Answers fewer bytes than asked at the end of the data, and 0 when nothing is open or the read
// delivers nothing.
uint32_t CFastFile::read(void* buffer, uint32_t count) {
    if (!buffer || count == 0) return 0;
    uint32_t delivered = 0;
    if (memory) {
        // Compared in 64 bits before narrowing: size 100, position 90 and count 20 deliver 10. A
        // position at or past the end gives 0 instead of wrapping round.
        uint64_t left = position < size ? size - position : 0;
        delivered = static_cast<uint32_t>(left < count ? left : count);
        std::memcpy(buffer, memory + position, delivered);
    } else if (handle != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        ReadFile(handle, buffer, count, &done, nullptr);
        delivered = done;
    }
    // Must run before position advances, because the key index comes from where the first byte
    // lay.
    applyKey(buffer, delivered, position);
    position += delivered;
    return delivered;
}

uint32_t CFastFile::write(const void* buffer, uint32_t count) {
    if (!buffer || count == 0) return 0;
    uint32_t stored = 0;
    if (memory) {
        uint64_t left = position < size ? size - position : 0;
        stored = static_cast<uint32_t>(left < count ? left : count);
        std::memcpy(memory + position, buffer, stored);
        // Scrambles inside the block after the copy, so the source buffer is left alone.
        applyKey(memory + position, stored, position);
    } else if (handle != INVALID_HANDLE_VALUE) {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        if (!keyOn) {
            DWORD done = 0;
            WriteFile(handle, bytes, count, &done, nullptr);
            stored = done;
        } else {
            // Scrambles a copy, so that the caller's bytes stay as they are.
            uint8_t chunk[4096];
            while (stored < count) {
                uint32_t n = count - stored < sizeof chunk ? count - stored : static_cast<uint32_t>(sizeof chunk);
                std::memcpy(chunk, bytes + stored, n);
                // position moves only after the loop, so stored is added to find this chunk's
                // place: 5000 bytes go out as 4096 at position and 904 at position + 4096.
                applyKey(chunk, n, position + stored);
                DWORD done = 0;
                WriteFile(handle, chunk, n, &done, nullptr);
                stored += done;
                if (done < n) break;
            }
        }
    }
    position += stored;
    return stored;
}

int64_t CFastFile::seek(int64_t offset, int32_t origin) {
    if (memory) {
        int64_t base = origin == 1 ? static_cast<int64_t>(position) : 0;
        int64_t target = origin == 2 ? static_cast<int64_t>(size) - offset : base + offset;
        // A memory seek is clamped, not refused: with size 100, seek(150, 0) lands on 99, seek(0,
        // 2) also on 99, and seek(-20, 1) from position 10 on 0.
        if (target < 0 || static_cast<uint64_t>(target) >= size)
            target = offset < 0 || size == 0 ? 0 : static_cast<int64_t>(size - 1);
        position = static_cast<uint64_t>(target);
        return target;
    }
    if (handle == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER distance, moved;
    distance.QuadPart = offset;
    DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(handle, distance, &moved, method)) return -1;
    // Unlike in a memory block, a file position may lie beyond the end; the archive scan counts on
    // that to notice a record that runs past it.
    position = static_cast<uint64_t>(moved.QuadPart);
    return moved.QuadPart;
}

int64_t CFastFile::getSize() {
    if (memory) return static_cast<int64_t>(size);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER length;
    if (GetFileSizeEx(handle, &length)) return length.QuadPart;
    DWORD high = 0;
    DWORD low = GetFileSize(handle, &high);
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

char* CFastFile::readWholeFile(const char* format, int64_t* outSize, ...) {
    char name[kMaxNameLength + 1];
    va_list args;
    va_start(args, outSize);
    bool fits = formatName(name, format, args);
    va_end(args);
    if (outSize) *outSize = 0;
    close();
    if (!fits || !openFormatted(name, kShareRead)) {
        if (!fits) {
            size = UINT64_MAX;
            error = kErrorOpen;
        }
        return nullptr;
    }
    uint64_t length = size;
    // Set before the allocation, so a file that opened but was too large or found no memory gives
    // null with its length.
    if (outSize) *outSize = static_cast<int64_t>(length);
    // The limit keeps each count within read()'s 32 bits and leaves room for the closing zero
    // byte.
    char* data = length < UINT32_MAX ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
    if (data) {
        // read() removes the scramble as it delivers.
        uint64_t got = 0;
        while (got < length) {
            uint32_t n = read(data + got, static_cast<uint32_t>(length - got));
            if (n == 0) break;
            got += n;
        }
        data[got] = 0;
        // Replaces the measured length with the bytes delivered, in case the reads ended early.
        if (outSize) *outSize = static_cast<int64_t>(got);
    }
    close();
    return data;
}

uint32_t CFastFile::writeWholeFile(const char* format, void* data, uint32_t count, int freeAfter, ...) {
    char name[kMaxNameLength + 1];
    va_list args;
    va_start(args, freeAfter);
    bool fits = formatName(name, format, args);
    va_end(args);
    uint32_t written = 0;
    close();
    if (fits && openFormatted(name, kWrite)) {
        written = write(data, count);
        close();
    } else if (!fits) {
        size = UINT64_MAX;
        error = kErrorOpen;
    }
    // Reached on failure too, so with freeAfter set the caller must not touch data again, and it
    // must come from malloc.
    if (freeAfter) std::free(data);
    return written;
}

void CFastFile::setKey(uint32_t seed) { setKey(static_cast<uint64_t>(seed)); }

void CFastFile::setKey(uint64_t seed) {
    // Takes effect with the next read or write, without reopening. Seed 0 leaves the old key bytes
    // in place but unused.
    keyOn = seed != 0;
    if (!keyOn) return;
    // splitmix64 steps from the seed, eight key bytes per step.
    uint64_t state = seed;
    for (int i = 0; i < 128; i += 8) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Lowest byte first by shifting, so a seed gives the same key whatever the machine's byte
        // order. Sixteen steps of eight bytes fill all 128.
        for (int b = 0; b < 8; ++b) key[i + b] = static_cast<uint8_t>(z >> (8 * b));
    }
}

void CFastFile::applyKey(void* buffer, uint32_t count, uint64_t at) const {
    if (!keyOn || !buffer || count == 0) return;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // XOR undoes itself, so one routine serves both directions. The mask wraps the index: four
    // bytes at 126 use key[126], key[127], key[0] and key[1].
    for (uint32_t i = 0; i < count; ++i) bytes[i] ^= key[(at + i) & 127];
}

void safeFree(void* pointer) {
    if (pointer) std::free(pointer);
}
