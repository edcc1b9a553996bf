#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <span>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "memory/memory.hpp"
#include "support/address_space.hpp"

namespace {

// The VmFlags line of the mapping that holds address, from /proc/self/smaps.
std::string vm_flags_at(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= at && at < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

}  // namespace

TEST(Memory, LargeBlocksAreAdvisedForHugePages) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer's own allocator is in use";
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!thp) GTEST_SKIP() << "no transparent huge pages on this kernel";

    // Plane-sized (a mapping of its own), band-sized and stage-sized (in the heap).
    for (std::size_t bytes : {std::size_t(96) << 20, std::size_t(8) << 20, std::size_t(512) << 10}) {
        std::vector<float> plane(bytes / sizeof(float));
        const std::string flags = vm_flags_at(plane.data() + plane.size() / 2);
        ASSERT_FALSE(flags.empty()) << bytes;
        EXPECT_NE(flags.find(" hg"), std::string::npos) << bytes << ": " << flags;
    }
}

// How often the kernel had no huge page to give (system-wide).
long huge_page_fallbacks() {
    std::ifstream vmstat("/proc/vmstat");
    std::string name;
    long value = 0;
    while (vmstat >> name >> value)
        if (name == "thp_fault_fallback") return value;
    return 0;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A band-sized block must come in huge pages end to end: in small pages a
// 16 MiB block costs 4096 faults, and before the heap was advised up front the
// huge page at each end of it was lost to glibc's chunk headers (512 faults each).
TEST(Memory, BandBlocksFaultInWholeHugePages) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer's own allocator is in use";
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!thp || !std::getline(thp, modes) || modes.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no transparent huge pages on this kernel";

    // The heap's first huge page is shared with what was allocated before the
    // room was set aside: start past it.
    std::vector<char> lead(std::size_t(4) << 20, char(3));
    for (int round = 0; round < 3; ++round) {
        const long fallbacks = huge_page_fallbacks();
        const long before = minor_faults();
        std::vector<char> band(std::size_t(16) << 20, char(1));
        const long faults = minor_faults() - before;
        if (huge_page_fallbacks() != fallbacks) GTEST_SKIP() << "the kernel ran out of huge pages";
        EXPECT_LT(faults, 256) << "round " << round << ", first byte " << int(band.front());
        std::vector<char> keep(std::size_t(3) << 20, char(2));  // the next band lands elsewhere
        (void)keep;
    }
}

TEST(Memory, OutOfMemoryIsBadAlloc) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer's allocator aborts when memory runs out";
    EXPECT_THROW((void)std::vector<char>(std::size_t(1) << 62), std::bad_alloc);
}

// The heap's room faulted in ahead is where the next large block is carved
// from: that block then faults nothing in, and faulting in memory already
// written keeps what was written.
TEST(Memory, TheRoomFaultedInAheadServesTheNextBlocks) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer's own allocator is in use";
    const std::span<std::byte> room = memory::heap_room(std::size_t(24) << 20);
    if (room.size() < (std::size_t(24) << 20)) GTEST_SKIP() << "the heap has no room set aside";
    memory::fault_in(room);
    const long before = minor_faults();
    std::vector<char> block(std::size_t(16) << 20, char(5));
    EXPECT_LT(minor_faults() - before, 16);
    const auto* at = reinterpret_cast<const std::byte*>(block.data());
    EXPECT_TRUE(at >= room.data() && at + block.size() <= room.data() + room.size());

    for (std::size_t i = 0; i < block.size(); i += 4093) block[i] = char(i % 251);
    memory::fault_in(std::span<std::byte>(reinterpret_cast<std::byte*>(block.data()), block.size()));
    for (std::size_t i = 0; i < block.size(); i += 4093) ASSERT_EQ(block[i], char(i % 251)) << i;
    EXPECT_EQ(block[1], char(5));
}

// What the process can still take: no more than the machine has available,
// and under an address-space limit no more than the limit leaves (with the
// heap's free blocks), so a render is refused before it starts rather than
// failing half-way.
TEST(Memory, AvailableFollowsTheMachineAndTheAddressSpaceLimit) {
    const std::uint64_t free_now = memory::available();
    EXPECT_GT(free_now, std::uint64_t(16) << 20);
    std::uint64_t total = 0;
    {
        std::ifstream meminfo("/proc/meminfo");
        std::string name;
        std::uint64_t kb = 0;
        std::string unit;
        while (meminfo >> name >> kb >> unit)
            if (name == "MemTotal:") total = kb << 10;
    }
    ASSERT_GT(total, 0u);
    EXPECT_LT(free_now, total);

    constexpr std::uint64_t ROOM = std::uint64_t(512) << 20;
    testing_support::limit_address_space(ROOM);
    const std::uint64_t limited = memory::available();
    testing_support::unlimit_address_space();
    EXPECT_LE(limited, ROOM + mallinfo2().fordblks + (std::uint64_t(64) << 20));
    EXPECT_GE(limited, ROOM / 2);
}
