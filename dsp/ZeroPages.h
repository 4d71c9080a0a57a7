// Memory on fresh zero pages mapped for it alone: a page costs memory only
// once written, and the whole mapping goes back to the system when released.
#pragma once
#include <cstddef>

class ZeroPages {
public:
    ZeroPages() = default;
    ~ZeroPages() { release(); }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    // `bytes` (rounded up to whole pages) of zeros in place of the current
    // mapping; false, and nothing changed, when none can be had.
    bool map(size_t bytes);
    void release();
    // Maps every page for reading ahead of use, so that the first reads fault
    // no more; nothing is allocated until a page is written.
    void prefaultForReading();
    // Gives every page its own memory now, in one call rather than a fault a
    // page at the first writes; false where the system cannot.
    bool populateForWriting();
    void* data() const { return m_data; }
    // The two mappings change owners.
    void swap(ZeroPages& other) noexcept {
        void* const d = m_data;
        const size_t s = m_size;
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = d;
        other.m_size = s;
    }
    // Whole pages.
    size_t size() const { return m_size; }

    static size_t pageSize();

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};
