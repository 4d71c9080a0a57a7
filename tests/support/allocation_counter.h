// Counts the heap allocations a thread makes while its counting flag is on, to
// show that a code path allocates nothing. Include this in exactly one source
// file of a test program: it replaces that program's global operator new and
// delete (malloc and free underneath, which sanitizers still watch).
#pragma once
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <cstdlib>
#include <new>

#include "allocation_switches.h"

void* operator new(std::size_t n) {
    if (qor_test::countingAllocations) qor_test::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (qor_test::failingNothrowAllocations) return nullptr;
    if (qor_test::countingAllocations) qor_test::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
