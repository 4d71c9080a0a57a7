// The file object: one position-based interface over a file, a borrowed memory
// block or an embedded resource, with an optional byte scramble keyed by the
// absolute position (every byte combined with key[position mod 128]).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

// One entry of a ZIP archive, in the object's list in archive order.
struct ZipEntry {
    ZipEntry* prev;
    ZipEntry* next;
    uint32_t dataOffset;  // first data byte in the archive
    uint32_t packedSize;  // data bytes in the archive
    bool stored;          // method 0; else deflated
    char name[2048];      // as the archive spells it; a folder ends in '/'
    uint32_t size;        // bytes once extracted
};

class CFastFile {
public:
    // Open modes (bits): share reading, write (else read), random access,
    // keep an existing file's content when writing.
    enum : int32_t { kShareRead = 1, kWrite = 2, kRandomAccess = 4, kKeepContent = 8 };
    // Error state of the last operation.
    enum : int32_t { kErrorNone = 0, kErrorOpen = 1, kErrorArchive = 2 };
    // Longest formatted name, in bytes.
    static constexpr int kMaxNameLength = 259;

    CFastFile() { init(); }
    ~CFastFile() { close(); }
    CFastFile(const CFastFile&) = delete;
    CFastFile& operator=(const CFastFile&) = delete;

    // Resets every field except the key bytes (a listed archive is freed).
    void init();
    // Forgets the memory block and the archive's entries, closes the file; the
    // key is kept.
    void close();

    // Formats the name printf-style first. A name that is an existing folder,
    // or whose formatted form is longer than kMaxNameLength, fails.
    bool open(const char* format, int32_t mode, ...) __attribute__((format(printf, 2, 4)));
    // Works on the caller's block, which never grows; the object never frees it.
    bool openMemory(void* block, uint64_t length);
    // The bytes of an RT_RCDATA resource of the module, or null (length 0); the
    // bytes stay the module's and the object is left closed.
    void* loadResourceData(HMODULE module, const char* format, uint32_t* length, ...)
        __attribute__((format(printf, 3, 5)));

    uint32_t read(void* buffer, uint32_t count);
    // The caller's bytes are never changed, also when a key applies.
    uint32_t write(const void* buffer, uint32_t count);
    // origin 0 from the start, 1 from the current position, 2 back from the end
    // (in a file: the file pointer's own end origin). -1 when nothing is open.
    int64_t seek(int64_t offset, int32_t origin);
    bool isOpen() const { return memory != nullptr || handle != INVALID_HANDLE_VALUE; }
    int64_t getSize();
    uint64_t getPosition() const { return position; }
    int32_t getError() const { return error; }
    void setError(int32_t state) { error = state; }

    // Whole file in a malloc'ed buffer of its length + 1 (a zero byte after the
    // data); the caller frees it. Null (size 0) when the file cannot be opened.
    char* readWholeFile(const char* format, int64_t* size, ...) __attribute__((format(printf, 2, 4)));
    // Writes count bytes to the named file, emptying it first; with freeAfter
    // set the data is freed in every case. Returns the bytes written.
    uint32_t writeWholeFile(const char* format, void* data, uint32_t count, int freeAfter, ...)
        __attribute__((format(printf, 2, 6)));

    // ZIP archives of stored and deflated entries. An entry that is encrypted,
    // needs a version above 2.0, uses another method, has a name over 2047
    // bytes, or whose data run past the archive's end or cannot yield its size
    // is left out. The openers answer the first entry, or null.
    ZipEntry* openArchive(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ZipEntry* openArchiveMemory(void* block, uint64_t length);
    ZipEntry* openArchiveResource(HMODULE module, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Walks the records from the current position; fails (error 2, the object
    // closed) when no end record was seen.
    bool scanArchive();
    // Lists the entries of the central directory.
    bool listCentralDirectory();
    ZipEntry* firstEntry() const { return entries; }
    int64_t totalEntrySize() const;
    // One leading '/' of the name is ignored.
    bool hasEntry(const char* name) const;
    // Names that begin with the prefix (one leading '/' ignored) of entries whose size is not 0.
    void listEntries(std::vector<std::string>& out, const char* prefix) const;
    // The first entry named exactly so, or, for a name beginning with '#', whose
    // whole name matches the ECMAScript expression after it (a bad expression
    // throws std::regex_error). A malloc'ed buffer the caller frees, or null.
    void* readEntry(const char* format, uint32_t* size, ...) __attribute__((format(printf, 2, 4)));
    // A malloc'ed buffer of exactly the entry's size, or null (size 0).
    void* extractEntry(const ZipEntry* entry, uint32_t* size);
    // Streams the entry into the file (path as it stands): 0 done, -1 no entry
    // or a short write, -2 nothing open, -3 output not opened or data ended
    // early, or zlib's error code. progress (may be empty) gets the fraction written.
    int32_t extractEntryToFile(const ZipEntry* entry, const char* path, const std::function<void(float)>& progress);
    // Writes every entry whose whole name (with flatten, the part after its
    // last '/') matches the expression into the folder; answers how many were
    // written whole. Names that are absolute, hold a drive, ':' or '\', or a
    // '..' component, or that would land outside the folder, are skipped.
    int32_t extractMatching(const char* folder, const char* expression, bool flatten);

    // A seed of 0 turns the scramble off; any other fills the key from it.
    void setKey(uint32_t seed);
    void setKey(uint64_t seed);
    bool hasKey() const { return keyOn; }
    // Scrambles or unscrambles a buffer as if its first byte lay at position.
    void applyKey(void* buffer, uint32_t count, uint64_t position) const;

private:
    bool openFormatted(const char* name, int32_t mode);
    void freeEntries();
    ZipEntry* appendEntry(ZipEntry*& first, ZipEntry*& last);
    bool entryFits(uint32_t dataOffset, uint32_t packedSize, uint32_t size, bool stored) const;
    friend struct ZipCallbacks;

    HANDLE handle;
    uint8_t* memory;
    uint64_t position;
    uint64_t size;
    bool keyOn = false;
    uint8_t key[128] = {};
    int32_t error;
    ZipEntry* entries = nullptr;
    ZipEntry* lastEntry = nullptr;
};

// Frees a C runtime allocation; null is ignored.
void safeFree(void* pointer);
