#include "film/grain/buffer.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace film::grain::buffer {

namespace {

// Planes below this go straight to the heap; above it they are pooled.
constexpr std::size_t kPooledBytes = std::size_t(1) << 20;
// Blocks below this come from the heap (glibc's mmap threshold, set in
// src/memory): freed, they stay resident and reusable; larger ones are
// mapped and would go back to the system.
constexpr std::size_t kHeapBytes = std::size_t(32) << 20;
// How many freed blocks are kept (keep_at_most).
std::atomic<std::size_t> kept_blocks{8};

struct PlanePool {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, void*>> free;  // (block size, block), oldest first
    // Blocks handed out for a smaller size class, with their own size.
    std::unordered_map<void*, std::size_t> lent;
};

// Never destroyed: a render thread still ending while the process exits
// gives its planes back after static destructors have run.
PlanePool& pool() {
    static PlanePool& p = *new PlanePool;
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
    std::vector<std::pair<std::size_t, void*>> dropped;
    {
        PlanePool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        // The smallest kept block that holds the plane without wasting more
        // than a quarter of it: a band's passes make planes of a few nearby
        // sizes in turn, and each kept block should serve all of them.
        std::size_t best = p.free.size();
        for (std::size_t i = 0; i < p.free.size(); ++i) {
            const std::size_t size = p.free[i].first;
            if (size >= cls && size - cls <= cls / 4 && (best == p.free.size() || size < p.free[best].first)) best = i;
        }
        if (best < p.free.size()) {
            const auto [size, block] = p.free[best];
            if (size != cls) p.lent[block] = size;
            p.free.erase(p.free.begin() + std::ptrdiff_t(best));
            return block;
        }
        // A miss: kept heap blocks too small for it go back to the heap,
        // which can join neighbours into the new block instead of growing
        // (a band's fields and its film stages' planes differ by a few rows).
        auto small = std::stable_partition(p.free.begin(), p.free.end(), [&](const auto& kept) {
            return kept.first >= cls || kept.first >= kHeapBytes;
        });
        dropped.assign(small, p.free.end());
        p.free.erase(small, p.free.end());
    }
    for (auto& [size, block] : dropped) ::operator delete(block);
    return ::operator new(cls);
}

void plane_release(void* ptr, std::size_t bytes) noexcept {
    if (ptr == nullptr) return;
    if (bytes < kPooledBytes) {
        ::operator delete(ptr);
        return;
    }
    std::size_t cls = size_class(bytes);
    void* drop = ptr;
    {
        PlanePool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (auto lent = p.lent.find(ptr); lent != p.lent.end()) {
            cls = lent->second;
            p.lent.erase(lent);
        }
        if (p.free.size() < kept_blocks.load(std::memory_order_relaxed)) {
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

void keep_at_most(std::size_t blocks) noexcept { kept_blocks.store(blocks, std::memory_order_relaxed); }

std::size_t kept_bytes() noexcept {
    PlanePool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    std::size_t bytes = 0;
    for (const auto& kept : p.free) bytes += kept.first;
    return bytes;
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
