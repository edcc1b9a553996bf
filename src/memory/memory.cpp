// Process-wide memory tuning, linked into every executable (program, tests,
// benchmarks) so they all measure the same allocator.
//
// A photo is held in planes of hundreds of megabytes, and every render stage
// makes planes of its own. Served in 4 KiB pages, fresh memory costs a fault
// per page, about 15 µs each on the virtual machines we build on (4 ms a megabyte);
// on transparent huge pages it costs a fault per 2 MiB. The heap's room is
// therefore advised for huge pages at start, and blocks from a quarter of a
// megabyte up that lie outside it are advised before first touch.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>

#include "memory/memory.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define KAVRIK_OWN_NEW 0  // the sanitizer pairs its own new with its own delete
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRIK_OWN_NEW 0
#endif
#endif
#ifndef KAVRIK_OWN_NEW
#define KAVRIK_OWN_NEW 1
#endif

namespace {

constexpr std::size_t ADVISE_FROM = std::size_t(256) << 10;
constexpr std::size_t MAPPED_FROM = std::size_t(32) << 20;  // glibc's mmap threshold, set below
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
// Heap room set aside and advised at start; glibc trims the heap only above
// the trim threshold, which must stay above it.
constexpr std::size_t HEAP_ROOM = std::size_t(768) << 20;
constexpr int TRIM_FROM = 1 << 30;
constexpr int TOP_PAD = 128 << 10;  // glibc's own

// The heap room reserve_heap advised: blocks inside it need no advice of
// their own. Set once, before any other thread starts.
std::uintptr_t advised_first = 0;
std::uintptr_t advised_end = 0;

// Advising a block after malloc is too late for the pages glibc has already
// written: the chunk headers at both ends of it. Those fault in as small
// pages, and a 2 MiB range with one small page never gets a huge one. So the
// heap grows once, by HEAP_ROOM, and the new room is advised before any
// block is carved from it.
void reserve_heap() {
    const std::size_t top = mallinfo2().keepcost;
    if (top + (std::size_t(1) << 20) >= MAPPED_FROM) return;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    mallopt(M_TOP_PAD, int(HEAP_ROOM));
    // Larger than the top of the heap, so the heap must grow to serve it.
    void* probe = std::malloc(top + (std::size_t(1) << 20));
    asm volatile("" : : "r"(probe) : "memory");  // the compiler may not drop the pair
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(probe);
    mallopt(M_TOP_PAD, TOP_PAD);
    const std::uintptr_t first = (before + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = after & ~(HUGE_PAGE - 1);
    if (end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0) {
        advised_first = first;
        advised_end = end;
    }
}

struct Tuning {
    Tuning() {
        // Renders allocate and free band-sized planes (tens of megabytes) over
        // and over; served by mmap each one costs a fresh round of faults. Keep
        // them in the heap and do not hand freed memory straight back.
        mallopt(M_MMAP_THRESHOLD, int(MAPPED_FROM));  // the largest glibc accepts
        mallopt(M_TRIM_THRESHOLD, TRIM_FROM);
        // One heap for every thread: a plane freed by one pool thread is reused
        // by the next, instead of each thread's own heap keeping a band's worth
        // resident after every render.
        mallopt(M_ARENA_MAX, 1);
        static_assert(HEAP_ROOM + (std::size_t(64) << 20) < std::size_t(TRIM_FROM));
        reserve_heap();
    }
};
const Tuning tuning;

// Advice only: where the kernel has no huge pages the block stays as it is.
[[maybe_unused]] void advise_huge(void* block, std::size_t size) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    std::uintptr_t first = 0, end = 0;
    if (size >= MAPPED_FROM) {
        // A mapping of its own: its whole pages.
        first = (start + page - 1) & ~(page - 1);
        end = (start + size) & ~(page - 1);
    } else {
        // Inside the heap: the huge pages around it, which later blocks share.
        first = start & ~(HUGE_PAGE - 1);
        end = (start + size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    }
    // Already advised with the heap's room. Advice takes the process's
    // memory map for writing, which waits for every page fault under way
    // and holds up those that follow.
    if (first >= advised_first && end <= advised_end) return;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace memory {

std::span<std::byte> heap_room(std::size_t bytes) {
    // The top chunk: what the heap holds above its last block.
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::size_t top = mallinfo2().keepcost;
    if (top > end) return {};
    const std::uintptr_t first = end - top;
    const std::size_t size = std::min(bytes, top);
    return {reinterpret_cast<std::byte*>(first), size};
}

void fault_in(std::span<std::byte> room) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(room.data());
    const std::uintptr_t first = start & ~(page - 1);
    const std::uintptr_t end = start + room.size();
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

std::uint64_t available() {
    constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t machine = NONE;
    if (std::FILE* info = std::fopen("/proc/meminfo", "re")) {
        char line[128];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                machine = std::uint64_t(kb) << 10;
                break;
            }
        std::fclose(info);
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return machine;
    std::uint64_t mapped = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        unsigned long long pages = 0;
        if (std::fscanf(statm, "%llu", &pages) == 1) mapped = std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    const std::uint64_t cap = limit.rlim_cur;
    const std::uint64_t left = (cap > mapped ? cap - mapped : 0) + mallinfo2().fordblks;
    return std::min(machine, left);
}

}  // namespace memory

#if KAVRIK_OWN_NEW

void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) {
            if (size >= ADVISE_FROM) advise_huge(block, size);
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

#endif
