// The ZIP archive operations of the file object.
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// The library's regular-expression engine trips a false uninitialised-use
// warning in some builds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <string>

#include <limits.h>
#include <stdlib.h>
#include <unzip.h>
#include <zlib.h>

#include "CORE/CoreFastFile.h"
#include "CORE/CoreHelpers.h"
#include "CORE/CorePath.h"

namespace {

// Record signatures as le32 yields them; in the archive the lowest byte comes first, so a local
// header starts 50 4B 03 04.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndRecord = 0x06054B50;
// Includes the closing zero byte, so names of up to 2047 bytes fit.
constexpr uint32_t kNameField = sizeof(ZipEntry::name);
constexpr uint32_t kBlock = 16384;
// Deflate cannot expand a byte to more than 1032 (plus a few bytes of a last block).
constexpr uint64_t kMaxInflateRatio = 1032;

// Built from single bytes, so the source needs no alignment and the machine's byte order does not
// matter.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; a top byte of 128 or more would otherwise overflow a
// signed int.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Formats an archive or entry name; empty when it does not fit.
std::string formatText(const char* format, va_list args) {
    // Twice the size of an entry name, because readEntry also formats regular expressions through
    // here.
    char text[kNameField + 2048];
    return formatTextInto(text, sizeof text, format, args) ? std::string(text) : std::string();
}

// An entry name that may be placed below a folder: relative, no drive, no ':'
// or '\', no '..' component.
bool isSafeRelativeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find_first_of(":\\") != std::string::npos) return false;
    size_t start = 0;
    // Walks the components between slashes and compares each as a whole: "a..b/c" passes, while
    // "docs/.." is refused at its second component. The <= lets the empty component after a
    // trailing slash go through harmlessly.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The real location of the deepest existing folder along path lies inside root.
bool staysInside(const std::string& root, const std::string& path) {
    // The last component is cut off before the first lookup, so only folders above the target are
    // resolved. For root "out/" and path "out/a/b.txt" the probes are "out/a", then "out".
    std::string probe = path;
    char resolved[PATH_MAX];
    for (;;) {
        size_t cut = probe.find_last_of('/');
        if (cut == std::string::npos) return false;
        probe.resize(cut);
        // root ends in '/', so its size less one is the root without the slash. A shorter probe
        // means that the root itself could not be resolved.
        if (probe.size() < root.size() - 1) return false;
        // realpath fails for a folder that does not exist, which sends the loop one level up; for
        // an existing one it follows symbolic links.
        if (::realpath(probe.empty() ? "/" : probe.c_str(), resolved)) break;
    }
    char base[PATH_MAX];
    if (!::realpath(root.c_str(), base)) return false;
    std::string inside = resolved, top = base;
    // The added slash keeps a sibling such as "/tmp/outside" from counting as inside "/tmp/out".
    return inside == top || inside.compare(0, top.size() + 1, top + "/") == 0;
}

}  // namespace

// minizip's I/O over the object itself.
struct ZipCallbacks {
    // The opaque pointer is the CFastFile, and returning it makes it the stream that the other
    // callbacks receive. The archive name is ignored.
    static voidpf ZCALLBACK open(voidpf opaque, const void*, int) { return opaque; }
    static uLong ZCALLBACK read(voidpf, voidpf stream, void* buffer, uLong size) {
        CFastFile* f = static_cast<CFastFile*>(stream);
        return f->read(buffer, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
    }
    static ZPOS64_T ZCALLBACK tell(voidpf, voidpf stream) { return static_cast<CFastFile*>(stream)->position; }
    static long ZCALLBACK seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        CFastFile* f = static_cast<CFastFile*>(stream);
        if (!f->isOpen()) return -1;
        // A memory block's end is a position of its own here: minizip measures
        // the archive by seeking there.
        if (f->memory && origin == ZLIB_FILEFUNC_SEEK_END && offset == 0) {
            // Set directly because seek(0, 2) on a memory block would stop at size - 1 and make
            // the archive look one byte short.
            f->position = f->size;
            return 0;
        }
        // Translates minizip's origins into those of CFastFile::seek.
        int32_t from = origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : origin == ZLIB_FILEFUNC_SEEK_END ? 2 : 0;
        return f->seek(static_cast<int64_t>(offset), from) < 0 ? -1 : 0;
    }
    // Leaves the object open when minizip finishes, since extracting the listed entries still
    // reads from it.
    static int ZCALLBACK close(voidpf, voidpf) { return 0; }
    static int ZCALLBACK error(voidpf, voidpf stream) { return static_cast<CFastFile*>(stream)->getError(); }
};

// Invalidates every ZipEntry pointer handed out before. close(), the openers and both listing
// functions come through here, so such pointers must not be kept across those calls.
void CFastFile::freeEntries() {
    for (ZipEntry* e = entries; e;) {
        ZipEntry* next = e->next;
        std::free(e);
        e = next;
    }
    entries = nullptr;
    lastEntry = nullptr;
}

// The list ends come in by reference, so the same code extends the object's own list or a local
// one. calloc leaves next null and the name empty. On null the list is unchanged.
ZipEntry* CFastFile::appendEntry(ZipEntry*& first, ZipEntry*& last) {
    ZipEntry* e = static_cast<ZipEntry*>(std::calloc(1, sizeof(ZipEntry)));
    if (!e) return nullptr;
    e->prev = last;
    if (last)
        last->next = e;
    else
        first = e;
    last = e;
    return e;
}

bool CFastFile::entryFits(uint32_t dataOffset, uint32_t packedSize, uint32_t entrySize, bool stored) const {
    // Added in 64 bits, because an offset and a size near 4 GB would wrap in 32.
    if (static_cast<uint64_t>(dataOffset) + packedSize > size) return false;
    if (stored) return packedSize == entrySize;
    if (entrySize == 0) return true;
    // Refuses a claimed size that deflate could not produce, before it is used for an allocation:
    // 10 packed bytes may yield at most 10 * 1032 + 16 = 10336.
    return packedSize > 0 && entrySize <= packedSize * kMaxInflateRatio + 16;
}

// Tries the sequential scan first and the central directory only if the scan fails. A scan that
// succeeds without finding a usable entry answers null and does not go on to the directory.
ZipEntry* CFastFile::openArchive(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string name = formatText(format, args);
    va_end(args);
    if (!open("%s", kShareRead | kRandomAccess, name.c_str())) return nullptr;
    if (scanArchive()) return entries;
    // The failed scan closed the file, so it is opened again at position 0.
    if (!open("%s", kShareRead | kRandomAccess, name.c_str())) return nullptr;
    listCentralDirectory();
    return entries;
}

// The block has to outlive the use of the entries: they hold only offsets, and extraction reads
// the data from it later. There is no retry through the central directory here.
ZipEntry* CFastFile::openArchiveMemory(void* block, uint64_t length) {
    openMemory(block, length);
    return scanArchive() ? entries : nullptr;
}

ZipEntry* CFastFile::openArchiveResource(HMODULE module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string name = formatText(format, args);
    va_end(args);
    uint32_t length = 0;
    void* bytes = loadResourceData(module, "%s", &length, name.c_str());
    if (!bytes) return nullptr;
    return openArchiveMemory(bytes, length);
}

// Follows the records one after another, using each header's lengths to find the next signature.
// Everything comes through read(), so an archive scrambled with the object's key can be scanned
// once the key is set.
bool CFastFile::scanArchive() {
    freeEntries();
    bool sawEnd = false;
    bool ok = false;
    if (isOpen() && size != 0 && size != UINT64_MAX) {
        for (;;) {
            uint8_t signature[4];
            if (read(signature, 4) < 4) break;
            uint32_t kind = le32(signature);
            if (kind == kLocalHeader) {
                // Holds the header without its four signature bytes, so each index is four below
                // the offset in the ZIP format. The arrays for the other records work the same
                // way.
                uint8_t h[26];
                if (read(h, 26) < 26) break;
                uint16_t version = le16(h), flags = le16(h + 2), method = le16(h + 4);
                uint32_t packed = le32(h + 14), unpacked = le32(h + 18);
                uint16_t nameLength = le16(h + 22), extraLength = le16(h + 24);
                // Bit 0 of the flags marks encryption; method 0 is stored and 8 deflated. An
                // unusable entry is still stepped over, so that the walk stays aligned with the
                // records.
                bool usable =
                    version <= 20 && (flags & 1) == 0 && (method == 0 || method == 8) && nameLength < kNameField;
                char name[kNameField];
                if (usable) {
                    if (read(name, nameLength) < nameLength) break;
                    name[nameLength] = 0;
                } else {
                    seek(nameLength, 1);
                }
                seek(extraLength, 1);
                // Taken after the name and extra field, whose lengths vary, so extraction can seek
                // straight to the data.
                uint64_t dataOffset = position;
                if (usable && dataOffset <= UINT32_MAX &&
                    entryFits(static_cast<uint32_t>(dataOffset), packed, unpacked, method == 0)) {
                    ZipEntry* e = appendEntry(entries, lastEntry);
                    if (!e) break;
                    e->packedSize = packed;
                    e->size = unpacked;
                    e->stored = method == 0;
                    e->dataOffset = static_cast<uint32_t>(dataOffset);
                    std::memcpy(e->name, name, nameLength + 1u);
                }
                seek(packed, 1);
            } else if (kind == kDataDescriptor) {
                // CRC, packed size and size, four bytes each, follow the signature.
                seek(12, 1);
            } else if (kind == kCentralHeader) {
                uint8_t h[42];
                if (read(h, 42) < 42) break;
                // Skips name, extra field and comment; the scan lists entries from local headers
                // only.
                seek(static_cast<int64_t>(le16(h + 24)) + le16(h + 26) + le16(h + 28), 1);
            } else if (kind == kEndRecord) {
                uint8_t h[18];
                uint32_t got = read(h, 18);
                if (got == 18) seek(le16(h + 16), 1);
                if (position >= size || got < 18) {
                    ok = got == 18;
                    sawEnd = sawEnd || ok;
                    break;
                }
                // In a memory block seek() stops at size - 1, so the test above can miss the end.
                // The walk then goes on, the next signature read comes up short, and this flag
                // still makes the scan succeed.
                sawEnd = true;
            } else {
                // An entry whose sizes stand only in its data descriptor also ends here: its
                // header gives 0 packed bytes, so the data are taken for a signature. With no end
                // record seen, the scan fails and openArchive turns to the directory.
                break;
            }
            if (position >= size) break;
        }
    }
    if (ok || sawEnd) return true;
    freeEntries();
    close();
    // Has to follow close(), which resets the error.
    error = kErrorArchive;
    return false;
}

bool CFastFile::listCentralDirectory() {
    freeEntries();
    // Collected in a local list and handed to the object only after minizip is done.
    ZipEntry* first = nullptr;
    ZipEntry* last = nullptr;
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = ZipCallbacks::open;
    functions.zread_file = ZipCallbacks::read;
    functions.zwrite_file = nullptr;
    functions.ztell64_file = ZipCallbacks::tell;
    functions.zseek64_file = ZipCallbacks::seek;
    functions.zclose_file = ZipCallbacks::close;
    functions.zerror_file = ZipCallbacks::error;
    functions.opaque = this;
    // The name is a mere placeholder, since the open callback ignores it.
    unzFile zip = isOpen() ? unzOpen2_64("archive", &functions) : nullptr;
    if (zip) {
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            char name[kNameField];
            // Here and below, continue moves on to the next directory entry, so one unusable entry
            // does not end the listing.
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
            if (info.size_filename >= kNameField || (info.flag & 1) != 0 ||
                (info.compression_method != 0 && info.compression_method != Z_DEFLATED))
                continue;
            // Leaves out empty entries, and with them folders, which scanArchive does list. The
            // upper limits make the casts to 32 bits lossless.
            if (info.compressed_size == 0 || info.uncompressed_size == 0 || info.compressed_size > UINT32_MAX ||
                info.uncompressed_size > UINT32_MAX)
                continue;
            name[info.size_filename] = 0;
            // The directory gives only the local header's place. Opening the entry makes minizip
            // read that header, after which it can tell where the data begin.
            if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
            ZPOS64_T dataOffset = unzGetCurrentFileZStreamPos64(zip);
            unzCloseCurrentFile(zip);
            bool stored = info.compression_method == 0;
            uint32_t packed = static_cast<uint32_t>(info.compressed_size);
            uint32_t unpacked = static_cast<uint32_t>(info.uncompressed_size);
            if (dataOffset > UINT32_MAX || !entryFits(static_cast<uint32_t>(dataOffset), packed, unpacked, stored))
                continue;
            ZipEntry* e = appendEntry(first, last);
            // Entries gathered so far are kept and published.
            if (!e) break;
            e->dataOffset = static_cast<uint32_t>(dataOffset);
            e->packedSize = packed;
            e->size = unpacked;
            e->stored = stored;
            std::memcpy(e->name, name, info.size_filename + 1);
        }
        unzClose(zip);
    }
    entries = first;
    lastEntry = last;
    // True even if nothing was listed; openArchive judges by the list itself.
    return true;
}

int64_t CFastFile::totalEntrySize() const {
    int64_t total = 0;
    if (!isOpen()) return 0;
    for (const ZipEntry* e = entries; e; e = e->next) total += e->size;
    return total;
}

bool CFastFile::hasEntry(const char* name) const {
    if (!name || !isOpen()) return false;
    if (name[0] == '/') ++name;
    for (const ZipEntry* e = entries; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return true;
    return false;
}

void CFastFile::listEntries(std::vector<std::string>& out, const char* prefix) const {
    if (!prefix) prefix = "";
    if (prefix[0] == '/') ++prefix;
    size_t n = std::strlen(prefix);
    for (const ZipEntry* e = entries; e; e = e->next)
        if (e->size != 0 && std::strncmp(e->name, prefix, n) == 0) out.emplace_back(e->name);
}

void* CFastFile::readEntry(const char* format, uint32_t* outSize, ...) {
    if (outSize) *outSize = 0;
    va_list args;
    va_start(args, outSize);
    std::string name = formatText(format, args);
    va_end(args);
    if (!isOpen() || !entries) return nullptr;
    const ZipEntry* chosen = nullptr;
    // A leading '#' selects the expression branch, so an entry whose own name starts with '#' can
    // be reached only through an expression. "#.*\.txt" matches "a/b.txt", and the first match in
    // list order wins.
    if (!name.empty() && name[0] == '#') {
        std::regex expression(name.substr(1), std::regex::ECMAScript);
        for (const ZipEntry* e = entries; e && !chosen; e = e->next)
            if (std::regex_match(e->name, expression)) chosen = e;
    } else {
        for (const ZipEntry* e = entries; e && !chosen; e = e->next)
            if (name == e->name) chosen = e;
    }
    return chosen ? extractEntry(chosen, outSize) : nullptr;
}

void* CFastFile::extractEntry(const ZipEntry* entry, uint32_t* outSize) {
    if (outSize) *outSize = 0;
    // Checked again against the open data, since the entry comes from the caller; this also bounds
    // the allocations below.
    if (!isOpen() || !entry || !entryFits(entry->dataOffset, entry->packedSize, entry->size, entry->stored))
        return nullptr;
    // At least one byte, so an empty stored entry gives a non-null buffer and is not mistaken for
    // a failure.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(entry->size ? entry->size : 1));
    if (!data) return nullptr;
    uint32_t obtained = 0;
    bool ok = false;
    if (entry->stored) {
        seek(entry->dataOffset, 0);
        obtained = entry->size ? read(data, entry->size) : 0;
        ok = obtained == entry->size;
    } else {
        uint8_t* packed = static_cast<uint8_t*>(std::malloc(entry->packedSize ? entry->packedSize : 1));
        if (packed) {
            seek(entry->dataOffset, 0);
            if (read(packed, entry->packedSize) == entry->packedSize) {
                z_stream z = {};
                // Negative window bits mean raw deflate data, without the zlib header and checksum
                // that ZIP entries lack; 15 is the largest window, 32 KB.
                if (inflateInit2(&z, -15) == Z_OK) {
                    z.next_in = packed;
                    z.avail_in = entry->packedSize;
                    z.next_out = data;
                    z.avail_out = entry->size;
                    // Input and output are both complete in memory, so one call must reach the end
                    // of the stream. Data longer than the stated size run out of output space and
                    // are refused.
                    int ret = inflate(&z, Z_FINISH);
                    obtained = static_cast<uint32_t>(z.total_out);
                    inflateEnd(&z);
                    ok = ret == Z_STREAM_END && obtained == entry->size;
                }
            }
            std::free(packed);
        }
    }
    // A partial result is freed, so the caller gets the whole entry or null.
    if (!ok) {
        std::free(data);
        return nullptr;
    }
    if (outSize) *outSize = obtained;
    return data;
}

int32_t CFastFile::extractEntryToFile(const ZipEntry* entry, const char* path,
                                      const std::function<void(float)>& progress) {
    if (!entry) return -1;
    if (!isOpen()) return -2;
    // A separate object with no key, so the file receives plain bytes; its destructor closes it on
    // every return below.
    CFastFile output;
    if (!path || !output.open("%s", kWrite, path)) return -3;
    uint8_t in[kBlock];
    uint8_t out[kBlock];
    uint64_t written = 0;
    auto report = [&]() {
        // An empty entry reports 1, which avoids dividing by zero. With 16384 of 65536 bytes
        // written the value is 0.25.
        if (progress) progress(entry->size ? static_cast<float>(static_cast<double>(written) / entry->size) : 1.0f);
    };
    seek(entry->dataOffset, 0);
    uint32_t left = entry->packedSize;
    if (entry->stored) {
        while (left > 0) {
            // Capped by left, so reading stops at the entry's last packed byte and does not run
            // into the next record.
            uint32_t got = read(in, left < kBlock ? left : kBlock);
            if (got == 0) break;
            left -= got;
            if (output.write(in, got) != got) return -1;
            written += got;
            report();
        }
        return left == 0 ? 0 : -3;
    }
    z_stream z = {};
    int ret = inflateInit2(&z, -15);
    if (ret != Z_OK) return ret;
    int32_t result = 0;
    bool ended = false;
    while (!ended && left > 0) {
        uint32_t got = read(in, left < kBlock ? left : kBlock);
        if (got == 0) break;
        left -= got;
        z.next_in = in;
        z.avail_in = got;
        // A full output block may mean that more is waiting, so inflate runs again on the same
        // input: 20000 bytes leave as 16384, then 3616.
        do {
            z.next_out = out;
            z.avail_out = kBlock;
            ret = inflate(&z, Z_NO_FLUSH);
            assert(ret != Z_STREAM_ERROR);
            // Z_BUF_ERROR is let through on purpose: it only says that no progress was possible,
            // as when the output had exactly filled the previous block, and the next input block
            // resumes the stream.
            if (ret == Z_NEED_DICT)
                result = -3;
            else if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR)
                result = ret;
            if (result != 0) break;
            uint32_t produced = kBlock - z.avail_out;
            if (produced) {
                if (output.write(out, produced) != produced) result = -1;
                written += produced;
                report();
            }
            if (result != 0) break;
        } while (z.avail_out == 0 && ret != Z_STREAM_END);
        if (result != 0) break;
        ended = ret == Z_STREAM_END;
    }
    // Reached by every path after a successful inflateInit2, because the loops leave by break and
    // not by return.
    inflateEnd(&z);
    if (result != 0) return result;
    // Input that runs out before the stream's end mark counts as ended early, even though the
    // bytes so far are in the file.
    return ended ? 0 : -3;
}

int32_t CFastFile::extractMatching(const char* folder, const char* expression, bool flatten) {
    // Compiled before anything is written, so a bad expression throws std::regex_error with the
    // folder untouched.
    std::regex matcher(expression ? expression : "", std::regex::ECMAScript);
    std::string root = folder ? folder : "";
    if (root.empty() || (root.back() != '/' && root.back() != '\\')) root += '/';
    for (char& c : root)
        if (c == '\\') c = '/';
    int32_t count = 0;
    for (const ZipEntry* e = entries; e; e = e->next) {
        std::string name = e->name;
        // Judged on the full name even with flatten, so "../a.txt" is skipped although its last
        // part alone would pass.
        if (!isSafeRelativeName(name)) continue;
        // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
        // name. With flatten, "a/b.txt" becomes "b.txt" and the folder "a/" becomes empty and is
        // skipped.
        std::string part = flatten ? name.substr(name.find_last_of('/') + 1) : name;
        std::string path = root + part;
        bool folderEntry = !part.empty() && part.back() == '/';
        if (part.empty()) continue;
        if (folderEntry) {
            // Folder entries are created without consulting the expression, and they do not add to
            // the count.
            if (!flatten && staysInside(root, path)) createFolderTree(path.c_str());
            continue;
        }
        if (!std::regex_match(part, matcher)) continue;
        createDirectoryPath(path.c_str());
        // Checked after createDirectoryPath, so it resolves the folders as they stand just before
        // the write.
        if (!staysInside(root, path)) continue;
        uint32_t length = 0;
        void* data = extractEntry(e, &length);
        if (!data) continue;
        CFastFile output;
        // The 1 passes ownership of data, which is freed there even if the write fails. With
        // flatten, entries sharing a last part go to the same path, and the later one replaces the
        // earlier.
        uint32_t stored = output.writeWholeFile("%s", data, length, 1, path.c_str());
        if (stored == length) ++count;
    }
    return count;
}
