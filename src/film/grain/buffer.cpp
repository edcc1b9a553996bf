#include "film/grain/buffer.hpp"

#include <algorithm>
#include <mutex>

namespace film::grain::buffer {

namespace {

// Planes below this go straight to the heap; above it they are pooled.
constexpr std::size_t kPooledBytes = std::size_t(1) << 20;
constexpr std::size_t kKeptBlocks = 16;

struct PlanePool {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, void*>> free;  // (size class, block)
    ~PlanePool() {
        for (auto& [cls, block] : free) ::operator delete(block);
    }
};

PlanePool& pool() {
    static PlanePool p;
    return p;
}

// Rounds up to a multiple of 1/16 of the size's power of two, so planes a few
// rows apart share a class.
std::size_t size_class(std::size_t bytes) {
    std::size_t top = 1;
    while (top <= bytes / 2) top <<= 1;
    const std::size_t step = std::max<std::size_t>(top / 16, 64);
    return (bytes + step - 1) / step * step;
}

}  // namespace

void* plane_allocate(std::size_t bytes) {
    if (bytes < kPooledBytes) return ::operator new(bytes);
    const std::size_t cls = size_class(bytes);
    {
        PlanePool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        for (std::size_t i = 0; i < p.free.size(); ++i)
            if (p.free[i].first == cls) {
                void* block = p.free[i].second;
                p.free.erase(p.free.begin() + std::ptrdiff_t(i));
                return block;
            }
    }
    return ::operator new(cls);
}

void plane_release(void* ptr, std::size_t bytes) noexcept {
    if (ptr == nullptr) return;
    if (bytes < kPooledBytes) {
        ::operator delete(ptr);
        return;
    }
    const std::size_t cls = size_class(bytes);
    void* drop = ptr;
    {
        PlanePool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.free.size() < kKeptBlocks) {
            p.free.emplace_back(cls, ptr);
            drop = nullptr;
        } else {
            // Keep the newest: swap out the oldest kept block.
            drop = p.free.front().second;
            p.free.erase(p.free.begin());
            p.free.emplace_back(cls, ptr);
        }
    }
    ::operator delete(drop);
}

void release_kept() noexcept {
    std::vector<std::pair<std::size_t, void*>> kept;
    {
        PlanePool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        kept.swap(p.free);
    }
    for (auto& [cls, block] : kept) ::operator delete(block);
}

}  // namespace film::grain::buffer
