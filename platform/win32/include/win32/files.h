// Files, folders, folder scans, the C runtime's file functions and the file
// security calls of the Win32 stand-in. Paths are UTF-8 (wide paths UTF-16) and
// '\' counts as '/'. Share modes are accepted but not enforced.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "win32/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_TYPE_UNKNOWN 0u
#define FILE_TYPE_DISK 1u
#define FILE_TYPE_CHAR 2u
#define FILE_TYPE_PIPE 3u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define ERROR_FILE_EXISTS 80L
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_FILENAME_EXCED_RANGE 206L

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef void* LPOVERLAPPED;

// Opens without waiting, so that a FIFO or device never holds the caller.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
// FILE_TYPE_DISK for a regular file, FILE_TYPE_CHAR for a device, FILE_TYPE_PIPE
// for a FIFO or socket, FILE_TYPE_UNKNOWN for anything else or a bad handle.
DWORD GetFileType(HANDLE file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD high);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL DeleteFileW(LPCWSTR name);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
DWORD GetFileAttributesW(LPCWSTR name);

// Folder scans. The pattern's last component may hold '*' and '?' (letter case
// ignored). A name beginning with '.' is hidden, '.' and '..' excepted; no entry
// is ever a system entry.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// Milliseconds since an arbitrary start, wrapping after about 49.7 days; a
// replacement timer clock (qor_platform::setTimerClock) is followed.
DWORD GetTickCount();
// Milliseconds since an arbitrary start, without wrapping; a replacement clock
// (qor_platform::setTimerClock64, else setTimerClock) is followed.
ULONGLONG GetTickCount64();

// The C runtime's file functions. Mode of _access: 0 exists, 2 write, 4 read, 6 both.
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000

// Only the fields the system reads are kept (no times).
struct _stat64i32 {
    unsigned int st_dev;
    unsigned short st_ino;
    unsigned short st_mode;
    short st_nlink;
    short st_uid;
    short st_gid;
    unsigned int st_rdev;
    LONG st_size;
};
struct _stat64 {
    unsigned int st_dev;
    unsigned short st_ino;
    unsigned short st_mode;
    short st_nlink;
    short st_uid;
    short st_gid;
    unsigned int st_rdev;
    LONGLONG st_size;
};

int _access(const char* path, int mode);
int _waccess(const WCHAR* path, int mode);
int _mkdir(const char* path);
int _rmdir(const char* path);
int _stat64i32(const char* path, struct _stat64i32* out);
int _wstat64(const WCHAR* path, struct _stat64* out);

// File security: a descriptor names the file, and an access check answers from
// the access the effective user has to it.
typedef void* PSECURITY_DESCRIPTOR;
typedef DWORD SECURITY_INFORMATION;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK* PACCESS_MASK;
#define OWNER_SECURITY_INFORMATION 0x1u
#define GROUP_SECURITY_INFORMATION 0x2u
#define DACL_SECURITY_INFORMATION 0x4u
#define TOKEN_QUERY 0x0008u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_EXECUTE 0x0020u
#define STANDARD_RIGHTS_READ 0x00020000u
#define STANDARD_RIGHTS_WRITE 0x00020000u
#define STANDARD_RIGHTS_EXECUTE 0x00020000u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define FILE_GENERIC_READ (STANDARD_RIGHTS_READ | FILE_READ_DATA | 0x0080u | 0x0008u | SYNCHRONIZE)
#define FILE_GENERIC_WRITE \
    (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | 0x0100u | 0x0010u | FILE_APPEND_DATA | SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE (STANDARD_RIGHTS_EXECUTE | 0x0080u | FILE_EXECUTE | SYNCHRONIZE)
#define FILE_ALL_ACCESS (0x000F0000u | SYNCHRONIZE | 0x1FFu)

typedef enum _SECURITY_IMPERSONATION_LEVEL {
    SecurityAnonymous,
    SecurityIdentification,
    SecurityImpersonation,
    SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;

typedef struct _GENERIC_MAPPING {
    ACCESS_MASK GenericRead;
    ACCESS_MASK GenericWrite;
    ACCESS_MASK GenericExecute;
    ACCESS_MASK GenericAll;
} GENERIC_MAPPING, *PGENERIC_MAPPING;

typedef struct _PRIVILEGE_SET {
    DWORD PrivilegeCount;
    DWORD Control;
    DWORD Privileges[3];
} PRIVILEGE_SET, *PPRIVILEGE_SET;

BOOL GetFileSecurityW(LPCWSTR name, SECURITY_INFORMATION requested, PSECURITY_DESCRIPTOR descriptor, DWORD length,
                      LPDWORD needed);
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
BOOL RevertToSelf();
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
void MapGenericMask(PACCESS_MASK mask, PGENERIC_MAPPING mapping);
BOOL AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD desired, PGENERIC_MAPPING mapping,
                 PPRIVILEGE_SET privileges, LPDWORD privilegesLength, LPDWORD granted, LPBOOL status);

namespace qor_platform {

// The UTF-8 path of a wide Win32 path, every '\' turned into '/'.
std::string pathFromWide(LPCWSTR path);
// UTF-16 and UTF-8 text of the layer's own calls (through the code page
// conversion of win32/text.h).
std::string utf8FromWide(const char16_t* text);
std::u16string utf16FromUtf8(const std::string& text);
// A UTF-8 path with every '\' turned into '/'.
std::string nativePath(const char* path);
// The Win32 error code of an errno value.
DWORD errorFromErrno(int error);

// Closes a handle made by this area (file, find or token); false when it is none of them.
bool closeFileAreaHandle(HANDLE handle);

// Opens stored data for reading ("rb"): a regular file only. The open does not
// wait, so that a FIFO or device cannot hold the caller; anything but a regular
// file fails with errno ENOENT, as a file that is not there.
FILE* openStoredFile(const char* path);

// What storedFileBytes found.
enum class StoredBytes { kRead, kMissing, kOther };
// The bytes of a regular file of at most limit bytes, shared with every caller
// that reads the same file while it is unchanged: read anew only when one stat
// shows it changed, or changed too recently for its times to tell. kMissing
// when nothing is at the path; kOther for anything else (not a regular file,
// larger than limit, unreadable), which the caller reads by other means.
StoredBytes storedFileBytes(const char* path, size_t limit, std::shared_ptr<const std::string>& bytes);

// Opens a file to be written whole (mode "wb", or "w" for text); *made tells
// whether this open created it. The open does not wait for a FIFO's reader.
FILE* openOutputFile(const char* path, const char* mode, bool* made);
// After a failed write: removes the path only when the open made it and it is
// a regular file, so that a device or a file that stood there is never deleted.
void discardOutputFile(const char* path, bool made);

}  // namespace qor_platform
