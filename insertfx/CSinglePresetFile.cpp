/*
 * Writes and reads preset files made of a fixed header followed by the effect's chunk. Writing
 * builds a fresh header and replaces header_ only once the whole file is on disk. Both ways of
 * reading wrap their input in a PresetSource and meet in readFrom, which checks the header, the
 * owner and the length before the effect sees any data. The return value tells whether the input
 * could be opened, while readStatus_ tells what became of it.
 */
#include "insertfx/CSinglePresetFile.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include <windows.h>
#include "win32/files_extra.h"

#include "CORE/CorePath.h"
#include "CORE/CoreTrace.h"
#include "halyard/CInsertFX.h"
#include "halyard/PluginEditor.h"

namespace Velum {

namespace {

// Clears the whole field first, so a short text is followed by zeros. A text that fills the field
// gets no terminator: 70 characters put into the 64-byte field leave the first 64.
void copyField(char* field, int size, const char* text) {
    std::memset(field, 0, size);
    if (!text) return;
    size_t length = strnlen(text, size);
    std::memcpy(field, text, length);
}

// Builds the number byte by byte, so the result does not depend on the machine's byte order: 2C 01
// 00 00 gives 0x12C, which is 300.
uint32_t readLength(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void storeLength(uint8_t* b, uint32_t n) {
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(n >> (8 * i));
}

// Bytes left after the stream's position; -1 when unknown.
long bytesLeft(FILE* file) {
    // The position is put back after measuring, because the caller goes on to read the chunk from
    // there.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

// A name read from a file as one trace line shows it: bytes outside printable
// ASCII as '?'.
std::string printable(const char* name) {
    std::string text(name);
    // Bytes from 0x80 up fail one of the two tests whether char is signed or not.
    for (char& c : text)
        if (c < 0x20 || c > 0x7E) c = '?';
    return text;
}

// The separator bytes after both names are zero by definition; keeping them
// zero lets a full-length name end inside the image.
void endNames(PresetFileHeader& header) {
    header.zero = 0;
    std::memset(header.reserved, 0, sizeof header.reserved);
}

}  // namespace

CSinglePresetFile::CSinglePresetFile() {
    std::memset(&header_, 0, sizeof header_);
    setPresetName("Default Preset");
}

void CSinglePresetFile::setPresetName(const char* text) {
    copyField(header_.presetName, PresetFileHeader::kPresetNameLength, text);
}

const char* CSinglePresetFile::getPresetName() { return header_.presetName; }

int32_t CSinglePresetFile::write(CInsertFX* effect, const char* path) {
    if (!effect || !path) return 0;
    const void* data = nullptr;
    uint32_t size = 0;
    effect->getChunk(&data, &size);
    return writeChunk(effect->getEffectName(), data, size, path);
}

int32_t CSinglePresetFile::writeChunk(const char* effectName, const void* data, uint32_t size, const char* path) {
    // An empty chunk is refused before the file is opened, so an existing preset at the path is
    // not truncated.
    if (!effectName || !data || size == 0 || !path) return 0;

    PresetFileHeader header;
    std::memset(&header, 0, sizeof header);
    copyField(header.effectName, PresetFileHeader::kEffectNameLength, effectName);
    // The stored name comes from the file title of the path, not from the name held in header_.
    copyField(header.presetName, PresetFileHeader::kPresetNameLength, getFileTitle(path));
    storeLength(header.chunkLength, size);

    // Only a partial regular file is removed after a failed write; a device or
    // other special file the path names is never deleted.
    struct stat before;
    // This has to be asked before opening, since "wb" creates a missing file. A path that does not
    // exist yet counts as ordinary, so a failed new file is removed.
    const bool special = ::stat(path, &before) == 0 && !S_ISREG(before.st_mode);
    FILE* file = _fsopen(path, "wb", _SH_DENYNO);
    if (!file) return 0;
    bool ok = std::fwrite(&header, 1, sizeof header, file) == sizeof header;
    ok = ok && std::fwrite(data, 1, size, file) == size;
    // fclose stands first so that it runs even after a failed write. It also flushes buffered
    // data, so its failure means the file is incomplete.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        if (!special) DeleteFileA(path);
        return 0;
    }
    header_ = header;
    return 1;
}

// Where a file's bytes come from: the open file, or its bytes already read.
class PresetSource {
public:
    virtual ~PresetSource() = default;
    // Whether all count bytes were taken.
    virtual bool take(void* to, size_t count) = 0;
    // Bytes left after the position; -1 when unknown.
    virtual long left() = 0;
};

namespace {

// Owns the stream and closes it when destroyed, which covers every way out of readFrom.
class FileSource : public PresetSource {
public:
    explicit FileSource(FILE* file) : file_(file) {}
    ~FileSource() override { std::fclose(file_); }
    bool take(void* to, size_t count) override { return std::fread(to, 1, count, file_) == count; }
    long left() override { return bytesLeft(file_); }

private:
    FILE* file_;
};

// Borrows the caller's bytes, which must stay valid until readFrom returns.
class MemorySource : public PresetSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    bool take(void* to, size_t count) override {
        // at_ never passes size_, so the subtraction cannot wrap, whereas at_ + count could. With
        // 250 bytes and at_ at 200, a request for 51 is refused and nothing is copied.
        if (count > size_ - at_) return false;
        std::memcpy(to, data_ + at_, count);
        at_ += count;
        return true;
    }
    long left() override { return long(size_ - at_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

int32_t CSinglePresetFile::read(CInsertFX* effect, const char* path) {
    readStatus_ = kReadCannotOpen;
    if (!effect || !path) return 0;
    FILE* file = _fsopen(path, "rb", _SH_DENYNO);
    if (!file) {
        Core::trace("preset not loaded", "%s cannot be opened", path);
        return 0;
    }
    FileSource source(file);
    return readFrom(effect, path, source);
}

int32_t CSinglePresetFile::readImage(CInsertFX* effect, const char* path, const void* data, size_t size) {
    readStatus_ = kReadCannotOpen;
    if (!effect || !path) return 0;
    if (!data) {
        Core::trace("preset not loaded", "%s cannot be opened", path);
        return 0;
    }
    MemorySource source(data, size);
    return readFrom(effect, path, source);
}

int32_t CSinglePresetFile::readFrom(CInsertFX* effect, const char* path, PresetSource& source) {
    // Gives 1 because the input did open; the status set below carries the failure.
    const auto damaged = [&](const char* why) {
        Core::trace("preset not loaded", "%s: %s", path, why);
        return 1;
    };

    PresetFileHeader header;
    // Set in advance, so each early exit below reports damage unless it sets another status
    // itself.
    readStatus_ = kReadDamaged;
    if (!source.take(&header, sizeof header)) return damaged("short header");
    // Must come before the owner check and the trace, which take effectName as a terminated
    // string; a 64-byte name ends only at the zero byte after it.
    endNames(header);
    if (!effect->isOwnPreset(header.effectName)) {
        header_ = header;
        readStatus_ = kReadForeign;
        Core::trace("preset not loaded", "%s is for %s", path, printable(header.effectName).c_str());
        return 1;
    }
    uint32_t size = readLength(header.chunkLength);
    long left = source.left();
    // An unknown rest of -1 has to be caught before the cast, where it would become a huge number
    // and let any length through. Checking against the rest also avoids allocating for a length
    // the file cannot fill.
    if (size > kMaxChunkLength || left < 0 || uint64_t(size) > uint64_t(left)) return damaged("bad chunk length");
    // A zero length still gets one byte, so the effect receives a real pointer together with size
    // 0.
    uint8_t* chunk = new (std::nothrow) uint8_t[size ? size : 1];
    if (!chunk) return damaged("no memory for its chunk");
    if (source.take(chunk, size)) {
        effect->beginPresetLoad();
        // The length limit of 64 MiB keeps this cast from going negative. The closing call below
        // runs whether or not the effect accepts the chunk.
        const bool taken = effect->setChunk(chunk, int32_t(size));
        effect->endPresetLoad();
        if (taken) {
            header_ = header;
            readStatus_ = kReadLoaded;
        } else {
            readStatus_ = kReadRefused;
            Core::trace("preset not loaded", "%s: the effect refused its %u bytes", path, unsigned(size));
        }
    } else {
        // The status is still kReadDamaged from above, and the effect has not been called.
        Core::trace("preset not loaded", "%s: chunk cut short", path);
    }
    delete[] chunk;
    return 1;
}

}  // namespace Velum
