// Folder listings: one level or a tree, over a scanner that walks one folder.
// A folder's name is listed as '/' followed by its name; names are UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

class CFolderScan {
public:
    // filter bit 0 admits hidden entries, bit 1 system entries; others are
    // reported with an empty name. With create the folder's last level is made.
    // A folder over 257 bytes (without its trailing separator) is not scanned.
    CFolderScan(const char* path, bool create, int32_t filter);
    ~CFolderScan();
    CFolderScan(const CFolderScan&) = delete;
    CFolderScan& operator=(const CFolderScan&) = delete;

    // The next entry's name; false at the end or when the folder cannot be read.
    bool next(std::string& name);
    const std::string& getFolder() const { return folder; }

private:
    std::string folder;
    char pattern[260];
    int32_t filter;
    WIN32_FIND_DATAW findData;
    HANDLE handle;
    bool finished = false;
};

// Appends every entry, hidden and system ones included, '/.' and '/..' too.
void listFolder(const char* path, std::vector<std::string>& out);
// Appends the entries without '/.' and '/..' and descends into folders: maxDepth
// 0 lists the top level only, a negative maxDepth has no limit. Below a folder s
// a file f reads '/s/f' and a folder d '/s//d'.
void listFolderTree(const char* path, std::vector<std::string>& out, int32_t maxDepth);
void listFolderLevel(const char* path, std::vector<std::string>& out, int32_t depth, int32_t maxDepth,
                     const char* prefix);
