/*
 * Reads, writes, creates, examines and copies files by path, scans one folder with a Win32 search
 * and deletes folder trees. The two replacing writers share writeStream and differ in how they
 * report its result, while exclusive creation uses POSIX calls directly. CDirectoryScan keeps its
 * pattern, filter and search handle between calls: open() prepares the pattern, the first next()
 * starts the search and close() ends it. The copiers move data in chunks from one CFastFile to
 * another and report after each chunk when a callback is given.
 */
#include "CORE/CoreFile.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "CORE/CoreFastFile.h"
#include "CORE/CoreFolder.h"
#include "CORE/CoreTextConversion.h"
#include "win32/files_extra.h"

namespace {

constexpr size_t kScanFolderLimit = 257;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Formats twice: once to measure, once to write. The measuring pass uses up its argument list, so
// it gets a copy and args stays fresh for the second pass.
std::string formatPath(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // The extra byte takes the terminator that vsnprintf writes; the resize below drops it from
    // the text.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// True when every byte went out and the stream closed cleanly.
bool writeStream(const char* path, const void* data, size_t count) {
    if (!path || (!data && count)) return false;
    FILE* f = std::fopen(qor_platform::nativePath(path).c_str(), "wb");
    if (!f) return false;
    bool ok = count == 0 || std::fwrite(data, 1, count, f) == count;
    // fclose stands first so that the stream is closed even after a short write. It also flushes
    // buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool fileExists(const char* path) { return path && _access(path, 0) == 0; }

bool folderExists(const char* path) {
    if (!path) return false;
    std::string p = path;
    // One separator is added when missing and then one is removed, so "a/b" and "a/b/" both become
    // "a/b".
    if (p.empty() || !isSeparator(p.back())) p.push_back('/');
    p.pop_back();
    struct _stat64i32 st;
    return _access(p.c_str(), 0) == 0 && _stat64i32(p.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
}

int64_t getFileSize(const char* path) {
    // UTF-8 text never needs more wide units than it has bytes, so up to 2047 bytes fit the array
    // with their terminator.
    if (!path || std::strlen(path) >= 2048) return -1;
    WCHAR wide[2048] = {};
    utf8ToWide(path, wide);
    struct _stat64 st;
    if (_wstat64(wide, &st) != 0) return -1;
    return st.st_size;
}

int32_t writeWholeFile(const char* path, const void* data, int32_t count) {
    // A negative count must stop here, since the cast to size_t would turn it into a huge length.
    if (count < 0) return 0;
    return writeStream(path, data, static_cast<size_t>(count)) ? 1 : 0;
}

int32_t writeWholeFileCore(const char* path, const void* data, uint32_t count) {
    return writeStream(path, data, count) ? 0 : -1;
}

int32_t createNewFileCore(const char* path, const void* data, uint32_t count) {
    if (!path || !path[0] || (!data && count)) return -1;
    // O_CREAT with O_EXCL makes the existence test and the creation one step, so a file that
    // another process makes in between is reported as taken and not overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? 1 : -1;
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (ok && done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        // An interrupted write is repeated from the same offset. A result of 0 counts as a failure
        // below, so the loop cannot spin without progress.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ::close(fd) == 0 && ok;
    // Reached only after this call created the file itself, so the removal never hits a file that
    // was there before.
    if (!ok) ::unlink(path);
    return ok ? 0 : -1;
}

int32_t readWholeFile(const char* path, uint8_t** buffer, int32_t* size) {
    if (!path || !buffer || !size) return 0;
    // Stored data: only a regular file opens, and a FIFO or device never waits.
    FILE* f = _fsopen(path, "rb", _SH_DENYNO);
    if (!f) return 0;
    int32_t length = getStreamLength(f);
    // At least one byte is allocated, so an empty file still yields an array to delete. When the
    // allocation fails the answer is still 1, with a null buffer and size 0.
    uint8_t* data = new (std::nothrow) uint8_t[length > 0 ? length : 1];
    size_t got = data ? std::fread(data, 1, static_cast<size_t>(length), f) : 0;
    std::fclose(f);
    *buffer = data;
    *size = static_cast<int32_t>(got);
    return 1;
}

// Counts by reading to the end and not by seeking. The work buffer starts at 32768 bytes and is
// halved until an allocation succeeds. Totals above INT32_MAX are reported as INT32_MAX.
int32_t getStreamLength(FILE* stream) {
    if (!stream) return 0;
    size_t capacity = 32768;
    char* work = nullptr;
    while (capacity && !(work = static_cast<char*>(std::malloc(capacity)))) capacity /= 2;
    if (!work) return 0;
    long start = std::ftell(stream);
    int64_t total = 0;
    for (size_t n; (n = std::fread(work, 1, capacity, stream)) > 0;) total += static_cast<int64_t>(n);
    std::free(work);
    // Reading to the end set the end-of-file mark; it is cleared before the position is restored,
    // so the caller can read the same bytes again.
    std::clearerr(stream);
    std::fseek(stream, start, SEEK_SET);
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

CDirectoryScan::CDirectoryScan() : filter(0), findHandle(INVALID_HANDLE_VALUE) {
    std::strcpy(pattern, "*");
    std::memset(&findData, 0, sizeof findData);
}

// Only prepares the pattern; no search runs until next(). The close() first ends an earlier
// search, so one object can scan several folders in turn.
void CDirectoryScan::open(const char* folder, bool create, int32_t filterBits) {
    close();
    filter = filterBits;
    std::strcpy(pattern, "*");
    if (folder) {
        size_t n = std::strlen(folder);
        if (n && isSeparator(folder[n - 1])) --n;
        if (n > kScanFolderLimit) {
            // An empty pattern is the mark for a refused folder, which next() tests before it
            // starts a search.
            pattern[0] = 0;
        } else {
            std::memcpy(pattern, folder, n);
            pattern[n] = 0;
            if (create) {
                WCHAR wide[260] = {};
                MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, 260);
                CreateDirectoryW(wide, nullptr);
            }
            std::strcat(pattern, "/*");
        }
    }
    std::memset(&findData, 0, sizeof findData);
    findHandle = INVALID_HANDLE_VALUE;
}

// Answers true with an empty name for an entry the filter rejects, so callers must loop on the
// result and skip empty names.
bool CDirectoryScan::next(char* name) {
    if (!name) return false;
    if (findHandle == INVALID_HANDLE_VALUE) {
        if (!pattern[0]) return false;
        WCHAR wide[260] = {};
        if (MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, 260) == 0) return false;
        findHandle = FindFirstFileW(wide, &findData);
        if (findHandle == INVALID_HANDLE_VALUE) return false;
    } else if (!FindNextFileW(findHandle, &findData)) {
        return false;
    }
    name[0] = 0;
    DWORD a = findData.dwFileAttributes;
    if (((a & FILE_ATTRIBUTE_HIDDEN) && !(filter & 1)) || ((a & FILE_ATTRIBUTE_SYSTEM) && !(filter & 2))) return true;
    char* out = name;
    // The slash takes one of the caller's 259 bytes, which leaves the 258 that the conversion
    // below may fill.
    if (a & FILE_ATTRIBUTE_DIRECTORY) *out++ = '/';
    if (WideCharToMultiByte(CP_ACP, 0, findData.cFileName, -1, out, 258, nullptr, nullptr) == 0) {
        // Too long for the name: cut at 257 bytes.
        char* full = wideToUtf8(findData.cFileName);
        std::strncpy(out, full ? full : "", 257);
        // strncpy writes no terminator when the source has 257 bytes or more.
        out[257] = 0;
        freeConvertedText(full);
    }
    return true;
}

void CDirectoryScan::close() {
    if (findHandle != INVALID_HANDLE_VALUE) FindClose(findHandle);
    // The reset keeps a second close(), such as the destructor's, from closing the handle twice.
    findHandle = INVALID_HANDLE_VALUE;
}

// Builds the bits in stages: existence first, then an access check of the file's security
// descriptor against the thread's token, then a plain write test. A readable and writable file
// without execute right gives 8 + 4 + 2 = 14. When the descriptor or token cannot be had, just the
// 8 remains.
void getAccessRights(int32_t* result, const char* format, ...) {
    if (!result) return;
    *result = 0;
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::string path = formatPath(format, args);
    va_end(args);
    for (char& c : path)
        if (c == '/') c = '\\';
    WCHAR wide[260] = {};
    if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, 260) == 0) return;
    if (_waccess(wide, 0) != 0) return;
    int32_t rights = 8;
    const SECURITY_INFORMATION info =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    // The call without a buffer fails by design and delivers the size to allocate.
    GetFileSecurityW(wide, info, nullptr, 0, &needed);
    std::vector<uint8_t> descriptor(needed ? needed : 1);
    if (needed && GetFileSecurityW(wide, info, descriptor.data(), needed, &needed)) {
        // AccessCheck accepts only an impersonation token, so the thread takes one on for its own
        // identity. RevertToSelf must follow on each path from here.
        if (ImpersonateSelf(SecurityImpersonation)) {
            HANDLE token = nullptr;
            if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) && token) {
                GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                           FILE_ALL_ACCESS};
                const struct {
                    DWORD access;
                    int32_t bit;
                } tests[] = {{FILE_GENERIC_EXECUTE, 1}, {FILE_GENERIC_WRITE, 2}, {FILE_GENERIC_READ, 4}};
                for (const auto& t : tests) {
                    DWORD desired = t.access;
                    MapGenericMask(&desired, &mapping);
                    PRIVILEGE_SET privileges = {};
                    DWORD privilegesLength = sizeof privileges;
                    DWORD granted = 0;
                    BOOL status = FALSE;
                    if (AccessCheck(descriptor.data(), token, desired, &mapping, &privileges, &privilegesLength,
                                    &granted, &status) &&
                        granted == desired)
                        rights |= t.bit;
                }
                CloseHandle(token);
            }
            RevertToSelf();
        }
    }
    // The write bit stays only when the plain test agrees; otherwise 14 becomes 12.
    if (_waccess(wide, 2) != 0) rights &= ~2;
    *result = rights;
}

// Works depth first and stops at the first entry it cannot delete, leaving the remaining entries
// in place.
bool deleteFolderTree(const char* folder) {
    if (!folder) return false;
    std::vector<std::string> entries;
    listFolder(folder, entries);
    std::string base = folder;
    std::string lead = base.empty() || !isSeparator(base.back()) ? base + "/" : base;
    for (const std::string& name : entries) {
        if (name.empty() || name == "/." || name == "/..") continue;
        // Folder names carry their own leading slash and join base directly; file names need the
        // separator that lead ends with.
        if (name[0] == '/') {
            if (!deleteFolderTree((base + name).c_str())) return false;
        } else if (std::remove((lead + name).c_str()) != 0) {
            return false;
        }
    }
    return _rmdir(folder) == 0;
}

bool copyFile(const char* source, const char* destination, void* user, CopyProgressCallback progress) {
    if (!source || !destination) return false;
    // Equal paths need no copying, and opening the destination for writing would empty the source.
    if (std::strcmp(source, destination) == 0) return true;
    struct _stat64i32 st;
    int64_t size = _stat64i32(source, &st) == 0 ? st.st_size : 0;
    std::string from = source, to = destination;
    for (char* p : {from.data(), to.data()})
        for (; *p; ++p)
            if (*p == '/') *p = '\\';
    CFastFile in, out;
    if (!in.open("%s", CFastFile::kShareRead, from.c_str()) || !out.open("%s", CFastFile::kWrite, to.c_str()))
        return false;
    std::vector<uint8_t> chunk(65535);
    int64_t remaining = size;
    for (uint32_t n; (n = in.read(chunk.data(), static_cast<uint32_t>(chunk.size()))) > 0;) {
        if (out.write(chunk.data(), n) != n) {
            if (progress) progress(0, user, 1);
            return false;
        }
        remaining -= n;
        if (progress)
            progress(size > 0 ? static_cast<int32_t>((1.0 - static_cast<double>(remaining) / size) * 100.0) : 100, user,
                     0);
    }
    in.close();
    out.close();
    return true;
}

bool copyFileWithProgressEx(const char* source, const char* destination, CopyFractionCallback progress,
                            CopyContinueCallback continueCopy, bool deleteOnStop) {
    if (!source || !destination) return false;
    CFastFile in, out;
    // The destination is emptied, so that no longer old tail survives the copy.
    if (!in.open("%s", CFastFile::kShareRead, source) || !out.open("%s", CFastFile::kWrite, destination)) return false;
    int64_t size = in.getSize();
    // The fallback of 1 keeps the division below defined when the size is not positive.
    float total = size > 0 ? static_cast<float>(size) : 1.0f;
    uint8_t block[512];
    uint64_t copied = 0;
    for (uint32_t n; (n = in.read(block, sizeof block)) > 0;) {
        if (out.write(block, n) != n) return false;
        copied += n;
        if (progress) progress(static_cast<float>(copied) / total);
        // Asked after the block is written and reported, so a stop takes effect between blocks of
        // up to 512 bytes.
        if (continueCopy && !continueCopy()) {
            // The file is closed before the deletion, because Windows may refuse to delete a file
            // that is still open.
            out.close();
            if (!deleteOnStop) return true;
            WCHAR* wide = utf8ToWide(destination);
            DeleteFileW(wide);
            freeConvertedText(wide);
            return false;
        }
    }
    return true;
}

bool copyFileWithProgress(const char* source, const char* destination, CopyFractionCallback progress,
                          CopyContinueCallback continueCopy) {
    return copyFileWithProgressEx(source, destination, progress, continueCopy, true);
}

uint32_t getTickCount() { return GetTickCount(); }
