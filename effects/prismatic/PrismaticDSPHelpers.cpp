#include "effects/prismatic/PrismaticDSPHelpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "ipps.h"

namespace Prismatic {

void resampleSpectrum(const float* source, int sourceBins, float* destination, int destinationBins) {
    if (destinationBins <= 0 || sourceBins < 0) return;
    const double step = double(sourceBins) / double(destinationBins);
    for (int i = 0; i <= destinationBins; ++i) {
        const double x = step * i;
        const int k = int(x);
        const float f = float(x - k);
        const float* a = source + 2 * k;
        const float* b = a + 2;
        destination[2 * i] = a[0] + (b[0] - a[0]) * f;
        destination[2 * i + 1] = a[1] + (b[1] - a[1]) * f;
    }
}

void clampBufferToUnit(const float* source, float* destination, int length) {
    if (length <= 0) return;
    ippsThreshold_LTValGTVal_32f(source, destination, length, -1.0f, -1.0f, 1.0f, 1.0f);
}

double noteValueToRate(const NoteValueList& table, int index, double tempo) {
    const float bars =
        index >= 0 && std::size_t(index) < table.size() ? float(table[std::size_t(index)].lengthInBars) : 1.0f;
    return tempo / (240.0 * bars);
}

void resampleCurve(const float* source, float* destination, float step, int count) {
    auto at = [&](int i) { return source[i < 0 ? 0 : (i >= count ? count - 1 : i)]; };
    for (int i = 0; i < count; ++i) {
        const float c = float(i) * step;
        const int k = int(c);
        const float f = c - float(k);
        if (step <= 1.0f) {
            destination[i] = k + 1 < count ? (1.0f - f) * source[k] + f * source[k + 1] : (1.0f - f) * source[k];
        } else {
            const float h = at(int(c - 3.0f)), l = at(int(c - 2.0f)), m = at(int(c - 1.0f));
            const float o = at(k) - h + l - m;
            destination[i] = (m - h + o * f * f) * f + l + f * f * (h - l - o);
        }
    }
}

namespace {

// Curves up to this length keep their sweep positions in a table of their own.
constexpr int kWarpTable = 4100;

// The compressing sweep's running sums over bins in order: places rise by less
// than one per bin, so two sums stand for places j and j + 1. Places below
// firstWritten are another run's.
struct WarpSums {
    const float* source;
    float* destination;
    int count;
    int j;
    int firstWritten;
    double sumA = 0.0, weightA = 0.0, sumB = 0.0, weightB = 0.0;

    void finish(int place, double sum, double weight) {
        if (place < firstWritten) return;
        destination[place] = weight > 1.0    ? float(sum / weight)
                             : weight == 1.0 ? float(sum)
                                             : (place > 0 ? source[count - 1] : source[0]);
    }
    void add(int i, float p) {
        const int place = int(p);
        while (j < place) {
            finish(j, sumA, weightA);
            sumA = sumB;
            weightA = weightB;
            sumB = weightB = 0.0;
            ++j;
        }
        const double x = double(p - float(place));
        sumA += (1.0 - x) * source[i];
        weightA += 1.0 - x;
        if (place < count - 1) {
            sumB += x * source[i];
            weightB += x;
        }
    }
    // After the last bin: its places, and those past them that nothing reached.
    void end() {
        finish(j, sumA, weightA);
        if (j + 1 < count) finish(j + 1, sumB, weightB);
        for (int place = j + 2; place < count; ++place) finish(place, 0.0, 0.0);
    }
};

}  // namespace

void warpCurve(float factor, const float* source, float* destination, int count) {
    if (count <= 0) return;
    if (!(factor > 0.0f) || factor == 1.0f) {
        std::copy(source, source + count, destination);
        return;
    }
    if (factor < 1.0f) {
        // Four places a step while the last has a bin above it, with the same
        // float operations as the places one at a time after them.
        const __m128 f = _mm_set1_ps(factor), one = _mm_set1_ps(1.0f);
        int i = 0;
        for (; i + 4 <= count && int(float(i + 3) * factor) + 1 < count; i += 4) {
            const __m128 p = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), f);
            const __m128i places = _mm_cvttps_epi32(p);
            const __m128 x = _mm_sub_ps(p, _mm_cvtepi32_ps(places));
            alignas(16) int32_t j[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(j), places);
            const __m128 low = _mm_setr_ps(source[j[0]], source[j[1]], source[j[2]], source[j[3]]);
            const __m128 high = _mm_setr_ps(source[j[0] + 1], source[j[1] + 1], source[j[2] + 1], source[j[3] + 1]);
            _mm_storeu_ps(destination + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, x), low), _mm_mul_ps(x, high)));
        }
        for (; i < count; ++i) {
            const float p = float(i) * factor;
            const int j = int(p);
            const float x = p - float(j);
            destination[i] = j + 1 < count ? (1.0f - x) * source[j] + x * source[j + 1] : (1.0f - x) * source[j];
        }
        return;
    }
    // The positions go first into a table, in one widened pass, or where the
    // curve is too long for it into the destination, whose place i is then
    // read before any place below it is finished.
    float table[kWarpTable];
    float* const positions = count <= kWarpTable ? table : destination;
    {
        const __m128 f = _mm_set1_ps(factor);
        int i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(positions + i, _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), f));
        for (; i < count; ++i) positions[i] = float(i) / factor;
    }
    // From the table the upper half runs beside the lower: it starts where the
    // place before its first one starts, with the sums the lower half has there.
    int split = count, start = count;
    if (positions == table && count >= 64) {
        split = count / 2;
        while (split < count && int(positions[split]) != int(positions[split - 1]) + 1) ++split;
        if (split < count) {
            const int before = int(positions[split - 1]);
            start = split - 1;
            while (start > 0 && int(positions[start - 1]) == before) --start;
        }
    }
    WarpSums low{source, destination, count, 0, 0};
    if (split < count) {
        WarpSums high{source, destination, count, int(positions[start]), int(positions[split])};
        const int both = std::min(split, count - start);
        for (int t = 0; t < both; ++t) {
            low.add(t, positions[t]);
            high.add(start + t, positions[start + t]);
        }
        for (int i = both; i < split; ++i) low.add(i, positions[i]);
        for (int i = start + both; i < count; ++i) high.add(i, positions[i]);
        low.finish(low.j, low.sumA, low.weightA);
        high.end();
    } else {
        for (int i = 0; i < count; ++i) low.add(i, positions[i]);
        low.end();
    }
}

}  // namespace Prismatic
