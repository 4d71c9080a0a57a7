// Whole-file helpers, stream length, the directory scan, access rights, folder
// deletion and file copies. Paths are UTF-8.
#pragma once
#include <cstdint>
#include <cstdio>

#include <windows.h>

// A file or a folder exists.
bool fileExists(const char* path);
// The path names an existing folder; a trailing '/' or '\' is ignored.
bool folderExists(const char* path);
// Size in bytes; -1 when the path cannot be examined.
int64_t getFileSize(const char* path);

// Replace the file with count bytes. 1 (Core form 0) only when every byte was
// written and the file closed cleanly; 0 (Core form -1) otherwise.
int32_t writeWholeFile(const char* path, const void* data, int32_t count);
int32_t writeWholeFileCore(const char* path, const void* data, uint32_t count);
// Creates the file only when nothing of that name exists (mode 0644, never
// executable) and writes count bytes. 0 written, 1 the name is taken, -1 failed;
// a file that could not be written whole is removed again.
int32_t createNewFileCore(const char* path, const void* data, uint32_t count);
// The whole file into a new[] array the caller deletes with delete[]; 1 when the
// file could be opened, 0 when not. size receives the bytes actually read.
int32_t readWholeFile(const char* path, uint8_t** buffer, int32_t* size);
// Bytes from the stream's position to its end; the position is restored.
int32_t getStreamLength(FILE* stream);

// Scans one folder. A folder's name is reported as '/' and its name; an entry
// the filter does not admit (bit 0 hidden, bit 1 system) as an empty name.
class CDirectoryScan {
public:
    CDirectoryScan();
    ~CDirectoryScan() { close(); }
    CDirectoryScan(const CDirectoryScan&) = delete;
    CDirectoryScan& operator=(const CDirectoryScan&) = delete;

    // A null folder scans the current folder. A folder over 257 bytes (without
    // its trailing separator) is refused: next() then answers false.
    void open(const char* folder, bool create, int32_t filter);
    // name must hold 259 bytes.
    bool next(char* name);
    void close();

private:
    char pattern[260];
    int32_t filter;
    WIN32_FIND_DATAW findData;
    HANDLE findHandle;
};

// Bits: 8 exists, 4 read, 2 write, 1 execute; 0 for a missing path.
void getAccessRights(int32_t* result, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Deletes the folder with everything below it.
bool deleteFolderTree(const char* folder);

// Progress of copyFile: percentage done, the caller's value, 1 when a write failed.
typedef void (*CopyProgressCallback)(int32_t percent, void* user, int32_t failed);
bool copyFile(const char* source, const char* destination, void* user, CopyProgressCallback progress);

// Progress of copyFileWithProgress: the fraction copied; continueCopy false stops.
typedef void (*CopyFractionCallback)(float fraction);
typedef bool (*CopyContinueCallback)();
// The destination ends up with exactly the source's bytes. A stopped copy
// deletes the destination and answers false; the Ex form with deleteOnStop
// clear keeps it and answers true.
bool copyFileWithProgress(const char* source, const char* destination, CopyFractionCallback progress,
                          CopyContinueCallback continueCopy);
bool copyFileWithProgressEx(const char* source, const char* destination, CopyFractionCallback progress,
                            CopyContinueCallback continueCopy, bool deleteOnStop);

// Milliseconds, wrapping after about 49.7 days.
uint32_t getTickCount();
