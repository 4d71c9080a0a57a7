/*
 * Answers Win32 queries about time, version, hardware, memory, locale, modules and user identity
 * with Linux calls. The setters in qor_platform store overrides in globals guarded by gLock, and
 * the matching queries consult these before, or in place of, the real system. Identity flows
 * through a chain: OpenProcessToken gives a handle, GetTokenInformation builds a SID from the
 * effective user id, and LookupAccountSidW turns that SID back into a user and host name. The
 * processor lookup at the end parses /proc/cpuinfo, with its text parser separate from the file
 * reading.
 */
#include "win32/system.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "win32/module.h"
#include "win32/threads.h"

namespace {

// Guards the override values below. It is not recursive, so code holding it must not call another
// function here that takes it.
std::mutex gLock;
std::optional<SYSTEMTIME> gClock;
std::optional<int64_t> gSeconds;
std::optional<OSVERSIONINFOEXW> gVersion;
std::optional<SYSTEM_INFO> gSystemInfo;
// Zero means no override, so this one needs no optional.
DWORDLONG gMemory = 0;
std::map<int, int> gMetrics;

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The stand-in's SIDs: revision 1, the NT authority and up to eight sub-authorities.
struct StandInSid {
    BYTE revision;
    BYTE count;
    SID_IDENTIFIER_AUTHORITY authority;
    // Only the first count entries are meaningful. A SID inside a token buffer is cut off after
    // them, so copying a whole StandInSid from a caller's pointer could read past its end.
    DWORD sub[8];
};
// First sub-authority of the user SIDs built here; the second one carries the Unix user id.
constexpr DWORD kUserRid = 21;

// Bytes in use, not the size of the struct: with two sub-authorities that is 8 + 2 * 4 = 16.
size_t sidLength(const StandInSid* sid) { return offsetof(StandInSid, sub) + sid->count * sizeof(DWORD); }

// Accepts null and answers false. The limit of eight keeps later reads of sub inside the array.
bool isNtSid(const StandInSid* sid) {
    static const BYTE nt[6] = {0, 0, 0, 0, 0, 5};
    return sid && sid->revision == 1 && sid->count <= 8 && std::memcmp(sid->authority.Value, nt, 6) == 0;
}

WORD machineArchitecture() {
    struct utsname name;
    if (::uname(&name) != 0) return PROCESSOR_ARCHITECTURE_UNKNOWN;
    std::string m = name.machine;
    if (m == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
    if (m == "aarch64" || m == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
    if (m == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
    // Matches i386 to i686; the second character is not checked.
    if (m.size() == 4 && m[0] == 'i' && m.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

// Supports the usual two calls: the first learns the size from have, the second passes a buffer
// that large.
BOOL insufficient(LPDWORD have, DWORD need) {
    *have = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
}

}  // namespace

// The seconds override is separate from the one GetLocalTime uses, so setting one clock does not
// move the other.
int64_t _time64(int64_t* out) {
    int64_t now;
    {
        std::lock_guard<std::mutex> g(gLock);
        now = gSeconds ? *gSeconds : int64_t(std::time(nullptr));
    }
    if (out) *out = now;
    return now;
}

void GetLocalTime(LPSYSTEMTIME out) {
    if (!out) return;
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gClock) {
            *out = *gClock;
            return;
        }
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // The C library counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
    out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    // The caller's size field tells which of the two structures it passed, so it must be set
    // before the call.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // With no override the record stays zero apart from its size, and the call still succeeds.
    OSVERSIONINFOEXW record = {};
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gVersion) record = *gVersion;
    }
    DWORD size = info->dwOSVersionInfoSize;
    // The copy below also overwrites the size field, so the caller's own value is put in first; an
    // override might carry another.
    record.dwOSVersionInfoSize = size;
    // An override may come with an unterminated text; this closes it at its last element.
    record.szCSDVersion[127] = 0;
    // The shorter structure is a prefix of the longer one, so copying just the caller's size suits
    // both and stays within its buffer.
    std::memcpy(info, &record, size);
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gSystemInfo) {
            *info = *gSystemInfo;
            return;
        }
    }
    std::memset(info, 0, sizeof *info);
    info->wProcessorArchitecture = machineArchitecture();
    long page = ::sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwAllocationGranularity = 65536;
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? static_cast<DWORD>(cpus) : 1;
    // One bit per processor: four processors give 0xF. The loop stops at 64 because a wider shift
    // is undefined, while the reported count itself is not capped.
    for (DWORD i = 0; i < info->dwNumberOfProcessors && i < 64; ++i) info->dwActiveProcessorMask |= DWORD_PTR(1) << i;
}

int GetSystemMetrics(int index) {
    std::lock_guard<std::mutex> g(gLock);
    // An index nobody has set reads as 0, and find avoids adding an entry for it.
    auto it = gMetrics.find(index);
    return it == gMetrics.end() ? 0 : it->second;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return FALSE;
    // sysinfo counts memory in units of mem_unit bytes; a zero unit is taken as one byte.
    DWORDLONG unit = si.mem_unit ? si.mem_unit : 1;
    status->ullTotalPhys = si.totalram * unit;
    status->ullAvailPhys = si.freeram * unit;
    {
        std::lock_guard<std::mutex> g(gLock);
        if (gMemory) {
            status->ullTotalPhys = gMemory;
            // Free memory may not exceed the overridden total, or the unsigned load calculation
            // below would wrap.
            if (status->ullAvailPhys > gMemory) status->ullAvailPhys = gMemory;
        }
    }
    // The page file figures are memory plus swap, so they must come after the override has been
    // applied.
    status->ullTotalPageFile = status->ullTotalPhys + si.totalswap * unit;
    status->ullAvailPageFile = status->ullAvailPhys + si.freeswap * unit;
    status->ullTotalVirtual = 0x7FFFFFFE0000ull;
    status->ullAvailVirtual = status->ullTotalVirtual;
    status->ullAvailExtendedVirtual = 0;
    // With 8 GB in total and 2 GB available, 2 * 100 / 8 is 25 and the load is 75. A zero total
    // would divide by zero, hence the test.
    status->dwMemoryLoad =
        status->ullTotalPhys ? static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys) : 0;
    return TRUE;
}

// A module handle here is the load address of a shared object, not a dlopen handle. The function
// therefore gets a temporary dlopen handle for the same object, looks the name up and closes it
// again.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Dl_info info;
    void* object = nullptr;
    if (module == GetModuleHandleW(nullptr)) {
        object = ::dlopen(nullptr, RTLD_LAZY);
    } else if (::dladdr(module, &info) && info.dli_fbase == static_cast<void*>(module) && info.dli_fname) {
        // RTLD_NOLOAD yields a handle only if the object is already loaded, so a lookup cannot
        // bring a library in. The dlclose below gives back just the reference taken here.
        object = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    if (!object) {
        SetLastError(126L);  // ERROR_MOD_NOT_FOUND
        return nullptr;
    }
    void* symbol = ::dlsym(object, name);
    ::dlclose(object);
    if (!symbol) SetLastError(127L);  // ERROR_PROC_NOT_FOUND
    return reinterpret_cast<FARPROC>(symbol);
}

// The first non-empty variable decides, even if its language is not in the table. "de_DE.UTF-8" is
// cut to "de" and gives 0x400 | 0x07 = 0x0407. The region is dropped, so "en_GB" gives 0x0409, as
// do "C" and an unset locale.
LCID GetUserDefaultLCID() {
    static const struct {
        const char* code;
        DWORD language;
    } kLanguages[] = {{"en", 0x09}, {"de", 0x07}, {"ja", 0x11}, {"fr", 0x0C}, {"es", 0x0A}, {"it", 0x10},
                      {"nl", 0x13}, {"pt", 0x16}, {"ru", 0x19}, {"zh", 0x04}, {"ko", 0x12}, {"sv", 0x1D},
                      {"pl", 0x15}, {"da", 0x06}, {"fi", 0x0B}, {"nb", 0x14}, {"cs", 0x05}, {"tr", 0x1F}};
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    std::string code;
    for (const char* p = value; p && *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p)
        code += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    for (const auto& l : kLanguages)
        if (code == l.code) return (1u << 10) | l.language;
    return 0x0409;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = qor_platform::pathFromWide(name);
    if (::rmdir(path.c_str()) != 0) {
        SetLastError(qor_platform::errorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

// The token is a plain unnamed event that holds no identity; the requested access is ignored. Only
// the pseudo handle from GetCurrentProcess is accepted.
BOOL OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
    if (!token || process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return *token ? TRUE : FALSE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information, DWORD length,
                         PDWORD returned) {
    if (!token || token == INVALID_HANDLE_VALUE || kind != TokenUser || !returned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // User id 1000 becomes the sub-authorities 21 and 1000, the form LookupAccountSidW and
    // CheckTokenMembership recognise.
    StandInSid sid = {1, 2, SECURITY_NT_AUTHORITY, {kUserRid, static_cast<DWORD>(::geteuid())}};
    // The SID sits directly behind the TOKEN_USER in the same buffer, so the size covers both.
    DWORD need = static_cast<DWORD>(sizeof(TOKEN_USER) + sidLength(&sid));
    if (!information || length < need) return insufficient(returned, need);
    TOKEN_USER* user = static_cast<TOKEN_USER*>(information);
    void* sidBytes = static_cast<BYTE*>(information) + sizeof(TOKEN_USER);
    std::memcpy(sidBytes, &sid, sidLength(&sid));
    // This points into the caller's buffer, so the SID lasts only as long as that buffer and must
    // not go to FreeSid.
    user->User.Sid = sidBytes;
    user->User.Attributes = 0;
    *returned = need;
    return TRUE;
}

BOOL LookupAccountSidW(LPCWSTR, PSID sidPointer, LPWSTR name, LPDWORD nameLength, LPWSTR domain, LPDWORD domainLength,
                       PSID_NAME_USE use) {
    StandInSid sid = {};
    // The fixed header is copied first to learn count, and then only as many bytes as that count
    // implies. A count above eight skips the second copy and is rejected by isNtSid.
    if (sidPointer) std::memcpy(&sid, sidPointer, offsetof(StandInSid, sub));
    if (sidPointer && sid.count <= 8) std::memcpy(&sid, sidPointer, sidLength(&sid));
    if (!sidPointer || !nameLength || !domainLength || !isNtSid(&sid) || sid.count != 2 || sid.sub[0] != kUserRid) {
        SetLastError(1332L);  // ERROR_NONE_MAPPED
        return FALSE;
    }
    struct passwd entry, *found = nullptr;
    char scratch[4096];
    // A user id without an entry returns 0 with found left null, so both are tested. The strings
    // in entry point into scratch.
    if (::getpwuid_r(static_cast<uid_t>(sid.sub[1]), &entry, scratch, sizeof scratch, &found) != 0 || !found) {
        SetLastError(1332L);
        return FALSE;
    }
    // Zero filling and holding back one byte keep the name terminated even if it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::u16string wideName = qor_platform::utf16FromUtf8(found->pw_name);
    std::u16string wideDomain = qor_platform::utf16FromUtf8(host);
    DWORD needName = static_cast<DWORD>(wideName.size() + 1);
    DWORD needDomain = static_cast<DWORD>(wideDomain.size() + 1);
    // Both sizes are reported together, so one retry is enough. They include the terminator here
    // but not on success: "user" asks for 5 and later returns 4.
    if (!name || !domain || *nameLength < needName || *domainLength < needDomain) {
        *nameLength = needName;
        *domainLength = needDomain;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(name, wideName.c_str(), needName * sizeof(WCHAR));
    std::memcpy(domain, wideDomain.c_str(), needDomain * sizeof(WCHAR));
    *nameLength = needName - 1;
    *domainLength = needDomain - 1;
    if (use) *use = SidTypeUser;
    return TRUE;
}

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
    if (!authority || !sid || count == 0 || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The full struct is allocated whatever the count, with unused sub-authorities zero. The
    // caller owns it until FreeSid.
    StandInSid* made = static_cast<StandInSid*>(std::calloc(1, sizeof(StandInSid)));
    if (!made) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    made->revision = 1;
    made->count = count;
    made->authority = *authority;
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    std::memcpy(made->sub, subs, count * sizeof(DWORD));
    *sid = made;
    return TRUE;
}

PVOID FreeSid(PSID sid) {
    std::free(sid);
    return nullptr;
}

// The token is ignored and the effective user id decides. The administrators SID matches user id
// 0, and a user SID matches its own id. Any other SID gives FALSE in isMember while the call
// itself succeeds.
BOOL CheckTokenMembership(HANDLE, PSID sidPointer, PBOOL isMember) {
    if (!sidPointer || !isMember) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const StandInSid* sid = static_cast<const StandInSid*>(sidPointer);
    uid_t uid = ::geteuid();
    bool member = false;
    if (isNtSid(sid) && sid->count == 2 && sid->sub[0] == SECURITY_BUILTIN_DOMAIN_RID &&
        sid->sub[1] == DOMAIN_ALIAS_RID_ADMINS)
        member = uid == 0;
    else if (isNtSid(sid) && sid->count == 2 && sid->sub[0] == kUserRid)
        member = sid->sub[1] == static_cast<DWORD>(uid);
    *isMember = member ? TRUE : FALSE;
    return TRUE;
}

namespace qor_platform {

// Returns false for an unknown name or a missing field. On false, value may have been emptied, so
// callers should not count on its old content.
bool processorValueFromCpuInfo(const std::string& cpuInfo, const char* valueName, std::string& value) {
    // Fields of the first processor: the text up to its first empty line.
    std::map<std::string, std::string> fields;
    size_t start = 0;
    while (start < cpuInfo.size()) {
        size_t end = cpuInfo.find('\n', start);
        if (end == std::string::npos) end = cpuInfo.size();
        std::string line = cpuInfo.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            // Blank lines ahead of the first field are skipped; one after it ends the processor's
            // block.
            if (!fields.empty()) break;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        // For an all-blank key, npos + 1 wraps to 0 and the whole key is erased.
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string text = line.substr(colon + 1);
        text.erase(0, text.find_first_not_of(" \t"));
        text.erase(text.find_last_not_of(" \t\r") + 1);
        // emplace keeps the first value when a key repeats.
        fields.emplace(key, text);
    }
    auto field = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    std::string name = valueName ? valueName : "";
    if (name == "ProcessorNameString")
        value = field("model name");
    else if (name == "VendorIdentifier")
        value = field("vendor_id");
    else if (name == "Identifier") {
        std::string family = field("cpu family"), model = field("model"), stepping = field("stepping");
        // All three numbers are required. GenuineIntel with 6, 158 and 10 gives "Intel64 Family 6
        // Model 158 Stepping 10"; any other vendor gets the AMD64 prefix.
        if (family.empty() || model.empty() || stepping.empty()) return false;
        std::string prefix = field("vendor_id") == "GenuineIntel" ? "Intel64" : "AMD64";
        value = prefix + " Family " + family + " Model " + model + " Stepping " + stepping;
    } else {
        return false;
    }
    return !value.empty();
}

// Reads in chunks until a blank line shows up, even one split across two chunks, because the whole
// text is searched each time.
bool processorValue(const char* valueName, std::string& value) {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return false;
    std::string text;
    char chunk[4096];
    size_t n;
    // The first processor's block is enough.
    while (text.find("\n\n") == std::string::npos && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return processorValueFromCpuInfo(text, valueName, value);
}

// The value is copied, so the caller's struct need not outlive the call; null returns GetLocalTime
// to the real clock.
void setLocalTime(const SYSTEMTIME* time) {
    std::lock_guard<std::mutex> g(gLock);
    if (time)
        gClock = *time;
    else
        gClock.reset();
}

void setSecondsClock(const int64_t* seconds) {
    std::lock_guard<std::mutex> g(gLock);
    if (seconds)
        gSeconds = *seconds;
    else
        gSeconds.reset();
}

void setVersionRecord(const OSVERSIONINFOEXW* record) {
    std::lock_guard<std::mutex> g(gLock);
    if (record)
        gVersion = *record;
    else
        gVersion.reset();
}

void setSystemInfo(const SYSTEM_INFO* info) {
    std::lock_guard<std::mutex> g(gLock);
    if (info)
        gSystemInfo = *info;
    else
        gSystemInfo.reset();
}

// Passing 0 removes the override.
void setPhysicalMemory(DWORDLONG bytes) {
    std::lock_guard<std::mutex> g(gLock);
    gMemory = bytes;
}

void setSystemMetric(int index, int value) {
    std::lock_guard<std::mutex> g(gLock);
    gMetrics[index] = value;
}

// Clears the metrics only; the other overrides stay until their own setters reset them.
void resetSystemMetrics() {
    std::lock_guard<std::mutex> g(gLock);
    gMetrics.clear();
}

}  // namespace qor_platform
