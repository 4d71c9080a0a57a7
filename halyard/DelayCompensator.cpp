#include "halyard/DelayCompensator.h"

#include <algorithm>
#include <new>
#include <xmmintrin.h>

#include "CORE/CoreSampleVector.h"
#include "dsp/FXBase.h"

namespace {

// Exchanges the span of the line with the input: out gets the old line
// samples, the line the input. Each group of samples is read before it is
// written, so input and output may be the same buffer; the line never
// overlaps either.
void exchange(const float* in, float* out, float* line, int32_t count) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 old = _mm_loadu_ps(line + i);
        _mm_storeu_ps(line + i, _mm_loadu_ps(in + i));
        _mm_storeu_ps(out + i, old);
    }
    for (; i < count; ++i) {
        const float old = line[i];
        line[i] = in[i];
        out[i] = old;
    }
}

}  // namespace

void DelayCompensator::init(int32_t capacity) {
    release();
    if (capacity < 0) capacity = 0;
    const size_t bytes = 2 * (size_t(capacity) + 4) * sizeof(float);
    if (bytes <= ZeroPages::pageSize()) {
        m_page.reset(new (std::nothrow) float[ZeroPages::pageSize() / sizeof(float)]());
        if (m_page) place(capacity);
    } else if (m_pages.map(bytes)) {
        place(capacity);
    }
    m_delay = 0;
    m_position = 0;
}

// Unwritten lines leave every page as it was mapped: all zero.
bool DelayCompensator::refit(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    if (!m_left || m_written || 2 * (size_t(capacity) + 4) * sizeof(float) > room()) return false;
    place(capacity);
    m_delay = 0;
    m_position = 0;
    return true;
}

void DelayCompensator::place(int32_t capacity) {
    m_left = m_page ? m_page.get() : static_cast<float*>(m_pages.data());
    m_right = m_left + size_t(capacity) + 4;
    m_capacity = capacity;
}

// Lines nothing went into since they were last all zero are left alone.
void DelayCompensator::clear() {
    if (!m_written || !m_left) return;
    clearFloats(m_left, m_capacity + 4);
    clearFloats(m_right, m_capacity + 4);
    m_written = false;
}

void DelayCompensator::dropNonFinite() {
    if (!m_written || !m_left) return;
    copyFinite(m_left, m_left, m_capacity + 4);
    copyFinite(m_right, m_right, m_capacity + 4);
}

void DelayCompensator::release() {
    m_pages.release();
    m_page.reset();
    m_left = m_right = nullptr;
    m_written = false;
    m_capacity = 0;
    m_delay = 0;
    m_position = 0;
}

void DelayCompensator::setDelay(int32_t n) {
    m_delay = std::clamp(n, 0, m_capacity);
    m_position = 0;
}

void DelayCompensator::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                               int32_t frames) {
    if (frames < 1) return;
    if (m_delay < 1) {
        if (inLeft != outLeft) vectorOpA(inLeft, outLeft, frames);
        if (inRight != outRight) vectorOpA(inRight, outRight, frames);
        return;
    }
    m_written = true;
    for (int32_t done = 0; done < frames;) {
        const int32_t span = std::min(frames - done, m_delay - m_position);
        exchange(inLeft + done, outLeft + done, m_left + m_position, span);
        exchange(inRight + done, outRight + done, m_right + m_position, span);
        done += span;
        m_position += span;
        if (m_position >= m_delay) m_position = 0;
    }
}

void DelayCompensator::push(const float* inLeft, const float* inRight, int32_t frames) {
    if (frames < 1 || m_delay < 1) return;
    m_written = true;
    // Only the last delay frames of a long block stay in the line.
    const int32_t skip = frames > m_delay ? frames - m_delay : 0;
    m_position = static_cast<int32_t>((m_position + static_cast<int64_t>(skip)) % m_delay);
    for (int32_t done = skip; done < frames;) {
        const int32_t span = std::min(frames - done, m_delay - m_position);
        std::copy(inLeft + done, inLeft + done + span, m_left + m_position);
        std::copy(inRight + done, inRight + done + span, m_right + m_position);
        done += span;
        m_position += span;
        if (m_position >= m_delay) m_position = 0;
    }
}
