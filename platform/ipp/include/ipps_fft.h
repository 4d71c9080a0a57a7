// Byte allocation and the single-precision FFT on split arrays (real parts and
// imaginary parts in separate float arrays). A spec lives entirely in
// the caller's spec memory; callers release only that memory, with ippsFree.
// Extra status codes: -9 out of memory, -15 bad order, -16 bad flag, -17 wrong spec kind.
#pragma once
#include "ipps.h"

typedef unsigned char Ipp8u;

enum : int {
    ippStsMemAllocErr = -9,
    ippStsFftOrderErr = -15,
    ippStsFftFlagErr = -16,
    ippStsContextMatchErr = -17,
};

// Scaling of the two directions.
enum : int {
    IPP_FFT_DIV_FWD_BY_N = 1,  // forward divided by N, inverse unscaled
    IPP_FFT_DIV_INV_BY_N = 2,  // inverse divided by N, forward unscaled
    IPP_FFT_DIV_BY_SQRTN = 4,  // both divided by sqrt(N)
    IPP_FFT_NODIV_BY_ANY = 8,  // neither scaled
};

typedef enum { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 } IppHintAlgorithm;

struct IppsFFTSpec_C_32f;
struct IppsFFTSpec_R_32f;

// Orders 0 .. 20 (1 .. 1048576 points).
enum : int { ippFftMaxOrder = 20 };

// 64-byte aligned; null when len < 1 or memory is short.
Ipp8u* ippsMalloc_8u(int len);
IppStatus ippsZero_8u(Ipp8u* pDst, int len);

// Bytes of spec memory, of the initialisation buffer and of the work
// buffer. A size of 0 means the buffer is not needed (a null pointer is accepted).
// The split transforms run without the work buffer; the interleaved ones need it.
IppStatus ippsFFTGetSize_C_32f(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize);
// Builds the FFT spec inside pSpec (any alignment) and stores its address in *ppFFTSpec.
IppStatus ippsFFTInit_C_32f(IppsFFTSpec_C_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                            Ipp8u* pSpecBuffer);
// X[k] = sum x[n] e^(-2 pi i n k / N), then the flag's scaling. In place when the
// destination arrays are the source arrays.
IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);
// x[n] = sum X[k] e^(+2 pi i n k / N), then the flag's scaling.
IppStatus ippsFFTInv_CToC_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstRe, Ipp32f* pDstIm,
                              const IppsFFTSpec_C_32f* pFFTSpec, Ipp8u* pBuffer);

// The interleaved transforms share the split transforms' spec: one preparation
// (GetSize, then Init of either kind) serves both layouts.
typedef IppsFFTSpec_C_32f IppsFFTSpec_C_32fc;
IppStatus ippsFFTGetSize_C_32fc(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                                int* pBufferSize);
IppStatus ippsFFTInit_C_32fc(IppsFFTSpec_C_32fc** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                             Ipp8u* pSpecBuffer);
// The forward transform on interleaved values, then the flag's scaling; in place
// when pDst is pSrc. From order 1 on it needs the reported work buffer.
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);
// The same in place.
IppStatus ippsFFTFwd_CToC_32fc_I(Ipp32fc* pSrcDst, const IppsFFTSpec_C_32fc* pFFTSpec, Ipp8u* pBuffer);

// Real-signal transform of 2^order points. From order 1 on it needs a work
// buffer of the reported size (any alignment), which the transforms refuse when null.
IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* pSpecSize, int* pSpecBufferSize,
                               int* pBufferSize);
IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* pSpec,
                            Ipp8u* pSpecBuffer);
// N real values to the packed conjugate-symmetric layout of N + 2 floats: bin k
// (0 .. N/2) real part at 2k, imaginary part at 2k + 1, then the flag's scaling.
// In place when pDst is pSrc.
IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
// The inverse: N + 2 floats in that layout to N real values; the imaginary
// parts of bins 0 and N/2 are not read.
IppStatus ippsFFTInv_CCSToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
