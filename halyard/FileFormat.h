// Base of the system's file formats: whole-file read and write of one format.
#pragma once
#include <cstdint>

namespace Halyard {

class CFileFormat {
public:
    virtual ~CFileFormat() = default;
    // Reads the whole file into a new buffer (release it with freeData). The
    // result is that of closing the file: 0 when it closed cleanly; 0 and the
    // outputs untouched when the file cannot be opened.
    virtual int32_t readFile(const char* path, uint8_t** data, int32_t* size);
    // Creates or empties the file and writes size bytes: 0 when every byte was
    // written and the file closed cleanly, non-zero otherwise.
    virtual int32_t writeFile(const char* path, const void* data, int32_t size);
    virtual const char* getExtension();  // ".none"
    virtual void freeData(void* data);
};

// A format that reads and writes nothing.
class CFileFormatCppHeader : public CFileFormat {
public:
    int32_t readFile(const char* path, uint8_t** data, int32_t* size) override;
    int32_t writeFile(const char* path, const void* data, int32_t size) override;
    const char* getExtension() override;  // ".h"
};

}  // namespace Halyard
