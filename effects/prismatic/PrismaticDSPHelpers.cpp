#include "effects/prismatic/PrismaticDSPHelpers.h"

#include <cstddef>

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
    const float bars = index >= 0 && std::size_t(index) < table.size() ? float(table[std::size_t(index)].lengthInBars) : 1.0f;
    return tempo / (240.0 * bars);
}

}  // namespace Prismatic
