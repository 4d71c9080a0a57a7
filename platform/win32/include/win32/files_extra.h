// Narrow-path file calls of the Win32 stand-in: the C runtime's shared open,
// delete, a move that never replaces, folder creation and folder scans. Paths
// are single-byte text (taken as UTF-8 here) and '\' counts as '/'.
#pragma once
#include <cstdio>

#include "win32/files.h"

#ifndef _SH_DENYNO
#define _SH_DENYNO 0x40
#endif

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// Opens a stream; the share flag is accepted but not enforced.
FILE* _fsopen(const char* path, const char* mode, int shareFlag);
BOOL DeleteFileA(const char* name);
// Fails with ERROR_ALREADY_EXISTS when the target exists; never replaces it.
BOOL MoveFileA(const char* existing, const char* target);
BOOL CreateDirectoryA(const char* name, LPSECURITY_ATTRIBUTES security);
DWORD GetFileAttributesA(const char* name);
// A name too long for cFileName is skipped. Close with FindClose.
HANDLE FindFirstFileA(const char* pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
