/*
 * Lists folder entries, one level or a tree, on top of a Win32 search. CFolderScan builds its
 * pattern in the constructor, starts the search at the first next() and closes it at the end or in
 * the destructor. Each list function runs its own scan; listFolderTree handles the top level and
 * passes subfolders to listFolderLevel, which calls itself with the depth and the name prefix.
 */
#include "CORE/CoreFolder.h"

#include <cstring>

#include "CORE/CoreTextConversion.h"

namespace {

constexpr size_t kNameBytes = 258;
constexpr size_t kFolderLimit = 257;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isDotEntry(const std::string& name) { return name == "/." || name == "/.."; }

// A wide entry name as UTF-8, cut to kNameBytes - 1 bytes.
std::string entryName(const WCHAR* wide) {
    char* utf8 = wideToUtf8(wide);
    std::string name = utf8 ? utf8 : "";
    freeConvertedText(utf8);
    if (name.size() > kNameBytes - 1) name.resize(kNameBytes - 1);
    return name;
}

std::string joined(const char* path, const std::string& name) { return std::string(path ? path : "") + name; }

}  // namespace

CFolderScan::CFolderScan(const char* path, bool create, int32_t filterBits)
    : folder(path ? path : ""), filter(filterBits), handle(INVALID_HANDLE_VALUE) {
    std::memset(&findData, 0, sizeof findData);
    pattern[0] = 0;
    if (folder.empty() || !isSeparator(folder.back())) folder.push_back('/');
    std::string base = folder.substr(0, folder.size() - 1);
    if (base.size() > kFolderLimit) {
        finished = true;
        return;
    }
    std::memcpy(pattern, base.c_str(), base.size() + 1);
    if (create) {
        WCHAR* wide = utf8ToWide(pattern);
        CreateDirectoryW(wide, nullptr);
        freeConvertedText(wide);
    }
    std::strcat(pattern, "/*");
}

CFolderScan::~CFolderScan() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
}

bool CFolderScan::next(std::string& name) {
    if (finished) return false;
    if (handle == INVALID_HANDLE_VALUE) {
        WCHAR wide[260] = {};
        utf8ToWide(pattern, wide);
        handle = FindFirstFileW(wide, &findData);
        if (handle == INVALID_HANDLE_VALUE) {
            finished = true;
            return false;
        }
    } else if (!FindNextFileW(handle, &findData)) {
        FindClose(handle);
        handle = INVALID_HANDLE_VALUE;
        // Without this mark the invalid handle would make a further next() start the search again
        // from the first entry.
        finished = true;
        return false;
    }
    name.clear();
    DWORD a = findData.dwFileAttributes;
    if (((a & FILE_ATTRIBUTE_HIDDEN) && !(filter & 1)) || ((a & FILE_ATTRIBUTE_SYSTEM) && !(filter & 2))) return true;
    if (a & FILE_ATTRIBUTE_DIRECTORY) name.push_back('/');
    name += entryName(findData.cFileName);
    return true;
}

void listFolder(const char* path, std::vector<std::string>& out) {
    CFolderScan scan(path, false, 3);
    for (std::string name; scan.next(name);) out.push_back(name);
}

void listFolderTree(const char* path, std::vector<std::string>& out, int32_t maxDepth) {
    CFolderScan scan(path, false, 3);
    for (std::string name; scan.next(name);) {
        // Following the dot entries would lead back into the same folder or its parent and never
        // end.
        if (name.empty() || isDotEntry(name)) continue;
        out.push_back(name);
        if (name[0] == '/' && maxDepth != 0)
            listFolderLevel(joined(path, name).c_str(), out, 1, maxDepth, name.c_str());
    }
}

// Names are listed as lead plus name, while the prefix handed down is joined without the extra
// slash. With prefix "/s", folder "/d" is listed as "/s//d", but its own prefix is "/s/d", so a
// file f in it reads "/s/d/f". With maxDepth 1 the call at depth 1 still lists its entries but
// descends no further.
void listFolderLevel(const char* path, std::vector<std::string>& out, int32_t depth, int32_t maxDepth,
                     const char* prefix) {
    CFolderScan scan(path, false, 3);
    std::string lead = prefix ? prefix : "";
    if (!lead.empty() && lead.back() != '/') lead.push_back('/');
    for (std::string name; scan.next(name);) {
        if (name.empty() || isDotEntry(name)) continue;
        out.push_back(depth == 0 || !prefix || !prefix[0] ? name : lead + name);
        if (name[0] == '/' && (depth < maxDepth || maxDepth < 0))
            listFolderLevel(joined(path, name).c_str(), out, depth + 1, maxDepth,
                            (std::string(prefix ? prefix : "") + name).c_str());
    }
}
