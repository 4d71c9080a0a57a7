// FFTWrapper's in-place transforms against FFTW's single-precision split-array
// transform of the same size and data, planned with FFTW_MEASURE. FFTW's inverse
// is its forward plan run with real and imaginary arrays exchanged.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <string>
#include <vector>

#include "dsp/FFTWrapper.h"
#include "fft_bench_loop.h"
#include "ratio.h"

namespace {
struct Data {
    float* re;
    float* im;
    int n;
    explicit Data(int size) : n(size) {
        re = fftwf_alloc_real(n);
        im = fftwf_alloc_real(n);
        std::mt19937 g(42);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            re[i] = d(g);
            im[i] = d(g);
        }
    }
    ~Data() {
        fftwf_free(re);
        fftwf_free(im);
    }
    // Keeps values bounded across iterations without touching the timed code.
    void refill() {
        for (int i = 0; i < n; ++i) {
            re[i] = float((i * 7919) % 201 - 100) * 0.01f;
            im[i] = float((i * 104729) % 199 - 99) * 0.01f;
        }
    }
};

// The inverse plan has real and imaginary arrays exchanged.
fftwf_plan splitPlan(Data& d, bool inverse) {
    fftwf_iodim dim{d.n, 1, 1};
    float* a = inverse ? d.im : d.re;
    float* b = inverse ? d.re : d.im;
    // Planning with FFTW_MEASURE overwrites the arrays, so plan first, then fill.
    fftwf_plan p = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a, b, a, b, FFTW_MEASURE);
    d.refill();
    return p;
}

using fft_bench::timeLoop;

template <bool Inverse>
void BM_Fftw(benchmark::State& s) {
    Data d(1 << s.range(0));
    fftwf_plan p = splitPlan(d, Inverse);
    timeLoop(s, d, [&] {
        if (Inverse)
            fftwf_execute_split_dft(p, d.im, d.re, d.im, d.re);
        else
            fftwf_execute_split_dft(p, d.re, d.im, d.re, d.im);
    });
    fftwf_destroy_plan(p);
}

template <bool Inverse>
void BM_Wrapper(benchmark::State& s) {
    Data d(1 << s.range(0));
    d.refill();
    FFTWrapper f(d.n);
    timeLoop(s, d, [&] {
        if (Inverse)
            f.inverse(d.re, d.im, d.re, d.im);
        else
            f.forward(d.re, d.im, d.re, d.im);
    });
}

BENCHMARK_TEMPLATE(BM_Fftw, false)->Arg(8)->Arg(10)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_Wrapper, false)->Arg(8)->Arg(10)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_Fftw, true)->Arg(8)->Arg(10)->Arg(12)->Arg(14);
BENCHMARK_TEMPLATE(BM_Wrapper, true)->Arg(8)->Arg(10)->Arg(12)->Arg(14);

// Every size, both directions, within 1.5 times FFTW.
const int kRatios = [] {
    for (const char* order : {"8", "10", "12", "14"})
        for (const char* dir : {"false", "true"})
            qor_bench::declareRatio(std::string("BM_Wrapper<") + dir + ">/" + order,
                                    std::string("BM_Fftw<") + dir + ">/" + order, 1.5);
    return 0;
}();
}  // namespace
