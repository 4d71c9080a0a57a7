// Signal-processing stand-in: the vector primitives the project calls, written
// as plain loops. Status codes: 0 success, -8 a null pointer, -6 a length below 1;
// on an error nothing is written.
#pragma once
#include <cstdint>

typedef float Ipp32f;
typedef double Ipp64f;
typedef int IppStatus;
// Interleaved complex value.
typedef struct {
    Ipp32f re;
    Ipp32f im;
} Ipp32fc;

enum : int {
    ippStsNoErr = 0,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
};

// 64-byte aligned; null when len < 1 or memory is short.
Ipp32f* ippsMalloc_32f(int len);
void ippsFree(void* ptr);  // null accepted

IppStatus ippsZero_32f(Ipp32f* pDst, int len);
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// pDst = pSrc2 - pSrc1
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax);
IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax);
IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin);

#if __has_include("ipps_fft.h")
#include "ipps_fft.h"
#endif

#if __has_include("ipps_spectral.h")
#include "ipps_spectral.h"
#endif
