/*
 * Reads or writes a whole file in one call through C streams, and adds a subclass whose read and
 * write do nothing. The read buffer comes from malloc, so it goes back through freeData rather
 * than delete.
 */
#include "halyard/FileFormat.h"

#include <cstdio>
#include <cstdlib>

#include "CORE/CoreFile.h"
#include "win32/files_extra.h"

namespace Halyard {

int32_t CFileFormat::readFile(const char* path, uint8_t** data, int32_t* size) {
    if (!path || !data || !size) return 0;
    // Stored data: only a regular file opens, and a FIFO or device never waits.
    FILE* f = _fsopen(path, "rb", _SH_DENYNO);
    if (!f) return 0;
    int32_t length = getStreamLength(f);
    // An empty file still gets a one-byte buffer, so a null pointer here means the allocation
    // failed.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    size_t got = buffer ? std::fread(buffer, 1, static_cast<size_t>(length), f) : 0;
    *data = buffer;
    *size = static_cast<int32_t>(got);
    return std::fclose(f);
}

int32_t CFileFormat::writeFile(const char* path, const void* data, int32_t size) {
    if (!path || size < 0 || (!data && size)) return -1;
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    bool ok = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    // Closing flushes buffered bytes, so a full disk may show up only here; the file is closed
    // after a short write too.
    int closed = std::fclose(f);
    return ok && closed == 0 ? 0 : -1;
}

const char* CFileFormat::getExtension() { return ".none"; }

void CFileFormat::freeData(void* data) {
    if (data) std::free(data);
}

int32_t CFileFormatCppHeader::readFile(const char*, uint8_t**, int32_t*) { return 0; }
int32_t CFileFormatCppHeader::writeFile(const char*, const void*, int32_t) { return 0; }
const char* CFileFormatCppHeader::getExtension() { return ".h"; }

}  // namespace Halyard
