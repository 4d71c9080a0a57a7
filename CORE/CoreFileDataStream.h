// A read-only byte stream over the file object: a file or a memory block.
#pragma once
#include <cstdint>

#include "CORE/CoreFastFile.h"

namespace Core {

// Origins of IStreamInterface::seek: from the start (any other value too),
// from the current position, back from the end.
enum StreamOrigin : int32_t { kStreamBegin = 0, kStreamCurrent = 1, kStreamEnd = 2 };

class IStreamInterface {
public:
    virtual ~IStreamInterface() = default;
    virtual int32_t write(const void* buffer, int32_t length) = 0;
    virtual int32_t read(void* buffer, int32_t length) = 0;
    virtual int32_t flush() = 0;
    // The new position, or -1 when nothing is open.
    virtual int64_t seek(int64_t offset, int32_t origin) = 0;
    virtual bool isAtEnd() = 0;
    // -1 when nothing is open.
    virtual int64_t getSize() = 0;
};

class CFileDataStream : public IStreamInterface {
public:
    CFileDataStream() = default;
    ~CFileDataStream() override { close(); }
    CFileDataStream(const CFileDataStream&) = delete;
    CFileDataStream& operator=(const CFileDataStream&) = delete;

    // The path as it stands (no format directives); false leaves nothing open.
    bool open(const char* path);
    // Reads the caller's block, which must outlive the stream's use of it.
    bool openMemory(const void* block, uint64_t length);
    void close() { m_file.close(); }

    // Read-only: nothing is written.
    int32_t write(const void*, int32_t) override { return 0; }
    int32_t read(void* buffer, int32_t length) override;
    int32_t flush() override { return 0; }
    // In a memory block a target outside it lands on the last byte (on 0 for a
    // negative offset); in a file the file pointer moves.
    int64_t seek(int64_t offset, int32_t origin) override;
    bool isAtEnd() override;
    int64_t getSize() override { return m_file.getSize(); }

private:
    CFastFile m_file;
};

}  // namespace Core
