// IIR designer settings from arbitrary bytes. Each 20-byte record sets mode,
// approximation method, prototype order (1..40), frequency and sample rate and
// designs; output arrays are sized exactly so that any write past them, or past
// the prototype's root storage at the end of the heap-allocated designer, is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dsp/quill/IirDesigner.h"

namespace {

double readDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto designer = std::make_unique<quill::IirDesigner>();
    constexpr size_t kRecord = 20;
    for (size_t at = 0; at + kRecord <= size; at += kRecord) {
        const uint8_t* r = data + at;
        designer->setMode(static_cast<int8_t>(r[0]));
        designer->setApproximationMethod(static_cast<int8_t>(r[1]));
        designer->setPrototypeOrder(1 + r[2] % 40);
        const uint8_t flags = r[3];
        designer->setFrequency(readDouble(r + 4));
        designer->setSampleRate(readDouble(r + 12));

        const quill::AnalogPrototype& proto = designer->analogPrototype;
        check(designer->prototypeOrder >= 1 && designer->prototypeOrder <= quill::AnalogPrototype::kMaxOrder);
        check(designer->mode >= 0 && designer->mode <= 7);

        const int m = designer->numStages();
        std::vector<double> b0(m), b1(m), b2(m), a1(m), a2(m);
        designer->getBiquadCascadeCoefficients(b0.data(), b1.data(), b2.data(), a1.data(), a2.data());
        check(proto.numPairs + proto.hasRealPole <= quill::AnalogPrototype::kMaxRoots);
        check(proto.order == designer->prototypeOrder || designer->mode == quill::IirDesigner::BYPASS);

        if (flags & 1) {
            const int n = designer->digitalOrder();
            std::vector<quill::Complex> poles(n), zeros(n);
            designer->computeRoots(poles.data(), zeros.data());
        }
        if (flags & 2) {
            std::vector<double> num(2 * m + 1), den(2 * m + 1);
            designer->computeDirectFormCoefficients(num.data(), den.data());
        }
    }
    return 0;
}
