// Counts the heap allocations a thread makes while its counting flag is on, to
// show that a code path allocates nothing. Include this in exactly one source
// file of a test program: it replaces that program's global operator new and
// delete over malloc and free, and counts malloc and its kin. Without sanitizers
// glibc's own allocator is put behind malloc, calloc, realloc and the aligned
// allocators; sanitizers bring allocators of their own, whose hook counts them.
#pragma once
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <cstdlib>
#include <new>

#include "allocation_switches.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_ALLOCATION_COUNTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QOR_ALLOCATION_COUNTER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QOR_ALLOCATION_COUNTER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOR_ALLOCATION_COUNTER_TSAN 1
#endif
#endif

namespace qor_test {
inline void countAllocation() {
    if (countingAllocations) ++allocations;
    if (allocationSeen) allocationSeen();
}
}  // namespace qor_test

#ifdef QOR_ALLOCATION_COUNTER_SANITIZED
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace qor_test {
inline void countedBySanitizer(const volatile void*, size_t) { countAllocation(); }
inline void freedUnderSanitizer(const volatile void*) {}
inline const int installedAllocationHook =
    __sanitizer_install_malloc_and_free_hooks(countedBySanitizer, freedUnderSanitizer);
}  // namespace qor_test

#ifdef QOR_ALLOCATION_COUNTER_TSAN
// ThreadSanitizer's aligned allocators call no hook: these count them and call
// its own.
#include <dlfcn.h>

namespace qor_test {
template <typename F>
F sanitizerAllocator(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace qor_test

extern "C" {
void* aligned_alloc(size_t alignment, size_t n) {
    static const auto next = qor_test::sanitizerAllocator<void* (*)(size_t, size_t)>("aligned_alloc");
    qor_test::countAllocation();
    return next(alignment, n);
}
void* memalign(size_t alignment, size_t n) {
    static const auto next = qor_test::sanitizerAllocator<void* (*)(size_t, size_t)>("memalign");
    qor_test::countAllocation();
    return next(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    static const auto next = qor_test::sanitizerAllocator<int (*)(void**, size_t, size_t)>("posix_memalign");
    qor_test::countAllocation();
    return next(out, alignment, n);
}
}
#endif
#else
#include <cerrno>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    qor_test::countAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
    qor_test::countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
    qor_test::countAllocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    qor_test::countAllocation();
    return __libc_memalign(alignment, n);
}
void* memalign(size_t alignment, size_t n) {
    qor_test::countAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    qor_test::countAllocation();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

// Counted in malloc underneath.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (qor_test::failingNothrowAllocations) return nullptr;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
