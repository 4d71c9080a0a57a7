/*
 * Builds IPP transform specs and runs complex FFTs with them. Both public preparation functions
 * pass their typed IPP calls to prepare, which does the allocation and clean-up. A wrapper's init
 * asks sharedComplexSpec for the tables of its order, which are found through a mutex-guarded list
 * or built on the spot, and for a work buffer of its own. forward and inverse do nothing unless
 * that has succeeded.
 */
#include "dsp/FFTWrapper.h"

#include <mutex>

namespace {
constexpr unsigned kDivideForwardByN = IPP_FFT_DIV_FWD_BY_N;
constexpr unsigned kHintFast = ippAlgHintFast;

using GetSizeFn = IppStatus (*)(int, int, IppHintAlgorithm, int*, int*, int*);

// Runs a typed spec builder and hands its result back untyped.
template <class Spec, IppStatus (*Init)(Spec**, int, int, IppHintAlgorithm, Ipp8u*, Ipp8u*)>
IppStatus initAs(void** out, int order, int flag, IppHintAlgorithm hint, Ipp8u* mem, Ipp8u* init) {
    Spec* s = nullptr;
    const IppStatus st = Init(&s, order, flag, hint, mem, init);
    *out = s;
    return st;
}
using InitFn = IppStatus (*)(void**, int, int, IppHintAlgorithm, Ipp8u*, Ipp8u*);

// The steps both preparations share; `initSpec` builds the FFT spec in its memory.
IppStatus prepare(void** spec, unsigned order, unsigned flag, unsigned hint, void** workBuffer, GetSizeFn getSize,
                  InitFn initSpec) {
    if (!spec) return ippStsNullPtrErr;
    *spec = nullptr;
    if (workBuffer) *workBuffer = nullptr;
    if (order > static_cast<unsigned>(ippFftMaxOrder)) return ippStsFftOrderErr;
    const auto h = static_cast<IppHintAlgorithm>(hint);
    int specSize = 0, initSize = 0, workSize = 0;
    if (IppStatus st = getSize(int(order), int(flag), h, &specSize, &initSize, &workSize)) return st;
    Ipp8u* specMem = ippsMalloc_8u(specSize);
    Ipp8u* initMem = initSize > 0 ? ippsMalloc_8u(initSize) : nullptr;
    const bool wantsWork = workBuffer && workSize > 0;
    Ipp8u* work = wantsWork ? ippsMalloc_8u(workSize) : nullptr;
    IppStatus st = ippStsNoErr;
    if (!specMem || (initSize > 0 && !initMem) || (wantsWork && !work)) st = ippStsMemAllocErr;
    void* built = nullptr;
    if (st == ippStsNoErr) st = initSpec(&built, int(order), int(flag), h, specMem, initMem);
    // The memory is released as one block, so the FFT spec must sit at its start.
    if (st == ippStsNoErr && built != specMem) st = ippStsContextMatchErr;
    // initMem serves only while the spec is built, so it goes on success and failure alike.
    ippsFree(initMem);
    // The caller's pointers are still null here, since they are filled in only after every step
    // has worked.
    if (st != ippStsNoErr) {
        ippsFree(specMem);
        ippsFree(work);
        return st;
    }
    if (work) ippsZero_8u(work, workSize);
    *spec = specMem;
    if (workBuffer) *workBuffer = work;
    return ippStsNoErr;
}
}  // namespace

IppStatus initComplexFFTSpec(void** spec, unsigned order, unsigned flag, unsigned hint, void** workBuffer) {
    return prepare(spec, order, flag, hint, workBuffer, ippsFFTGetSize_C_32f,
                   initAs<IppsFFTSpec_C_32f, ippsFFTInit_C_32f>);
}

IppStatus initRealFFTSpec(void** spec, unsigned order, unsigned flag, unsigned hint, void** workBuffer) {
    return prepare(spec, order, flag, hint, workBuffer, ippsFFTGetSize_R_32f,
                   initAs<IppsFFTSpec_R_32f, ippsFFTInit_R_32f>);
}

namespace {
// The complex transform of an order, made when no wrapper holds it and kept
// while one does; its work buffer, zero-filled, goes to the caller. Null when
// it cannot be made.
std::shared_ptr<const IppsFFTSpec_C_32f> sharedComplexSpec(int order, Ipp8u** workBuffer) {
    static std::mutex guard;
    static std::weak_ptr<const IppsFFTSpec_C_32f> made[ippFftMaxOrder + 1];
    *workBuffer = nullptr;
    // The lock is held through the build, so two threads asking for the same order cannot both
    // make its tables.
    std::lock_guard<std::mutex> hold(guard);
    // The list's weak pointers do not keep tables alive: once the last wrapper lets go, lock()
    // gives null and they are built again. The caller must have kept order within 0 ..
    // ippFftMaxOrder, as it indexes the list.
    std::shared_ptr<const IppsFFTSpec_C_32f> spec = made[order].lock();
    if (spec) {
        int specSize = 0, initSize = 0, workSize = 0;
        // Only the tables are shared, so the work buffer size is asked for again, with the flag
        // and hint used for the build below.
        if (ippsFFTGetSize_C_32f(order, int(kDivideForwardByN), ippAlgHintFast, &specSize, &initSize, &workSize))
            return nullptr;
        if (workSize > 0) {
            *workBuffer = ippsMalloc_8u(workSize);
            if (!*workBuffer) return nullptr;
            ippsZero_8u(*workBuffer, workSize);
        }
        return spec;
    }
    void* s = nullptr;
    void* w = nullptr;
    if (initComplexFFTSpec(&s, unsigned(order), kDivideForwardByN, kHintFast, &w) != ippStsNoErr) return nullptr;
    spec.reset(static_cast<const IppsFFTSpec_C_32f*>(s),
               [](const IppsFFTSpec_C_32f* p) { ippsFree(const_cast<IppsFFTSpec_C_32f*>(p)); });
    made[order] = spec;
    *workBuffer = static_cast<Ipp8u*>(w);
    return spec;
}
}  // namespace

FFTWrapper::FFTWrapper(int n) { init(n); }

FFTWrapper::~FFTWrapper() { release(); }

void FFTWrapper::release() {
    if (workBuffer) {
        ippsFree(workBuffer);
        workBuffer = nullptr;
    }
    shared.reset();
    spec = nullptr;
}

int FFTWrapper::getOrder() const {
    int order = 0;
    // Starting from size - 1 gives 10 for 1024, as 1023 takes ten halvings, and 0 for a size of 1.
    for (unsigned v = size > 0 ? unsigned(size) - 1 : 0; v; v >>= 1) ++order;
    return order;
}

void FFTWrapper::init(int n) {
    release();
    size = n;
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
    // A refused size still shows in getSize, while isReady is false.
    if (n < 1 || (n & (n - 1)) != 0) return;
    if (getOrder() > ippFftMaxOrder) return;
    shared = sharedComplexSpec(getOrder(), &workBuffer);
    spec = shared.get();
}

// The work buffer is scratch space for the call, so one wrapper must not run two transforms at the
// same time.
void FFTWrapper::forward(const float* re, const float* im, float* outRe, float* outIm) {
    if (spec) ippsFFTFwd_CToC_32f(re, im, outRe, outIm, spec, workBuffer);
}

void FFTWrapper::inverse(const float* re, const float* im, float* outRe, float* outIm) {
    if (spec) ippsFFTInv_CToC_32f(re, im, outRe, outIm, spec, workBuffer);
}
