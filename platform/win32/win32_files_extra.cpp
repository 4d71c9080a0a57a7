/*
 * Narrow-character file calls that take UTF-8 names. Most convert the name to UTF-16 and hand the
 * work to the matching wide call. The two find calls fetch wide records and pass them through one
 * shared filter, so a caller sees only names that fit the narrow buffer. Opening and moving work
 * on a native path instead and go to the C library or the kernel. Errors detected here go to
 * SetLastError, except for null arguments to the open call, which set errno.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <windows.h>

#include "win32/files_extra.h"

namespace {

// Null turns into the empty string, so the wide call decides what a missing name means.
std::u16string widePath(const char* path) { return qor_platform::utf16FromUtf8(path ? path : ""); }

// Copies the wide entry into the narrow record; false when its name does not fit.
bool narrowEntry(const WIN32_FIND_DATAW& wide, LPWIN32_FIND_DATAA out) {
    std::string name = qor_platform::utf8FromWide(wide.cFileName);
    // Equal sizes fail too, because the terminating zero needs a byte: a 260-byte field takes a
    // 259-byte name at most. One UTF-16 unit can need three bytes in UTF-8, so a name that fits
    // the wide record may still fail here.
    if (name.size() >= sizeof out->cFileName) return false;
    out->dwFileAttributes = wide.dwFileAttributes;
    out->ftCreationTime = wide.ftCreationTime;
    out->ftLastAccessTime = wide.ftLastAccessTime;
    out->ftLastWriteTime = wide.ftLastWriteTime;
    out->nFileSizeHigh = wide.nFileSizeHigh;
    out->nFileSizeLow = wide.nFileSizeLow;
    out->dwReserved0 = wide.dwReserved0;
    out->dwReserved1 = wide.dwReserved1;
    std::memcpy(out->cFileName, name.c_str(), name.size() + 1);
    out->cAlternateFileName[0] = '\0';
    return true;
}

// Moves on from the current wide entry to the first one that fits.
BOOL nextFitting(HANDLE find, WIN32_FIND_DATAW& wide, LPWIN32_FIND_DATAA out) {
    // The wide record doubles as scratch space: each name that is too long is overwritten by the
    // next result.
    while (!narrowEntry(wide, out))
        if (!FindNextFileW(find, &wide)) return FALSE;
    return TRUE;
}

}  // namespace

FILE* _fsopen(const char* path, const char* mode, int) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    // A file opened only to be read is stored data: a regular file or nothing.
    if (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0) return qor_platform::openStoredFile(path);
    return std::fopen(qor_platform::nativePath(path).c_str(), mode);
}

BOOL DeleteFileA(const char* name) { return DeleteFileW(widePath(name).c_str()); }

BOOL MoveFileA(const char* existing, const char* target) {
    if (!existing || !target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = qor_platform::nativePath(existing);
    std::string to = qor_platform::nativePath(target);
    // The flag makes the test for an existing target and the rename one atomic step, so no other
    // process can create the target in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EINVAL && errno != ENOSYS) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : qor_platform::errorFromErrno(errno));
        return FALSE;
    }
    // A file system without the no-replace rename: a hard link fails on an
    // existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : qor_platform::errorFromErrno(errno));
        return FALSE;
    }
    ::unlink(from.c_str());
    return TRUE;
}

BOOL CreateDirectoryA(const char* name, LPSECURITY_ATTRIBUTES security) {
    return CreateDirectoryW(widePath(name).c_str(), security);
}

DWORD GetFileAttributesA(const char* name) { return GetFileAttributesW(widePath(name).c_str()); }

HANDLE FindFirstFileA(const char* pattern, LPWIN32_FIND_DATAA data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAW wide;
    HANDLE find = FindFirstFileW(widePath(pattern).c_str(), &wide);
    if (find == INVALID_HANDLE_VALUE) return find;
    if (!nextFitting(find, wide, data)) {
        FindClose(find);
        // Set after FindClose, so that closing the search cannot replace the error the caller
        // reads.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return find;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WIN32_FIND_DATAW wide;
    if (!FindNextFileW(find, &wide)) return FALSE;
    return nextFitting(find, wide, data);
}
