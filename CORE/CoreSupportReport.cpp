/*
 * Collects facts about the machine, the host program and the product, and writes them as one text
 * file to the desktop. Each section builder fills a SectionText on its stack and returns a
 * malloc'd copy that its caller must free. Windows functions that may be absent are looked up by
 * name at run time, and the text falls back or omits a part when they are missing.
 * writeSupportReport calls both builders, adds the product lines and optional extra texts, and
 * writes the parts in a fixed order.
 */
#include "CORE/CoreSupportReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "CORE/CoreFastFile.h"
#include "CORE/CoreHelpers.h"
#include "CORE/CoreSpecialFolder.h"
#include "CORE/CoreStdString.h"
#include "CORE/CoreTextConversion.h"

namespace {

constexpr size_t kSectionBytes = 32768;
constexpr size_t kFieldBytes = 256;
constexpr DWORD kExecutableUnits = 1024;

// A fixed working area; appends stop at its end, cut at a character.
class SectionText {
public:
    // Only the first byte is set; the rest is never read before an append writes it, because the
    // text stays terminated at m_length.
    SectionText() { m_text[0] = 0; }
    void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // After one cut nothing more is accepted, not even a text that would fit, so the section
        // ends at the cut instead of continuing with a gap.
        if (m_full) return;
        va_list args;
        va_start(args, format);
        // room includes the terminator: with 10 bytes left, 9 characters fit and 10 count as cut.
        size_t room = sizeof m_text - m_length;
        int n = std::vsnprintf(m_text + m_length, room, format, args);
        va_end(args);
        if (n < 0) {
            // Restores the old end, dropping whatever a failed format left behind.
            m_text[m_length] = 0;
        } else if (static_cast<size_t>(n) >= room) {
            cutAtCharacterBoundary(m_text, sizeof m_text - 1);
            // The boundary cut may have moved the end back, so the length is measured again.
            m_length = std::strlen(m_text);
            m_full = true;
        } else {
            m_length += static_cast<size_t>(n);
        }
    }
    // The caller owns the result and releases it with free. It is null when the allocation fails.
    char* copy() const {
        char* out = static_cast<char*>(std::malloc(m_length + 1));
        if (out) std::memcpy(out, m_text, m_length + 1);
        return out;
    }

private:
    char m_text[kSectionBytes];
    size_t m_length = 0;
    bool m_full = false;
};

// Copies text into a zeroed field, cut at a character.
void copyField(char (&field)[kFieldBytes], const char* text) {
    std::memset(field, 0, sizeof field);
    copyTextInto(field, sizeof field, text);
}

// UTF-8 of a UTF-16 text of at most units units (terminated or not).
std::string utf8Of(const WCHAR* text, size_t units) {
    // Reads exactly units units, so the source array must be at least that large even if its text
    // ends earlier.
    std::u16string wide(text, units);
    // Drops everything from the first NUL on. For an unterminated source, c_str supplies the
    // terminator that the length count needs.
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    char* converted = wideToUtf8(wide.c_str());
    std::string out = converted ? converted : "";
    // Freed only after out has taken its own copy.
    freeConvertedText(converted);
    return out;
}

// A procedure of an already loaded module, found by name; null when absent.
template <typename Procedure>
Procedure lookUp(const WCHAR* module, const char* name) {
    // GetModuleHandleW neither loads the module nor adds a reference, so a module nobody has
    // loaded gives null here.
    HMODULE handle = GetModuleHandleW(module);
    FARPROC found = handle ? GetProcAddress(handle, name) : nullptr;
    // Nothing checks the signature: Procedure must match the real function exactly.
    return reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(found));
}

// Maps the code written by GetProductInfo. An unlisted code gives an empty string, not null, so
// the result can go straight to %s.
const char* editionOfProductType(DWORD type) {
    switch (type) {
    case 1: return "Ultimate Edition";
    case 2: return "Home Basic Edition";
    case 3: return "Home Premium Edition";
    case 4: return "Enterprise Edition";
    case 6: return "Business Edition";
    case 7: return "Standard Edition";
    case 8: return "Datacenter Edition";
    case 9: return "Small Business Server";
    case 10: return "Enterprise Edition";
    case 11: return "Starter Edition";
    case 12: return "Datacenter Edition (core installation)";
    case 13: return "Standard Edition (core installation)";
    case 14: return "Enterprise Edition (core installation)";
    case 15: return "Enterprise Edition for Itanium-based Systems";
    case 17: return "Web Server Edition";
    case 18: return "Cluster Server Edition";
    case 25: return "Small Business Server Premium Edition";
    case 48: return "Professional";
    default: return "";
    }
}

void appendProductName(SectionText& out, const OSVERSIONINFOEXW& v, WORD architecture) {
    // Anything that is not a workstation, domain controllers included, takes the server names.
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    const WORD suite = v.wSuiteMask;
    if (v.dwMajorVersion == 6) {
        // The row is the minor version, the column 0 for a workstation and 1 for a server: 6.1 on
        // a workstation picks "Windows 7 ". The trailing blank separates the edition that follows.
        static const char* const kNames[3][2] = {{"Windows Vista ", "Windows Server 2008 "},
                                                 {"Windows 7 ", "Windows Server 2008 R2 "},
                                                 {"Windows 8 ", "Windows Server 2012 "}};
        if (v.dwMinorVersion < 3) out.append("%s", kNames[v.dwMinorVersion][workstation ? 0 : 1]);
        typedef BOOL (*ProductInfo)(DWORD, DWORD, DWORD, DWORD, DWORD*);
        ProductInfo productInfo = lookUp<ProductInfo>(u"kernel32.dll", "GetProductInfo");
        // Starts at 0, which has no listed edition, so a call that leaves it untouched adds no
        // text.
        DWORD type = 0;
        if (productInfo) {
            productInfo(v.dwMajorVersion, v.dwMinorVersion, 0, 0, &type);
            out.append("%s", editionOfProductType(type));
        }
    } else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2) {
        // The first match wins, so the R2 metric outranks the suite bits. The names ending in a
        // comma expect the edition appended below.
        if (GetSystemMetrics(SM_SERVERR2) != 0)
            out.append("Windows Server 2003 R2, ");
        else if (suite & VER_SUITE_STORAGE_SERVER)
            out.append("Windows Storage Server 2003");
        else if (suite & VER_SUITE_WH_SERVER)
            out.append("Windows Home Server");
        else if (workstation && architecture == PROCESSOR_ARCHITECTURE_AMD64) {
            out.append("Windows XP Professional x64 Edition");
        } else {
            out.append("Windows Server 2003, ");
        }
        if (!workstation) {
            if (architecture == PROCESSOR_ARCHITECTURE_IA64) {
                if (suite & VER_SUITE_DATACENTER)
                    out.append("Datacenter Edition for Itanium-based Systems");
                else if (suite & VER_SUITE_ENTERPRISE)
                    out.append("Enterprise Edition for Itanium-based Systems");
            } else if (architecture == PROCESSOR_ARCHITECTURE_AMD64) {
                // Datacenter is tested before Enterprise, so a system with both bits set is shown
                // as Datacenter. The other server branches keep this order too.
                if (suite & VER_SUITE_DATACENTER)
                    out.append("Datacenter x64 Edition");
                else if (suite & VER_SUITE_ENTERPRISE)
                    out.append("Enterprise x64 Edition");
                else
                    out.append("Standard x64 Edition");
            } else {
                if (suite & VER_SUITE_COMPUTE_SERVER)
                    out.append("Compute Cluster Edition");
                else if (suite & VER_SUITE_DATACENTER)
                    out.append("Datacenter Edition");
                else if (suite & VER_SUITE_ENTERPRISE)
                    out.append("Enterprise Edition");
                else if (suite & VER_SUITE_BLADE)
                    out.append("Web Edition");
                else
                    out.append("Standard Edition");
            }
        }
    } else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1) {
        out.append("Windows XP %s", (suite & VER_SUITE_PERSONAL) ? "Home Edition" : "Professional");
    } else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0) {
        out.append("Windows 2000 ");
        if (workstation)
            out.append("Professional");
        else if (suite & VER_SUITE_DATACENTER)
            out.append("Datacenter Server");
        else if (suite & VER_SUITE_ENTERPRISE)
            out.append("Advanced Server");
        else
            out.append("Server");
    }
}

void appendOperatingSystem(SectionText& out) {
    OSVERSIONINFOEXW v;
    std::memset(&v, 0, sizeof v);
    // The size must be set before the call; it tells Windows that the extended structure, with
    // suite and product type, was passed.
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) return;
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    typedef void (*NativeSystemInfo)(SYSTEM_INFO*);
    // GetNativeSystemInfo reports the real processor even to a 32-bit process on 64-bit Windows,
    // where GetSystemInfo describes the emulated one. The latter is only the fallback.
    NativeSystemInfo native = lookUp<NativeSystemInfo>(u"kernel32.dll", "GetNativeSystemInfo");
    if (native)
        native(&info);
    else
        GetSystemInfo(&info);
    // Systems not of the NT family, and NT up to version 4, get just an empty line.
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT || v.dwMajorVersion <= 4) {
        out.append("\n");
        return;
    }
    out.append("Microsoft ");
    appendProductName(out, v, info.wProcessorArchitecture);
    std::string servicePack = utf8Of(v.szCSDVersion, 128);
    // Without a service pack the field is empty and its line is left out.
    if (!servicePack.empty()) out.append("\n%s\n", servicePack.c_str());
    out.append("\nBuild %d\n\n", static_cast<int>(v.dwBuildNumber));
    if (v.dwMajorVersion >= 6) {
        const char* bits = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? "64"
                           : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? "32"
                                                                                         : "";
        out.append("System type: %s-bit Operating System\n", bits);
    }
    out.append("\n");
}

void appendProcessor(SectionText& out) {
    HKEY key = nullptr;
    // If the key can't be opened, the section has no processor lines at all.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Hardware\\Description\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    // Each line serves as the format string in the loop below, so it must contain exactly one %s.
    const struct {
        const WCHAR* value;
        const char* line;
    } rows[] = {{u"ProcessorNameString", "Processor  : %s\n"},
                {u"Identifier", "Identifier : %s\n"},
                {u"VendorIdentifier", "Vendor     : %s\n\n"}};
    for (const auto& row : rows) {
        // A value missing or longer than the field shows as empty.
        WCHAR value[128] = {};
        // The size is in bytes, 256 for 128 units, and the call overwrites it with the stored
        // length. It must therefore be reset for each row, or a short value would shrink the room
        // for the next.
        DWORD size = sizeof value;
        DWORD type = 0;
        if (RegQueryValueExW(key, row.value, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS)
            value[0] = 0;
        // Registry strings may lack a terminator; utf8Of is bounded by the 128 units and copes
        // with that.
        out.append(row.line, utf8Of(value, 128).c_str());
    }
    RegCloseKey(key);
}

}  // namespace

// Returns a malloc'd text for the caller to free, or null if the copy could not be allocated.
char* buildSystemSection() {
    SectionText out;
    SYSTEMTIME t;
    GetLocalTime(&t);
    out.append("%04d-%02d-%02d %02d:%02d:%02d\n\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    out.append("-\n- System\n-\n\n");
    appendOperatingSystem(out);
    appendProcessor(out);
    MEMORYSTATUSEX memory;
    std::memset(&memory, 0, sizeof memory);
    // GlobalMemoryStatusEx fails unless the length is set first. The structure is zeroed, so a
    // failure would show 0.00 GB.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    // Divides by 2^30, so 8589934592 bytes show as 8.00.
    float gigabytes = static_cast<float>(static_cast<double>(memory.ullTotalPhys) / 1073741824.0);
    out.append("Installed memory (RAM): %.2f GB\n", gigabytes);
    char user[kFieldBytes];
    bool admin = getUserNameAndAdmin(user, sizeof user);
    out.append("\nUser       : %s\n", user);
    out.append("Admin      : %s\n", admin ? "yes" : "no");
    return out.copy();
}

// The result is owned as in buildSystemSection. The version block appears only if every lookup
// succeeds; otherwise one "not available!" line replaces it, and the audio settings follow in
// either case.
char* buildHostSection(int32_t maxBlockSize, float sampleRate, const char* interfaceName) {
    SectionText out;
    out.append("\n-\n- Host\n-\n\n");
    // Zeroed, so a failed call leaves an empty path.
    WCHAR wide[kExecutableUnits] = {};
    GetModuleFileNameW(nullptr, wide, kExecutableUnits);
    std::string executable = utf8Of(wide, kExecutableUnits);
    out.append("Executable : %s\n\n", executable.c_str());
    out.append("VERSIONINFO\n");

    typedef DWORD (*InfoSize)(const char*, DWORD*);
    typedef BOOL (*Info)(const char*, DWORD, DWORD, void*);
    typedef BOOL (*Query)(const void*, const char*, void**, UINT*);
    Info info = lookUp<Info>(u"Version.dll", "GetFileVersionInfoA");
    InfoSize infoSize = lookUp<InfoSize>(u"Version.dll", "GetFileVersionInfoSizeA");
    Query query = lookUp<Query>(u"Version.dll", "VerQueryValueA");
    bool shown = false;
    // All three functions are needed together, so one missing entry skips the whole query.
    if (info && infoSize && query) {
        DWORD ignored = 0;
        // Size 0 means there is no version resource; block then stays null and the queries are
        // skipped.
        DWORD size = infoSize(executable.c_str(), &ignored);
        void* block = size ? std::malloc(size) : nullptr;
        if (block && info(executable.c_str(), 0, size, block)) {
            void* translation = nullptr;
            UINT length = 0;
            // The translation table holds pairs of 16-bit language and code page, so at least 4
            // bytes are needed. Only the first pair is used.
            if (query(block, "\\VarFileInfo\\Translation", &translation, &length) && translation && length >= 4) {
                const WORD* pair = static_cast<const WORD*>(translation);
                char fields[3][kFieldBytes];
                const char* keys[3] = {"CompanyName", "ProductName", "ProductVersion"};
                for (int i = 0; i < 3; ++i) {
                    char subBlock[80];
                    // The pair 0x0409 and 0x04b0 gives "\StringFileInfo\040904b0\CompanyName". The
                    // longest key makes 39 characters, well within subBlock.
                    std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\%s", pair[0], pair[1],
                                  keys[i]);
                    void* value = nullptr;
                    UINT valueLength = 0;
                    if (query(block, subBlock, &value, &valueLength) && value && valueLength) {
                        // The value may lack its terminator; at most its length is taken.
                        std::string text(static_cast<const char*>(value), valueLength);
                        // value points into block, so the text must be copied out before block is
                        // freed below.
                        copyField(fields[i], text.c_str());
                    } else {
                        copyField(fields[i], "unknown");
                    }
                }
                // The indexes follow keys, where the company comes first, while the report prints
                // the product name first.
                out.append("Name       : %s\nVendor     : %s\nVersion    : %s\n", fields[1], fields[0], fields[2]);
                shown = true;
            }
        }
        // Reached on success and failure alike; free accepts the null left by a size of 0.
        std::free(block);
    }
    if (!shown) out.append("not available!\n\n");
    out.append("MaxBufSize : %i\nSamplerate : %.0f\nInterface  : %s\n\n", maxBlockSize, static_cast<double>(sampleRate),
               interfaceName ? interfaceName : "unknown");
    return out.copy();
}

void writeSupportReport(const char* productName, float sampleRate, int32_t maxBlockSize, const char* version,
                        const char* interfaceName, const char* firstExtra, const char* secondExtra) {
    // Built first but written third, after the system and host sections.
    std::string product = "-\n- Product\n-\n\n";
    appendFormat(product, "Vendor     : Tarnwick Sound / Brannoch Audio\n");
    appendFormat(product, "Product    : %s\n", productName ? productName : "");
    appendFormat(product, "Version    : %s\n", version ? version : "");
    appendFormat(product, "Platform   : %s\n", "WIN_64");
    product += "\n";

    char desktop[2048] = {};
    getSpecialFolderPath(desktop, kSpecialFolderDesktop, nullptr);
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    // The time uses underscores because Windows file names can't contain colons.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d_%02d_%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    // Without a desktop path no report is written. Leaving here, before the sections are built,
    // means there is nothing to free.
    if (!desktop[0]) return;

    char* system = buildSystemSection();
    char* host = buildHostSection(maxBlockSize, sampleRate, interfaceName);
    // A missing system section cancels the report, while a missing host section is merely skipped
    // in the write loop. free accepts host even when it is null.
    if (!system) {
        std::free(host);
        return;
    }
    std::string name = formatString("%s_support_%s.txt", productName ? productName : "", stamp);
    CFastFile file;
    file.init();
    if (file.open("%s/%s", CFastFile::kWrite, desktop, name.c_str())) {
        // This is the order of the parts in the file. The casts give all entries one type, which
        // the braced list needs. Null parts are skipped, and strlen keeps terminators out of the
        // file.
        for (const char* part : {static_cast<const char*>(system), static_cast<const char*>(host), product.c_str(),
                                 firstExtra, secondExtra})
            if (part) file.write(part, static_cast<uint32_t>(std::strlen(part)));
        file.close();
    }
    // Both sections are freed whether or not the file could be opened.
    std::free(system);
    std::free(host);
}
