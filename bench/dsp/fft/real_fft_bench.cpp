// The real-signal transforms (forward scaled by 1/N, packed conjugate-symmetric
// spectrum) against FFTW's single-precision r2c and c2r transforms of the same
// size and data, planned with FFTW_MEASURE, both out of place.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <string>

#include "dsp/FFTWrapper.h"
#include "fft_bench_loop.h"
#include "ratio.h"

namespace {
struct RealData {
    int n;
    float* signal;
    float* spectrum;  // n + 2 floats
    float* out;
    explicit RealData(int size) : n(size) {
        signal = fftwf_alloc_real(size_t(n));
        spectrum = fftwf_alloc_real(size_t(n) + 2);
        out = fftwf_alloc_real(size_t(n) + 2);
    }
    ~RealData() {
        fftwf_free(signal);
        fftwf_free(spectrum);
        fftwf_free(out);
    }
    // Bounded values; c2r overwrites its input, so runs start from these again.
    void refill() {
        for (int i = 0; i < n; ++i) signal[i] = float((i * 7919) % 201 - 100) * 0.01f;
        for (int i = 0; i < n + 2; ++i) spectrum[i] = float((i * 104729) % 199 - 99) * 0.0001f;
        spectrum[1] = spectrum[n + 1] = 0.0f;
    }
};

using fft_bench::timeLoop;

template <bool Inverse>
void BM_FftwReal(benchmark::State& s) {
    RealData d(1 << s.range(0));
    // Planning overwrites the arrays: plan first, then fill.
    fftwf_plan p = Inverse
                       ? fftwf_plan_dft_c2r_1d(d.n, reinterpret_cast<fftwf_complex*>(d.spectrum), d.out, FFTW_MEASURE)
                       : fftwf_plan_dft_r2c_1d(d.n, d.signal, reinterpret_cast<fftwf_complex*>(d.out), FFTW_MEASURE);
    d.refill();
    timeLoop(s, d, [&] { fftwf_execute(p); });
    fftwf_destroy_plan(p);
}

template <bool Inverse>
void BM_RealTransform(benchmark::State& s) {
    RealData d(1 << s.range(0));
    void* spec = nullptr;
    void* work = nullptr;
    if (initRealFFTSpec(&spec, unsigned(s.range(0)), IPP_FFT_DIV_FWD_BY_N, ippAlgHintFast, &work) != ippStsNoErr) {
        s.SkipWithError("no transform");
        return;
    }
    auto* r = static_cast<IppsFFTSpec_R_32f*>(spec);
    auto* w = static_cast<Ipp8u*>(work);
    d.refill();
    timeLoop(s, d, [&] {
        if (Inverse)
            ippsFFTInv_CCSToR_32f(d.spectrum, d.out, r, w);
        else
            ippsFFTFwd_RToCCS_32f(d.signal, d.out, r, w);
    });
    ippsFree(spec);
    ippsFree(work);
}

BENCHMARK_TEMPLATE(BM_FftwReal, false)->Arg(7)->Arg(9)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_RealTransform, false)->Arg(7)->Arg(9)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_FftwReal, true)->Arg(7)->Arg(9)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_RealTransform, true)->Arg(7)->Arg(9)->Arg(12)->Arg(14);

const int kRealRatios = [] {
    for (const char* order : {"7", "9", "12", "14"})
        for (const char* dir : {"false", "true"})
            qor_bench::declareRatio(std::string("BM_RealTransform<") + dir + ">/" + order,
                                    std::string("BM_FftwReal<") + dir + ">/" + order, 1.5);
    return 0;
}();
}  // namespace
