// System information, the local clock, run-time procedure look-up, folders and
// the account calls of the Win32 stand-in. Linux claims no Windows version; the
// tests set the clock, the version record, the processor architecture, the
// metrics and the memory size through the qor_platform setters.
#pragma once
#include <cstdint>
#include <string>

#include "win32/files.h"
#include "win32/types.h"

typedef uint64_t DWORDLONG;
typedef DWORD LCID;
typedef intptr_t (*FARPROC)();

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

void GetLocalTime(LPSYSTEMTIME time);
// The C runtime's 64-bit time(): seconds since 1970-01-01 00:00 UTC, also stored
// through out when given. A scripted clock (qor_platform::setSecondsClock) is followed.
int64_t _time64(int64_t* out);

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
#define VER_SUITE_ENTERPRISE 0x0002
#define VER_SUITE_PERSONAL 0x0200
#define VER_SUITE_BLADE 0x0400
#define VER_SUITE_DATACENTER 0x0080
#define VER_SUITE_STORAGE_SERVER 0x2000
#define VER_SUITE_COMPUTE_SERVER 0x4000
#define VER_SUITE_WH_SERVER 0x8000

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

// The size field must be that of OSVERSIONINFOW (276) or OSVERSIONINFOEXW (284).
BOOL GetVersionExW(LPOSVERSIONINFOW info);

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

typedef struct _SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

void GetSystemInfo(LPSYSTEM_INFO info);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_SERVERR2 89
// Headless: every metric is 0 unless a test set it.
int GetSystemMetrics(int index);

typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

// dwLength must be the size of the record.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);

// A procedure exported by a loaded module (the module handles of win32/module.h);
// null when the module or the name is unknown. Nothing is ever loaded.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// The user's language from LC_ALL, LC_MESSAGES or LANG (the first that is set),
// as a locale identifier with the default sub-language; 0x0409 when unknown.
LCID GetUserDefaultLCID();

BOOL RemoveDirectoryW(LPCWSTR name);

// Accounts: one user, the effective one; root is the administrator.
typedef void* PSID;
typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;
typedef struct _SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
} SID_AND_ATTRIBUTES;
typedef struct _TOKEN_USER {
    SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;
typedef enum _TOKEN_INFORMATION_CLASS { TokenUser = 1 } TOKEN_INFORMATION_CLASS;
typedef enum _SID_NAME_USE { SidTypeUser = 1, SidTypeAlias = 4 } SID_NAME_USE, *PSID_NAME_USE;
typedef DWORD* PDWORD;
typedef BOOL* PBOOL;

#define SECURITY_NT_AUTHORITY \
    {                         \
        { 0, 0, 0, 0, 0, 5 }  \
    }
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u

// The pseudo-handle of the calling process.
HANDLE GetCurrentProcess();
// Tokens are handles that CloseHandle releases.
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information, DWORD length, PDWORD returned);
// Sizes count UTF-16 units with the terminator; too small answers
// ERROR_INSUFFICIENT_BUFFER with the sizes needed.
BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                       LPDWORD domainLength, PSID_NAME_USE use);
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
PVOID FreeSid(PSID sid);
BOOL CheckTokenMembership(HANDLE token, PSID sid, PBOOL isMember);

namespace qor_platform {

// The values of the machine key "Hardware\Description\System\CentralProcessor\0"
// ("ProcessorNameString", "Identifier", "VendorIdentifier") taken from the text
// of /proc/cpuinfo (its first processor); false when the text lacks them.
bool processorValueFromCpuInfo(const std::string& cpuInfo, const char* valueName, std::string& value);
// The same from this machine's /proc/cpuinfo.
bool processorValue(const char* valueName, std::string& value);

// Null returns each to the machine's own answer.
void setLocalTime(const SYSTEMTIME* time);
void setSecondsClock(const int64_t* seconds);
void setVersionRecord(const OSVERSIONINFOEXW* record);
void setSystemInfo(const SYSTEM_INFO* info);
// 0 bytes returns to the machine's own size.
void setPhysicalMemory(DWORDLONG bytes);
void setSystemMetric(int index, int value);
void resetSystemMetrics();

}  // namespace qor_platform
