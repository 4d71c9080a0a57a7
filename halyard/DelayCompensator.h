// A stereo delay of a whole number of samples with a fixed capacity; it keeps
// the bypass, meter and limiter-off paths aligned with the reported latency.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/ZeroPages.h"

class DelayCompensator {
public:
    DelayCompensator() = default;
    ~DelayCompensator() { release(); }
    DelayCompensator(const DelayCompensator&) = delete;
    DelayCompensator& operator=(const DelayCompensator&) = delete;

    // Capacity and zeroed lines, delay 0. Without memory the capacity is 0.
    void init(int32_t capacity);
    // What init gives, on the pages the lines have, where they hold the
    // capacity and nothing went in since the lines were last all zero; false,
    // and nothing changed, otherwise.
    bool refit(int32_t capacity);
    void release();
    // Zeroes the lines; delay and position stay.
    void clear();
    // Writes 0 over every sample of the lines that is not finite; the rest,
    // the delay and the position stay.
    void dropNonFinite();
    // delay := min(capacity, n), position 0; the lines keep their contents.
    void setDelay(int32_t n);
    int32_t getDelay() const { return m_delay; }
    int32_t getCapacity() const { return m_capacity; }
    // Output = input of delay frames earlier; input and output may be the
    // same buffers.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int32_t frames);
    // The writes of process without any output.
    void push(const float* inLeft, const float* inRight, int32_t frames);

private:
    // Both lines of capacity + 4 samples at the start of the pages.
    void place(int32_t capacity);
    size_t room() const { return m_page ? ZeroPages::pageSize() : m_pages.size(); }

    ZeroPages m_pages;  // both lines, on fresh zero pages
    // Or, where both fit in one page, a page's worth of zeroed heap: a mapping
    // of their own would cost more than the zeros.
    std::unique_ptr<float[]> m_page;
    float* m_left = nullptr;
    float* m_right = nullptr;
    bool m_written = false;  // samples went in since the lines were last all zero
    int32_t m_delay = 0;
    int32_t m_position = 0;
    int32_t m_capacity = 0;
};
