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
    void* data() const { return m_data; }
    // Whole pages.
    size_t size() const { return m_size; }

    static size_t pageSize();

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};
