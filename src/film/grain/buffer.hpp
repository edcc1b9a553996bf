#pragma once
// Memory for the big grain planes.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace film::grain::buffer {

// Memory of big grain planes, kept for reuse: a field build makes and drops
// dozens of planes of the same few sizes, and fresh pages cost a fault each.
// Sizes are rounded up to a class; a plane takes the smallest kept block that
// holds it with at most a quarter to spare; when none does, the kept heap
// blocks smaller than it are freed first. At most eight freed blocks are
// kept unless keep_at_most says otherwise.
void* plane_allocate(std::size_t bytes);
void plane_release(void* p, std::size_t bytes) noexcept;
// How many freed blocks to keep from now on. The window keeps more (its view
// render makes the same fields again and again); a one-off render keeps its
// peak memory down with the default.
void keep_at_most(std::size_t blocks) noexcept;
// Gives the kept blocks back to the system (the window lets its photo go).
void release_kept() noexcept;
// The bytes of the freed blocks kept now.
std::size_t kept_bytes() noexcept;

// Leaves new elements unset (the big grain planes are filled by parallel
// passes; zero-filling them first would be one more serial pass over fresh
// memory) and takes its memory from the plane pool.
template <class T>
struct UninitAllocator {
    using value_type = T;
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(plane_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { plane_release(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const UninitAllocator<U>&) const noexcept {
        return true;
    }
};

// A grain plane: width × height f32, row-major, values unset until written.
using Buffer = std::vector<float, UninitAllocator<float>>;

}  // namespace film::grain::buffer
