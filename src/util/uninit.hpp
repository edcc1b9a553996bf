#pragma once
// Vectors whose new elements are left unset when sized: for big buffers that
// a parallel pass fills at once, where a zero-fill first would be one more
// serial pass over fresh memory. Every element must be written before it is read.
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace util {

template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using UninitVector = std::vector<T, UninitAllocator<T>>;

}  // namespace util
