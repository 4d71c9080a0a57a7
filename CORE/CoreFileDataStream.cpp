/*
 * Presents a file or a memory block as one read-only stream: open() or openMemory() selects the
 * source, and reading, seeking and the end test then share the position kept in m_file.
 */
#include "CORE/CoreFileDataStream.h"

namespace Core {

bool CFileDataStream::open(const char* path) {
    if (!path) {
        close();
        return false;
    }
    return m_file.open("%s", CFastFile::kShareRead, path);
}

bool CFileDataStream::openMemory(const void* block, uint64_t length) {
    close();
    if (!block) return false;
    // The file object never writes through a block it reads.
    return m_file.openMemory(const_cast<void*>(block), length);
}

int32_t CFileDataStream::read(void* buffer, int32_t length) {
    if (!buffer || length <= 0 || !m_file.isOpen()) return 0;
    return int32_t(m_file.read(buffer, uint32_t(length)));
}

int64_t CFileDataStream::seek(int64_t offset, int32_t origin) {
    if (!m_file.isOpen()) return -1;
    const int32_t from = origin == kStreamCurrent || origin == kStreamEnd ? origin : kStreamBegin;
    return m_file.seek(offset, from);
}

// A position past the end makes the difference negative and counts as the end too.
bool CFileDataStream::isAtEnd() { return getSize() - int64_t(m_file.getPosition()) <= 0; }

}  // namespace Core
