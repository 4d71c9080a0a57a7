// Complex FFT of a power-of-two size on split arrays (real parts and imaginary
// parts in separate float arrays), and the preparation helpers for such transforms.
#pragma once
#include <ipps.h>

#include <memory>

// Prepares a complex (initComplexFFTSpec) or real-signal (initRealFFTSpec) FFT of
// 2^order points. On success *spec and the zero-filled *workBuffer (null when the
// transform needs none) belong to the caller, who releases both with ippsFree.
// On any failure both are null, nothing is left allocated and the status is negative.
// A null workBuffer asks for the transform's tables alone, with no work buffer.
IppStatus initComplexFFTSpec(void** spec, unsigned order, unsigned flag, unsigned hint, void** workBuffer);
IppStatus initRealFFTSpec(void** spec, unsigned order, unsigned flag, unsigned hint, void** workBuffer);

class FFTWrapper {
public:
    // A size that is not a power of two (or is out of range) is refused: no
    // transform is prepared and forward/inverse write nothing.
    explicit FFTWrapper(int size);
    ~FFTWrapper();
    FFTWrapper(const FFTWrapper&) = delete;
    FFTWrapper& operator=(const FFTWrapper&) = delete;

    // Releases the current transform and prepares one of the new size. The
    // transform's tables are shared with every wrapper of that size; the work
    // buffer is the wrapper's own.
    void init(int size);
    // Forward transform scaled by 1/N; in place when the outputs are the inputs.
    void forward(const float* re, const float* im, float* outRe, float* outIm);
    // Inverse transform without scaling.
    void inverse(const float* re, const float* im, float* outRe, float* outIm);

    int getSize() const { return size; }
    // Number of halvings that bring size - 1 to 0 (log2 of a power of two).
    int getOrder() const;
    bool isReady() const { return spec != nullptr; }

private:
    void release();

    int size = 0;
    Ipp8u* workBuffer = nullptr;
    std::shared_ptr<const IppsFFTSpec_C_32f> shared;
    const IppsFFTSpec_C_32f* spec = nullptr;
};
