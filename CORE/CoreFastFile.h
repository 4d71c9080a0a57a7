// The file object: one position-based interface over a file, a borrowed memory
// block or an embedded resource, with an optional byte scramble keyed by the
// absolute position (every byte combined with key[position mod 128]).
#pragma once
#include <cstdint>

#include <windows.h>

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

    // Resets every field except the key bytes.
    void init();
    // Forgets the memory block, closes the file; the key is kept.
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

    // A seed of 0 turns the scramble off; any other fills the key from it.
    void setKey(uint32_t seed);
    void setKey(uint64_t seed);
    bool hasKey() const { return keyOn; }
    // Scrambles or unscrambles a buffer as if its first byte lay at position.
    void applyKey(void* buffer, uint32_t count, uint64_t position) const;

private:
    bool openFormatted(const char* name, int32_t mode);

    HANDLE handle;
    uint8_t* memory;
    uint64_t position;
    uint64_t size;
    bool keyOn = false;
    uint8_t key[128] = {};
    int32_t error;
};

// Frees a C runtime allocation; null is ignored.
void safeFree(void* pointer);
