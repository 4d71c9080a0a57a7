/*
 * Offers text helpers on caller-owned buffers and printf-style wrappers for file system calls.
 * Most path functions collect their arguments and go through withPath, which formats the path,
 * turns backslashes into slashes, converts it to wide characters and runs the given lambda on both
 * forms. A path that fails on the way gives the function's failure value without touching the file
 * system. Folder deletion combines CDirectoryScan with the wrappers here, and the text helpers cut
 * long UTF-8 text at whole characters.
 */
#include "CORE/CoreHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "CORE/CoreFile.h"
#include "CORE/CoreTextConversion.h"

namespace {

constexpr size_t kTreePathBytes = 260;
constexpr size_t kPathBytes = 520;
constexpr int kWideUnits = 260;
constexpr size_t kSearchBytes = 256;

// Formats the path into area, '\' turned into '/'; false when it does not fit.
bool formatPath(char* area, size_t size, const char* format, va_list args) {
    // formatTextInto accepts a null format as empty text, so that case is refused here separately.
    // A path that was cut is dropped too, since its beginning could name another file.
    if (!formatTextInto(area, size, format, args) || !format) {
        area[0] = 0;
        return false;
    }
    for (char* p = area; *p; ++p)
        if (*p == '\\') *p = '/';
    return true;
}

bool widePath(const char* path, WCHAR (&wide)[kWideUnits]) {
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, kWideUnits) > 0;
}

// Formats and converts the path, then hands both forms to the call.
template <typename Call>
auto withPath(size_t areaSize, const char* format, va_list args, Call call, decltype(call(nullptr, nullptr)) failed) {
    // areaSize sets the length limit and must not exceed this array. The tree functions pass 260,
    // the others 520, and the wide form must fit 260 units in either case.
    char area[kPathBytes];
    WCHAR wide[kWideUnits];
    if (!formatPath(area, areaSize, format, args) || !widePath(area, wide)) return failed;
    return call(area, wide);
}

void lowerCopy(char (&area)[kSearchBytes], const char* text) {
    size_t n = 0;
    for (; text[n] && n < kSearchBytes - 1; ++n)
        area[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    area[n] = 0;
}

}  // namespace

// size must be at least 1. "abé" has 4 bytes; into a buffer of 4 only 3 fit, which would split the
// é, so the result is "ab".
void copyTextInto(char* buffer, size_t size, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    size_t kept = n < size ? n : size - 1;
    std::memcpy(buffer, text ? text : "", kept);
    buffer[kept] = 0;
    if (kept < n) cutAtCharacterBoundary(buffer, kept);
}

// Text that does not fit is kept in shortened form but answered with false, so a caller can use it
// or reject it.
bool formatTextInto(char* buffer, size_t size, const char* format, va_list args) {
    buffer[0] = 0;
    if (!format) return true;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = 0;
        return false;
    }
    if (static_cast<size_t>(n) < size) return true;
    cutAtCharacterBoundary(buffer, size - 1);
    return false;
}

// Steps back over continuation bytes to the last character's lead byte, reads the needed length
// from it and drops the character when it is incomplete. For "ab" and two bytes of a three-byte
// character, length is 4, start is 2, and 2 + 3 > 4 ends the text after "ab". The buffer must
// reach to text[length], where the terminator goes otherwise.
void cutAtCharacterBoundary(char* text, size_t length) {
    if (length == 0) return;
    size_t start = length - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    unsigned char lead = static_cast<unsigned char>(text[start]);
    size_t need = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 1;
    text[start + need > length ? start : length] = 0;
}

// Multiplies by 33 and adds each lowered byte, wrapping at 32 bits. "a" and "A" both give 5381 *
// 33 + 97 = 177670.
uint32_t hashTextNoCase(const char* text) {
    uint32_t hash = 5381;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = hash * 33u + static_cast<uint32_t>(std::tolower(*p));
    return hash;
}

char* backslashesToSlashes(char* text) { return replaceCharacterInText(text, '\\', '/'); }

char* replaceAnyOf(char* text, const char* set) {
    // The loop ends before the terminator is looked up; strchr would find it in any set.
    for (char* p = text; *p; ++p)
        if (std::strchr(set, *p)) *p = '_';
    return text;
}

char* toUpperText(char* text) {
    if (!text) return nullptr;
    // The cast matters for bytes above 127, which a signed char would pass as negative values that
    // toupper does not accept.
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

char* toLowerText(char* text) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

char* replaceCharacterInText(char* text, char from, char to) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
    return text;
}

// n counts from 1: in "a/b/c" the second '/' is at offset 3. An n of 0 finds nothing.
const char* findNthChar(const char* text, char c, int n) {
    for (const char* p = text; *p; ++p)
        if (*p == c && --n == 0) return p;
    return nullptr;
}

// Copies one field and returns the start of the next, so repeated calls walk a list. With stop ','
// the text "a,b" yields "a" and a pointer to "b"; at the end the pointer rests on the terminator.
// The stop is tested before the replacement, and output must hold the field and its terminator.
const char* copyUntil(char* output, const char* text, char stop, char from, char to) {
    if (!text || !output) return text;
    const char* p = text;
    for (; *p && *p != stop; ++p) *output++ = *p == from ? to : *p;
    *output = 0;
    return *p ? p + 1 : p;
}

// Compares lowered copies of at most 255 bytes, so a match beyond that is not found. Lowering goes
// byte by byte, which lets the offset in the copy serve for the original.
const char* findNoCase(const char* text, const char* pattern) {
    char lowText[kSearchBytes], lowPattern[kSearchBytes];
    lowerCopy(lowText, text);
    lowerCopy(lowPattern, pattern);
    const char* found = std::strstr(lowText, lowPattern);
    return found ? text + (found - lowText) : nullptr;
}

const char* findLastNoCase(const char* text, const char* pattern) {
    char lowText[kSearchBytes], lowPattern[kSearchBytes];
    lowerCopy(lowText, text);
    lowerCopy(lowPattern, pattern);
    const char* last = nullptr;
    // Each search resumes one byte after the last hit, so overlapping hits count: "aa" in "aaa" is
    // found at offset 1.
    for (const char* found = std::strstr(lowText, lowPattern); found; found = std::strstr(found + 1, lowPattern)) {
        last = found;
        // An empty pattern also matches at the terminator, and searching on from there would leave
        // the array.
        if (!*found) break;
    }
    return last ? text + (last - lowText) : nullptr;
}

// Stops at the first byte that is no digit: "12ab" gives 12, and a leading sign or space gives 0.
// Values beyond 32 bits wrap.
uint32_t parseUnsigned(const char* text) {
    uint32_t value = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); std::isdigit(*p); ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    return value;
}

// Skips characters that are not hex digits instead of stopping, so "0x1F" gives 31. With more than
// eight digits the last eight remain.
uint32_t parseHex(const char* text) {
    uint32_t value = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        int c = std::toupper(*p);
        if (c >= '0' && c <= '9')
            value = value * 16u + static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16u + static_cast<uint32_t>(c - 'A' + 10);
    }
    return value;
}

// Matches the low byte of the locale id against the table. The row with language 0 ends the search
// and supplies "en" for other languages; output must hold 3 bytes.
char* getUserLanguageCode(char* output) {
    if (!output) return nullptr;
    static const struct {
        int8_t language;
        char code[3];
    } kTable[] = {{0x09, "en"}, {0x07, "de"}, {0x11, "ja"}, {0, "en"}};
    int8_t language = static_cast<int8_t>(GetUserDefaultLCID() & 0xFF);
    size_t i = 0;
    while (kTable[i].language != 0 && kTable[i].language != language) ++i;
    std::memcpy(output, kTable[i].code, 3);
    return output;
}

int32_t createDirectory(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t made = withPath(
        kPathBytes, format, args, [](const char*, const WCHAR* w) { return CreateDirectoryW(w, nullptr) ? 1 : 0; }, 0);
    va_end(args);
    return made;
}

// Creates each parent in turn, then the folder itself: "C:/a/b" makes "C:/a" and then "C:/a/b".
// Results for parents are ignored, because creating one that exists fails.
int32_t createDirectoryTree(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t made = withPath(
        kTreePathBytes, format, args,
        [](const char* formatted, const WCHAR*) {
            char path[kTreePathBytes];
            copyTextInto(path, sizeof path, formatted);
            char prefix[kTreePathBytes];
            for (size_t i = 1; i <= 257 && path[i]; ++i) {
                // Skips the slash after a drive colon, and in a run of slashes acts on the last
                // one. Starting at 1 keeps a leading slash from giving an empty prefix.
                if (path[i] == '/' && path[i - 1] != ':' && path[i + 1] != '/') {
                    std::memcpy(prefix, path, i);
                    prefix[i] = 0;
                    createDirectory("%s", prefix);
                }
            }
            size_t length = std::strlen(path);
            if (length && path[length - 1] == '/') path[length - 1] = 0;
            return createDirectory("%s", path);
        },
        0);
    va_end(args);
    return made;
}

int32_t deleteFile(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t deleted = withPath(
        kPathBytes, format, args, [](const char*, const WCHAR* w) { return DeleteFileW(w) ? 1 : 0; }, 0);
    va_end(args);
    return deleted;
}

int32_t removeDirectory(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t removed = withPath(
        kPathBytes, format, args, [](const char*, const WCHAR* w) { return RemoveDirectoryW(w) ? 1 : 0; }, 0);
    va_end(args);
    return removed;
}

// Goes on when an entry cannot be deleted. The final removal then fails on a folder that is not
// empty, so its result covers the whole tree.
int32_t deleteDirectoryTree(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t removed = withPath(
        kTreePathBytes, format, args,
        [](const char* path, const WCHAR* wide) {
            CDirectoryScan scan;
            // Filter 3 admits hidden and system entries, which would otherwise stay behind and
            // block the removal.
            scan.open(path, false, 3);
            char name[259];
            while (scan.next(name)) {
                if (!name[0]) continue;
                if (name[0] == '/') {
                    if (std::strcmp(name, "/.") == 0 || std::strcmp(name, "/..") == 0) continue;
                    // A linked folder goes as a link; what it points to is not entered.
                    char child[kPathBytes + 260];
                    std::snprintf(child, sizeof child, "%s%s", path, name);
                    struct stat st;
                    if (::lstat(child, &st) == 0 && S_ISLNK(st.st_mode)) {
                        ::unlink(child);
                        continue;
                    }
                    // Names pass as arguments and not as the format, so a '%' in a name is taken
                    // literally.
                    deleteDirectoryTree("%s%s", path, name);
                } else {
                    deleteFile("%s/%s", path, name);
                }
            }
            // Ends the search first, since on Windows an open search handle can keep the folder
            // from being removed.
            scan.close();
            return RemoveDirectoryW(wide) ? 1 : 0;
        },
        0);
    va_end(args);
    return removed;
}

// The arguments for format come after mode, which is why va_start names mode. Any result other
// than 0 is answered as -1.
int32_t fileAccess(const char* format, int mode, ...) {
    va_list args;
    va_start(args, mode);
    int32_t result = withPath(
        kPathBytes, format, args, [mode](const char*, const WCHAR* w) { return _waccess(w, mode); }, -1);
    va_end(args);
    return result == 0 ? 0 : -1;
}

// Answers seconds since 1970, or 0 when the path cannot be formatted or examined.
int64_t getFileModificationTime(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The layer's _stat64 record carries no times; the modification time comes
    // from the file system directly.
    int64_t seconds = withPath(
        kPathBytes, format, args,
        [](const char* path, const WCHAR*) {
            struct stat st;
            return ::stat(path, &st) == 0 ? static_cast<int64_t>(st.st_mtime) : int64_t(0);
        },
        int64_t(0));
    va_end(args);
    return seconds;
}

int32_t getAccessRights(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t rights = withPath(
        kPathBytes, format, args,
        [](const char* path, const WCHAR*) {
            int32_t bits = 0;
            // The pointer as first argument selects the overload from CoreFile, so this is no
            // recursion.
            getAccessRights(&bits, "%s", path);
            return bits;
        },
        0);
    va_end(args);
    return rights;
}

// Does two independent jobs: it fills output with the account name, left empty on failure, and
// answers whether the user is an administrator. A null output skips just the name.
bool getUserNameAndAdmin(char* output, size_t outputSize) {
    if (output && outputSize) {
        output[0] = 0;
        HANDLE token = nullptr;
        // The thread's token comes first, so an impersonating thread reports the user it acts for;
        // other threads have none and fall back to the process token.
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) || !token) {
            token = nullptr;
            if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) token = nullptr;
        }
        if (token) {
            DWORD needed = 0;
            GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
            std::vector<uint8_t> information(needed);
            if (needed && GetTokenInformation(token, TokenUser, information.data(), needed, &needed)) {
                // The Sid points into information, so the vector must live until the lookup is
                // done.
                const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(information.data());
                WCHAR name[260] = {}, domain[260] = {};
                DWORD nameLength = 260, domainLength = 260;
                SID_NAME_USE use;
                if (LookupAccountSidW(nullptr, user->User.Sid, name, &nameLength, domain, &domainLength, &use)) {
                    // One UTF-16 unit takes at most 3 bytes in UTF-8, so the longest name fits
                    // with its terminator.
                    char utf8[260 * 3 + 1];
                    wideToUtf8(name, utf8);
                    copyTextInto(output, outputSize, utf8);
                }
            }
            CloseHandle(token);
        }
    }
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    // The null token means the calling thread's identity. A failed check counts as not being a
    // member.
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}
