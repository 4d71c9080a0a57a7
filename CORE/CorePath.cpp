/*
 * Takes path texts apart, rewrites their separators and creates the folders along them. One scan
 * finds the offsets of drive, folder, title and extension, and the part getters and extension
 * tests copy their piece from those offsets, cut to a fixed length. Folder creation and relative
 * paths start from a shortened copy that uses '/' alone, which the prefix walk relies on. Getters
 * called without an output share nothing but a buffer per thread and operation, so a result must
 * be used or copied before the same call is repeated.
 */
#include "CORE/CorePath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

namespace {

constexpr size_t kWorkLength = 1023;
const char kForbidden[] = "^:*.\",/\\[];|=<>";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

struct PathParts {
    size_t driveEnd = 0;
    size_t folderEnd = 0;  // the folder is [driveEnd, folderEnd)
    size_t titleEnd = 0;   // the title is [folderEnd, titleEnd)
    size_t extBegin = 0;   // the extension is [extBegin, length)
    size_t length = 0;
};

// All offsets come from one pass over the text, without changing it. "C:/a/b.wav" gives driveEnd
// 2, folderEnd 5, titleEnd and extBegin 6 and length 10, so the parts are "C:", "/a/", "b" and
// ".wav".
PathParts partsOf(const char* path) {
    PathParts p;
    p.length = std::strlen(path);
    p.driveEnd = p.length >= 2 && path[1] == ':' ? 2 : 0;
    size_t nameEnd = p.driveEnd;
    while (nameEnd < p.length && path[nameEnd] != ':') ++nameEnd;
    p.folderEnd = p.driveEnd;
    for (size_t i = p.driveEnd; i < nameEnd; ++i)
        if (isSeparator(path[i])) p.folderEnd = i + 1;
    size_t dot = SIZE_MAX;
    // The search starts behind the folder, so a dot in a folder name does not count: "a.b/c" has
    // the title "c" and no extension. A name such as ".ini" is all extension with an empty title.
    for (size_t i = p.folderEnd; i < nameEnd; ++i)
        if (path[i] == '.') dot = i;
    if (dot != SIZE_MAX) {
        p.titleEnd = p.extBegin = dot;
    } else {
        p.titleEnd = nameEnd;
        p.extBegin = nameEnd < p.length ? nameEnd : p.length;
    }
    return p;
}

// Copies [begin, end) cut to kPathPartLength characters.
char* copyPart(char* out, const char* path, size_t begin, size_t end) {
    // An empty or reversed range gives an empty text. The output needs kPathPartLength + 1 bytes
    // and must not overlap the path, since memcpy is used.
    size_t n = end > begin ? end - begin : 0;
    if (n > static_cast<size_t>(kPathPartLength)) n = kPathPartLength;
    std::memcpy(out, path + begin, n);
    out[n] = 0;
    return out;
}

const char* safe(const char* text) { return text ? text : ""; }

// Folds only A to Z, independent of the locale, so other UTF-8 bytes must match exactly. Comparing
// before testing for the terminator makes a shorter text differ from a longer one that begins with
// it.
bool equalsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// The first kWorkLength bytes of a path with '\' turned into '/'.
std::string workCopy(const char* path) {
    std::string s(safe(path));
    if (s.size() > kWorkLength) s.resize(kWorkLength);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Walks a path from one '/' to the next, creating each prefix.
void createPrefixes(const std::string& path, char separator) {
    std::string prefix;
    for (char c : path) {
        if (c == '/') {
            prefix.push_back(separator);
            _mkdir(prefix.c_str());
        } else {
            prefix.push_back(c);
        }
    }
}

}  // namespace

char* convertSlashes(int mode, const char* text, char* output) {
    static thread_local char own[kSlashBufferLength + 1];
    if (!text) return nullptr;
    char from = mode == 2 ? '\\' : '/', to = mode == 2 ? '/' : '\\';
    size_t n = std::strlen(text);
    if (!output) {
        output = own;
        if (n > static_cast<size_t>(kSlashBufferLength)) n = kSlashBufferLength;
    }
    // memmove allows the output to be the text itself. Only the thread's own buffer limits the
    // length; a caller's output receives the whole text and its terminator.
    std::memmove(output, text, n);
    output[n] = 0;
    for (size_t i = 0; i < n; ++i)
        if (output[i] == from) output[i] = to;
    return output;
}

void convertSlashesString(int mode, std::string& text) {
    if (text.size() > static_cast<size_t>(kSlashBufferLength)) text.resize(kSlashBufferLength);
    char from = mode == 2 ? '\\' : '/', to = mode == 2 ? '/' : '\\';
    for (char& c : text)
        if (c == from) c = to;
}

void toSlashes(char* text) {
    for (; text && *text; ++text)
        if (*text == '\\') *text = '/';
}

void toBackslashes(char* text) {
    for (; text && *text; ++text)
        if (*text == '/') *text = '\\';
}

void ensureTrailingSlash(char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    // The test of n keeps an empty text from being read at index -1.
    if (n && isSeparator(text[n - 1])) return;
    text[n] = '/';
    text[n + 1] = 0;
}

void ensureTrailingSlashString(std::string& text) {
    if (text.empty() || !isSeparator(text.back())) text.push_back('/');
}

void splitPath(const char* path, char* drive, char* folder, char* title, char* extension) {
    path = safe(path);
    PathParts p = partsOf(path);
    if (drive) copyPart(drive, path, 0, p.driveEnd);
    // When the caller takes no drive, the folder starts at 0, so the drive is not lost from the
    // result.
    if (folder) copyPart(folder, path, drive ? p.driveEnd : 0, p.folderEnd);
    if (title) copyPart(title, path, p.folderEnd, p.titleEnd);
    if (extension) copyPart(extension, path, p.extBegin, p.length);
}

char* getFileTitleInto(const char* path, char* output) {
    static thread_local char own[kPathPartLength + 1];
    path = safe(path);
    PathParts p = partsOf(path);
    return copyPart(output ? output : own, path, p.folderEnd, p.titleEnd);
}

char* getFileExtensionInto(const char* path, char* output) {
    static thread_local char own[kPathPartLength + 1];
    path = safe(path);
    PathParts p = partsOf(path);
    return copyPart(output ? output : own, path, p.extBegin, p.length);
}

char* getFolderPathInto(const char* path, char* output) {
    static thread_local char own[kPathPartLength + 1];
    path = safe(path);
    PathParts p = partsOf(path);
    return copyPart(output ? output : own, path, 0, p.folderEnd);
}

const char* getFileTitle(const char* path) {
    // This buffer is separate from the one getFileTitleInto uses for a null output, so a result of
    // one does not overwrite a result of the other.
    static thread_local char buffer[kPathPartLength + 1];
    return getFileTitleInto(path, buffer);
}

const char* getFileExtension(const char* path) {
    static thread_local char buffer[kPathPartLength + 1];
    return getFileExtensionInto(path, buffer);
}

const char* getFolderPath(const char* path) {
    static thread_local char buffer[kPathPartLength + 1];
    return getFolderPathInto(path, buffer);
}

std::string getFolderPathString(const char* path) {
    char buffer[kPathPartLength + 1];
    return getFolderPathInto(path, buffer);
}

std::string getFileExtensionString(const char* path) {
    char buffer[kPathPartLength + 1];
    return getFileExtensionInto(path, buffer);
}

// Cutting at '/' and then at '\' handles mixed separators: "a\b/c.wav" gives "c.wav". A bare
// "C:c.wav" gives the same, because the drive belongs to neither title nor extension.
std::string getFileNameString(const char* path) {
    std::string name(safe(path));
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    slash = name.rfind('\\');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    char title[kPathPartLength + 1], extension[kPathPartLength + 1];
    return std::string(getFileTitleInto(name.c_str(), title)) + getFileExtensionInto(name.c_str(), extension);
}

bool hasExtension(const char* path, const char* extension) {
    char own[kPathPartLength + 1];
    // A path without an extension matches an empty or null extension.
    return equalsNoCase(getFileExtensionInto(path, own), safe(extension));
}

bool hasExtensionInList(const char* path, const char* list) {
    char own[kPathPartLength + 1];
    const char* ext = getFileExtensionInto(path, own);
    if (*ext == '.') ++ext;
    std::string items(safe(list));
    size_t begin = 0;
    // The bound includes items.size() so that an empty last item ends the loop normally. For
    // "wav|.aif" the items are [0, 3) and [4, 8), and "x.AIF" matches the second after both dots
    // are dropped.
    while (begin <= items.size()) {
        size_t end = items.find('|', begin);
        if (end == std::string::npos) end = items.size();
        std::string item = items.substr(begin, end - begin);
        if (!item.empty() && item[0] == '.') item.erase(0, 1);
        // Empty items are passed over, so a path without an extension matches no list, not even
        // "wav||aif".
        if (!item.empty() && equalsNoCase(item.c_str(), ext)) return true;
        begin = end + 1;
    }
    return false;
}

// strchr also finds the terminator of the set, so 0 needs its own test to count as allowed.
bool isValidFileNameChar(char c) { return c == 0 || std::strchr(kForbidden, c) == nullptr; }

// The dot is among the forbidden characters, so "a/b.wav" becomes "abwav"; pass a title and add
// the extension afterwards. The result can be empty.
std::string sanitizeFileName(const char* text) {
    std::string out;
    for (const char* p = safe(text); *p; ++p)
        if (isValidFileNameChar(*p)) out.push_back(*p);
    return out;
}

void normalizePath(std::string& path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    // Doubled separators have to go before the parent steps. In "a/b//../c" the text before "/.."
    // would otherwise end in '/', and only that '/' would be removed instead of the folder "b".
    for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
    // In "a/b/../c" the match is at 3, "a/b" is cut back to "a", and the rest "/c" is joined to
    // give "a/c". Each round removes at least three characters, so the loop ends. Searching from 1
    // leaves a "/.." at the very start alone.
    for (size_t at; (at = path.find("/..", 1)) != std::string::npos;) {
        std::string before = path.substr(0, at);
        size_t slash = before.rfind('/');
        if (slash != std::string::npos && slash != 0) before.resize(slash);
        path = before + path.substr(at + 3);
    }
    if (path.empty() || path.back() != '/') path.push_back('/');
    for (char& c : path)
        if (c == '/') c = '\\';
}

std::string relativePath(const char* base, const char* path) {
    std::string b = workCopy(base), p = workCopy(path);
    if (p.find(b) == std::string::npos) return p;
    // The result keeps '/' as separator. With base "C:\a\" the path "C:\a\b.wav" gives "b.wav";
    // without the base's last separator it gives "/b.wav". The comparison respects letter case.
    return p.substr(b.size());
}

void toUpperInPlace(char* text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // UTF-8 bytes can have where char is signed.
    for (; text && *text; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

char* replaceNumber(char* output, const char* text, int number) {
    if (!text || !output) return nullptr;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(text + i, &end, 10);
        // A value of 0 means either no digits here or a zero, and both move the search on by one
        // character. Leading zeros belong to the number found: "a007b" with 12 gives "a12b".
        if (v == 0 || end == text + i) continue;
        std::string result(text, i);
        result += std::to_string(number);
        result += end;
        // The result is complete in its own string before the output is written, so output and
        // text may be the same buffer if it has the room.
        std::memcpy(output, result.c_str(), result.size() + 1);
        return output;
    }
    return nullptr;
}

char* replaceNumberInPlace(char* text, int number) {
    if (!text) return nullptr;
    // The 20 spare bytes cover the longest int, 11 characters with its sign, and the terminator.
    std::vector<char> work(std::strlen(text) + 20);
    if (!replaceNumber(work.data(), text, number)) return nullptr;
    // The text may grow, as when "a9" becomes "a10", so the caller's buffer needs room for the
    // longer number. When no number is found the text stays as it was.
    std::memcpy(text, work.data(), std::strlen(work.data()) + 1);
    return text;
}

// No '/' is appended here, so for "a/b/c.wav" the walk stops after "a\b\" and the file name is not
// made into a folder.
void createDirectoryPath(const char* path) { createPrefixes(workCopy(path), '\\'); }

// The added '/' makes the walk create the last folder too. The answer is true whatever _mkdir
// returned, so it does not tell whether the folder exists.
bool createDirectoryPathCore(const char* path) {
    std::string p = workCopy(path);
    if (p.empty() || p.back() != '/') p.push_back('/');
    createPrefixes(p, '/');
    return true;
}

void createFolderTree(const char* path) {
    std::string p = workCopy(path);
    // An empty path must leave before the '/' is added, or the walk would try to create the root.
    if (p.empty()) return;
    if (p.back() != '/') p.push_back('/');
    createPrefixes(p, '\\');
}
