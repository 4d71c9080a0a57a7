#include "ipps.h"

#include <cstdlib>
#include <cstring>

namespace {
inline IppStatus check(const void* p, int len) {
    if (!p) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    return ippStsNoErr;
}
inline IppStatus check2(const void* a, const void* b, int len) {
    if (!a || !b) return ippStsNullPtrErr;
    return check(a, len);
}
inline IppStatus check3(const void* a, const void* b, const void* c, int len) {
    if (!a || !b || !c) return ippStsNullPtrErr;
    return check(a, len);
}
}  // namespace

Ipp32f* ippsMalloc_32f(int len) {
    if (len < 1) return nullptr;
    size_t bytes = static_cast<size_t>(len) * sizeof(Ipp32f);
    bytes = (bytes + 63) & ~static_cast<size_t>(63);
    return static_cast<Ipp32f*>(std::aligned_alloc(64, bytes));
}

void ippsFree(void* ptr) { std::free(ptr); }

IppStatus ippsZero_32f(Ipp32f* pDst, int len) {
    if (IppStatus s = check(pDst, len)) return s;
    std::memset(pDst, 0, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) {
    if (IppStatus s = check(pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = val;
    return ippStsNoErr;
}

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
    if (IppStatus s = check2(pSrc, pDst, len)) return s;
    std::memmove(pDst, pSrc, static_cast<size_t>(len) * sizeof(Ipp32f));
    return ippStsNoErr;
}

IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
    if (IppStatus s = check2(pSrc, pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] * val;
    return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
    if (IppStatus s = check(pSrcDst, len)) return s;
    for (int i = 0; i < len; ++i) pSrcDst[i] *= val;
    return ippStsNoErr;
}

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = pSrc1[i] + pSrc2[i];
    return ippStsNoErr;
}

IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = pSrc2[i] - pSrc1[i];
    return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
    if (IppStatus s = check3(pSrc1, pSrc2, pDst, len)) return s;
    for (int i = 0; i < len; ++i) pDst[i] = pSrc1[i] * pSrc2[i];
    return ippStsNoErr;
}

IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax) {
    if (IppStatus s = check3(pSrc, pMin, pMax, len)) return s;
    Ipp32f lo = pSrc[0], hi = pSrc[0];
    for (int i = 1; i < len; ++i) {
        if (pSrc[i] < lo) lo = pSrc[i];
        if (pSrc[i] > hi) hi = pSrc[i];
    }
    *pMin = lo;
    *pMax = hi;
    return ippStsNoErr;
}

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax) {
    if (IppStatus s = check2(pSrc, pMax, len)) return s;
    Ipp32f hi = pSrc[0];
    for (int i = 1; i < len; ++i)
        if (pSrc[i] > hi) hi = pSrc[i];
    *pMax = hi;
    return ippStsNoErr;
}

IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin) {
    if (IppStatus s = check2(pSrc, pMin, len)) return s;
    Ipp32f lo = pSrc[0];
    for (int i = 1; i < len; ++i)
        if (pSrc[i] < lo) lo = pSrc[i];
    *pMin = lo;
    return ippStsNoErr;
}
