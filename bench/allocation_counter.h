// Counting replacements of the global operator new and delete, for benches that report heap
// allocations per frame. Include it in exactly one source file of a bench executable: it defines
// the replacement operators. They pass every call through to malloc/free.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline std::atomic<long long> allocations{0};
inline std::atomic<long long> frees{0};
}  // namespace allocation_counter

// Not inlined, so the compiler never pairs the malloc inside with a free it sees elsewhere.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocation_counter::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocation_counter::allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (p != nullptr) {
        allocation_counter::frees.fetch_add(1, std::memory_order_relaxed);
    }
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
