// Files, folder scans, C runtime file functions and file security over POSIX.
#include "win32/files.h"
#include "win32/text.h"
#include "win32/user.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

namespace qor_platform {
namespace {

// These tags tell the three handle types apart behind a bare HANDLE, so they must differ from each
// other.
constexpr uint32_t kFileMagic = 0x51464C45;   // file handle
constexpr uint32_t kFindMagic = 0x5146494E;   // find handle
constexpr uint32_t kTokenMagic = 0x51544F4B;  // access token

// An open file as CreateFileW hands it out; it owns fd, which closeFileAreaHandle closes. The tag
// must stay the first member here and in the other handle types, because closeFileAreaHandle reads
// it before it knows the type.
struct FileObject {
    uint32_t magic = kFileMagic;
    int fd = -1;
};

struct FindEntry {
    std::u16string name;
    DWORD attributes = 0;
    uint64_t size = 0;
};

// A whole folder scan, gathered by FindFirstFileW. FindNextFileW only moves next along it, so
// files made or removed later don't change the results.
struct FindObject {
    uint32_t magic = kFindMagic;
    std::vector<FindEntry> entries;
    size_t next = 0;
};

// Carries no rights of its own: AccessCheck only wants to see that a live token was passed.
struct TokenObject {
    uint32_t magic = kTokenMagic;
};

// Handles this area has handed out and not yet closed; nothing else is ever
// read as one of its objects.
std::mutex gLiveLock;
// An object is entered by track and taken out by closeFileAreaHandle. Looking here first means a
// closed or foreign handle is turned away without reading the memory it points to.
std::unordered_set<const void*> gLiveHandles;

// Enters a new object and passes it through. Null passes too, unentered, so the result of a
// nothrow new can be given directly and tested afterwards.
template <typename T>
T* track(T* object) {
    if (object) {
        std::lock_guard<std::mutex> g(gLiveLock);
        gLiveHandles.insert(object);
    }
    return object;
}

bool isLive(HANDLE h) {
    std::lock_guard<std::mutex> g(gLiveLock);
    return gLiveHandles.count(h) != 0;
}

// Turns a handle into its object, or null if it is not live or is of another type. The order
// matters: the tag may be read only after the handle is found live.
template <typename T>
T* asObject(HANDLE h, uint32_t magic) {
    if (!h || h == INVALID_HANDLE_VALUE || !isLive(h)) return nullptr;
    T* object = static_cast<T*>(h);
    return object->magic == magic ? object : nullptr;
}

// Follows links, so a link to a folder counts as one. A path that can't be examined counts as no
// folder.
bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads and writes wait again once a non-blocking open has returned.
void clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

// Opens a regular file for reading; the caller closes the stream. A folder, pipe or device is
// reported as ENOENT, just like a missing file.
FILE* openStoredFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before its type could
    // be checked.
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the opened descriptor, not the path, so the answer is about the very file that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return nullptr;
    }
    clearNonBlocking(fd);
    FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

// Opens a file for writing, emptied if it was there, and tells through made whether this call
// created it. Callers can hand that answer to discardOutputFile when the output fails. The
// descriptor is write-only, so mode must be a writing mode.
FILE* openOutputFile(const char* path, const char* mode, bool* made) {
    if (made) *made = false;
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string native = nativePath(path);
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool created = true;
    // O_EXCL makes the kernel decide who created the file: success means it is new, EEXIST that it
    // was there. A separate check beforehand could be outdated by the time of the open.
    int fd = ::open(native.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        // No O_CREAT here: if the file vanished in between, the open fails rather than creating
        // one that would be reported as old.
        fd = ::open(native.c_str(), kFlags | O_TRUNC);
    }
    if (fd < 0) return nullptr;
    clearNonBlocking(fd);
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        ::close(fd);
        // Leaves no empty file behind, but a file that was there before stays.
        if (created) ::unlink(native.c_str());
        return nullptr;
    }
    if (made) *made = created;
    return f;
}

// Removes output only if openOutputFile created it, so a file that existed earlier is kept, though
// already emptied.
void discardOutputFile(const char* path, bool made) {
    if (!path || !made) return;
    const std::string native = nativePath(path);
    struct stat st;
    // lstat doesn't follow links, so a link now standing at the path is left alone.
    if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(native.c_str());
}

// Converts in two passes, the first only to learn the size. Null, empty or failing input gives an
// empty string.
std::string utf8FromWide(const char16_t* text) {
    std::string out;
    if (!text || !text[0]) return out;
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return out;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    // A length of -1 makes the count include the terminator: "é" gives 3, and 2 bytes are kept.
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// The length is passed explicitly, so unlike in utf8FromWide the count has no terminator in it:
// the two bytes of "é" give one unit.
std::u16string utf16FromUtf8(const std::string& text) {
    std::u16string out;
    if (text.empty()) return out;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Changes only the separators; drive letters and letter case stay as they are. Null gives an empty
// path.
std::string nativePath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The wide counterpart of nativePath. Replacing single bytes after the conversion is sound, since
// in UTF-8 a backslash byte is never part of a longer character.
std::string pathFromWide(LPCWSTR path) {
    std::string p = utf8FromWide(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Maps errno to the nearest Windows error, with ERROR_INVALID_PARAMETER for the rest. Some callers
// replace a code first where Windows distinguishes more, as CreateDirectoryW does for ENOENT.
DWORD errorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Closes any handle from this area, and returns false for one it doesn't know, so the caller can
// tell it belongs elsewhere.
bool closeFileAreaHandle(HANDLE handle) {
    {
        std::lock_guard<std::mutex> g(gLiveLock);
        // Erasing under the lock lets just one of several closers of the same handle go on to
        // delete it.
        if (gLiveHandles.erase(handle) == 0) return false;
    }
    // Still live until here, so its magic can be read.
    uint32_t magic = *static_cast<const uint32_t*>(handle);
    if (magic == kFileMagic) {
        FileObject* f = static_cast<FileObject*>(handle);
        ::close(f->fd);
        f->magic = 0;
        delete f;
    } else if (magic == kFindMagic) {
        FindObject* f = static_cast<FindObject*>(handle);
        f->magic = 0;
        delete f;
    } else if (magic == kTokenMagic) {
        TokenObject* t = static_cast<TokenObject*>(handle);
        t->magic = 0;
        delete t;
    }
    return true;
}

}  // namespace qor_platform

using qor_platform::asObject;
using qor_platform::errorFromErrno;
using qor_platform::FileObject;
using qor_platform::FindObject;
using qor_platform::kFileMagic;
using qor_platform::kFindMagic;
using qor_platform::kTokenMagic;
using qor_platform::pathFromWide;

// Opens or creates a file. Share mode, security attributes, flags and template are ignored. The
// handle belongs to the caller until closeFileAreaHandle.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD /*flags*/, HANDLE) {
    if (!name || !name[0]) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = pathFromWide(name);
    int flags = O_CLOEXEC;
    // Only the generic bits are looked at; with none of them set the file is opened for reading.
    bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Must be asked before the open, which may create the file; it decides the last error set on
    // success.
    bool existed = ::access(path.c_str(), F_OK) == 0;
    switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // A plain POSIX open for reading would succeed on a folder, so it is refused here.
    if (qor_platform::isFolder(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Keeps the open from waiting on a pipe; clearNonBlocking then restores waiting reads and
    // writes.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        SetLastError(creation == CREATE_NEW && errno == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    qor_platform::clearNonBlocking(fd);
    FileObject* f = qor_platform::track(new (std::nothrow) FileObject);
    if (!f) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    f->fd = fd;
    // The call succeeds either way; the last error tells the caller whether the file was already
    // there.
    SetLastError(existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                   : ERROR_SUCCESS);
    return f;
}

DWORD GetFileType(HANDLE file) {
    FileObject* f = asObject<FileObject>(file, kFileMagic);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    // FILE_TYPE_UNKNOWN can also be a valid answer, so a cleared last error sets it apart from a
    // failure.
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// Reads on until count bytes are in or the file ends, since one read may return fewer. At the end
// of the file it succeeds with done below count, possibly zero.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
    if (done) *done = 0;
    FileObject* f = asObject<FileObject>(file, kFileMagic);
    if (!f || (!buffer && count)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + total, count - total);
        // A signal came before any byte was moved, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes read before the failure are still reported.
            if (done) *done = total;
            SetLastError(errorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    return TRUE;
}

// Goes on after partial writes until everything is written. On failure done tells how much went
// out before it.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
    if (done) *done = 0;
    FileObject* f = asObject<FileObject>(file, kFileMagic);
    if (!f || (!buffer && count)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (done) *done = total;
            SetLastError(n < 0 ? errorFromErrno(errno) : ERROR_DISK_FULL);
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
    FileObject* f = asObject<FileObject>(file, kFileMagic);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Any other method becomes -1, which is refused before lseek sees it.
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t at = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (at < 0) {
        // The method is already known to be good, so EINVAL is taken to mean a position before the
        // start.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errorFromErrno(errno));
        return FALSE;
    }
    if (newPosition) newPosition->QuadPart = at;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    FileObject* f = asObject<FileObject>(file, kFileMagic);
    struct stat st;
    if (!f || !size || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

// Splits the size into halves: 0x100000005 gives 1 in high and returns 5.
DWORD GetFileSize(HANDLE file, LPDWORD high) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so callers need the cleared last error to
    // tell a real size from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFFu);
}

BOOL DeleteFileW(LPCWSTR name) {
    std::string path = pathFromWide(name);
    // Looks through links, so a link to a folder is refused as well.
    if (qor_platform::isFolder(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    std::string path = pathFromWide(name);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (::mkdir(path.c_str(), 0777) != 0) {
        // For mkdir, ENOENT means that a parent folder is missing, which Windows reports as a path
        // error.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

namespace {

// Hidden follows the dot-file custom, with "." and ".." excepted. Anything that is not a folder
// gets the archive attribute.
DWORD attributesOf(const std::string& name, const struct stat& st) {
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

// The cleared record also supplies the name's terminator, so the name must be shorter than
// MAX_PATH; FindFirstFileW skips longer ones.
void fillFindData(const qor_platform::FindEntry& e, LPWIN32_FIND_DATAW data) {
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = e.attributes;
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
    std::memcpy(data->cFileName, e.name.data(), e.name.size() * sizeof(char16_t));
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR name) {
    std::string path = pathFromWide(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(errorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Trailing slashes are dropped so the last name can be found: "a/.cfg/" gives ".cfg", which is
    // hidden. For "/" the name is empty.
    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    size_t slash = base.rfind('/');
    return attributesOf(slash == std::string::npos ? base : base.substr(slash + 1), st);
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string full = pathFromWide(pattern);
    size_t slash = full.rfind('/');
    std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? full : full.substr(slash + 1);
    if (folder.empty()) folder = "/";
    // On Windows "*.*" also matches names without a dot; fnmatch would demand one.
    if (mask == "*.*") mask = "*";
    // Only '*' and '?' are wildcards; brackets match themselves.
    std::string glob;
    for (char c : mask) {
        if (c == '[' || c == ']') glob.push_back('\\');
        glob.push_back(c);
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    FindObject* find = qor_platform::track(new (std::nothrow) FindObject);
    if (!find) {
        ::closedir(dir);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        // Ignores case, as file names on Windows do.
        if (::fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat st;
        std::string entryPath = folder + (folder.back() == '/' ? "" : "/") + name;
        // stat fails on a link whose target is gone; lstat then describes the link itself, so it
        // is still listed.
        if (::stat(entryPath.c_str(), &st) != 0 && ::lstat(entryPath.c_str(), &st) != 0) continue;
        qor_platform::FindEntry e;
        e.name = qor_platform::utf16FromUtf8(name);
        if (e.name.size() >= MAX_PATH) continue;
        e.attributes = attributesOf(name, st);
        e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        find->entries.push_back(std::move(e));
    }
    ::closedir(dir);
    if (find->entries.empty()) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    fillFindData(find->entries[0], data);
    // Entry 0 has just been given out, so FindNextFileW goes on from 1.
    find->next = 1;
    return find;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
    FindObject* find = asObject<FindObject>(handle, kFindMagic);
    if (!find || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    fillFindData(find->entries[find->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // Checks the type first, so a file or token handle passed here stays open.
    if (!asObject<FindObject>(handle, kFindMagic)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return qor_platform::closeFileAreaHandle(handle) ? TRUE : FALSE;
}

// Keeps the low 32 bits of the milliseconds when no 32-bit clock is installed, so it wraps after
// about 49.7 days.
DWORD GetTickCount() {
    if (qor_platform::TimerClock c = qor_platform::timerClock()) return c();
    return static_cast<DWORD>(GetTickCount64());
}

// Prefers an installed 64-bit clock, then an installed 32-bit one, then the system's monotonic
// clock, which changes to the wall time don't set back.
ULONGLONG GetTickCount64() {
    if (qor_platform::TimerClock64 c = qor_platform::timerClock64()) return c();
    if (qor_platform::TimerClock c = qor_platform::timerClock()) return c();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

namespace {

// Mode bit 2 asks for writing and 4 for reading, so 6 asks for both and 0 only whether the path
// exists.
int accessMode(int mode) {
    int m = F_OK;
    if (mode & 2) m |= W_OK;
    if (mode & 4) m |= R_OK;
    return m;
}

// Serves both stat layouts; Size is the type of the layout's own size field. Returns 0, or -1 with
// errno set.
template <typename Stat, typename Size>
int fillStat(const std::string& path, Stat* out) {
    struct stat st;
    if (!out || ::stat(path.c_str(), &st) != 0) {
        errno = out ? errno : EINVAL;
        return -1;
    }
    std::memset(out, 0, sizeof *out);
    out->st_dev = static_cast<unsigned int>(st.st_dev);
    out->st_ino = static_cast<unsigned short>(st.st_ino);
    // Only folders and regular files get a type bit. The permission bits are passed on unchanged.
    unsigned short mode = S_ISDIR(st.st_mode) ? _S_IFDIR : S_ISREG(st.st_mode) ? _S_IFREG : 0;
    mode |= static_cast<unsigned short>(st.st_mode & 0777);
    out->st_mode = mode;
    out->st_nlink = static_cast<short>(st.st_nlink);
    out->st_size = static_cast<Size>(st.st_size);
    return 0;
}

}  // namespace

int _access(const char* path, int mode) {
    if (!path) return -1;
    return ::access(qor_platform::nativePath(path).c_str(), accessMode(mode)) == 0 ? 0 : -1;
}

int _waccess(const WCHAR* path, int mode) {
    if (!path) return -1;
    return ::access(pathFromWide(path).c_str(), accessMode(mode)) == 0 ? 0 : -1;
}

int _mkdir(const char* path) {
    if (!path) return -1;
    std::string p = qor_platform::nativePath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return ::mkdir(p.c_str(), 0777) == 0 ? 0 : -1;
}

int _rmdir(const char* path) {
    if (!path) return -1;
    return ::rmdir(qor_platform::nativePath(path).c_str()) == 0 ? 0 : -1;
}

int _stat64i32(const char* path, struct _stat64i32* out) {
    if (!path) return -1;
    return fillStat<struct _stat64i32, LONG>(qor_platform::nativePath(path), out);
}

int _wstat64(const WCHAR* path, struct _stat64* out) {
    if (!path) return -1;
    return fillStat<struct _stat64, LONGLONG>(pathFromWide(path), out);
}

// Security: the descriptor holds the file's path; the access check asks the
// kernel what the effective user may do with it.
namespace {
constexpr uint32_t kDescriptorMagic = 0x51534443;
// Set per thread by ImpersonateSelf and cleared by RevertToSelf. It changes no identity, only
// whether OpenThreadToken hands out a token.
thread_local bool tImpersonating = false;
}  // namespace

// Writes a descriptor made of the tag, the path and its terminator; "a/b" needs 4 + 3 + 1 = 8
// bytes. No permissions are stored, so AccessCheck judges the file as it is at that later time.
BOOL GetFileSecurityW(LPCWSTR name, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR descriptor, DWORD length,
                      LPDWORD needed) {
    if (!name || !needed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = pathFromWide(name);
    if (::access(path.c_str(), F_OK) != 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    DWORD size = static_cast<DWORD>(sizeof(uint32_t) + path.size() + 1);
    *needed = size;
    // The size has been stored by now, so a first call without a buffer tells the caller how much
    // to allocate.
    if (!descriptor || length < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    uint32_t magic = kDescriptorMagic;
    std::memcpy(descriptor, &magic, sizeof magic);
    std::memcpy(static_cast<char*>(descriptor) + sizeof magic, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL) {
    tImpersonating = true;
    return TRUE;
}

BOOL RevertToSelf() {
    tImpersonating = false;
    return TRUE;
}

// Succeeds only after ImpersonateSelf on the same thread. The caller owns the token and closes it
// like any other handle.
BOOL OpenThreadToken(HANDLE, DWORD, BOOL, PHANDLE token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!tImpersonating) {
        *token = nullptr;
        SetLastError(1008L);  // ERROR_NO_TOKEN
        return FALSE;
    }
    *token = qor_platform::track(new (std::nothrow) qor_platform::TokenObject);
    return *token ? TRUE : FALSE;
}

// Replaces generic rights by the specific ones from the mapping and clears the generic bits.
// Needed before AccessCheck, which looks only at the specific bits.
void MapGenericMask(PACCESS_MASK mask, PGENERIC_MAPPING mapping) {
    if (!mask || !mapping) return;
    ACCESS_MASK m = *mask;
    if (m & GENERIC_READ) m |= mapping->GenericRead;
    if (m & GENERIC_WRITE) m |= mapping->GenericWrite;
    if (m & GENERIC_EXECUTE) m |= mapping->GenericExecute;
    if (m & GENERIC_ALL) m |= mapping->GenericAll;
    *mask = m & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// The return value says whether the check could be made; status holds its outcome. Rights are
// granted all or none: if reading is allowed but writing isn't, asking for both grants 0.
BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD desired, PGENERIC_MAPPING, PPRIVILEGE_SET,
                 LPDWORD, LPDWORD granted, LPBOOL status) {
    uint32_t magic = 0;
    // Copied out rather than read in place, as the caller's buffer need not be aligned.
    if (descriptor) std::memcpy(&magic, descriptor, sizeof magic);
    if (!descriptor || magic != kDescriptorMagic || !asObject<qor_platform::TokenObject>(token, kTokenMagic) ||
        !granted || !status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* path = static_cast<const char*>(descriptor) + sizeof magic;
    int mode = 0;
    if (desired & FILE_READ_DATA) mode |= R_OK;
    if (desired & (FILE_WRITE_DATA | FILE_APPEND_DATA)) mode |= W_OK;
    if (desired & FILE_EXECUTE) mode |= X_OK;
    // AT_EACCESS tests the effective user, where plain access would use the real one. With none of
    // the listed rights asked for, only existence is tested.
    bool allowed = ::faccessat(AT_FDCWD, path, mode ? mode : F_OK, AT_EACCESS) == 0;
    *granted = allowed ? desired : 0;
    *status = allowed ? TRUE : FALSE;
    return TRUE;
}
