/*
 * Owns one private anonymous mapping of whole pages and can fault those pages in early, for
 * reading or for writing.
 */
#include "dsp/ZeroPages.h"

#include <sys/mman.h>
#include <unistd.h>

size_t ZeroPages::pageSize() { return size_t(sysconf(_SC_PAGESIZE)); }

bool ZeroPages::map(size_t bytes) {
    if (bytes == 0) return false;
    const size_t page = pageSize();
    // Rounded up to whole pages: with 4096-byte pages, 4097 bytes become 8192.
    const size_t whole = (bytes + page - 1) / page * page;
    void* fresh = mmap(nullptr, whole, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return false;
    // The old mapping goes only once the new one exists, so a failed mmap leaves it usable.
    release();
    m_data = fresh;
    m_size = whole;
    return true;
}

void ZeroPages::prefaultForReading() {
    if (!m_data) return;
#ifdef MADV_POPULATE_READ
    if (madvise(m_data, m_size, MADV_POPULATE_READ) == 0) return;
#endif
    const size_t page = pageSize();
    const auto* bytes = static_cast<const volatile unsigned char*>(m_data);
    // The volatile read keeps the compiler from dropping these loads.
    for (size_t at = 0; at < m_size; at += page) (void)bytes[at];
}

bool ZeroPages::populateForWriting() {
#ifdef MADV_POPULATE_WRITE
    return m_data && madvise(m_data, m_size, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

void ZeroPages::release() {
    if (m_data) munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}
