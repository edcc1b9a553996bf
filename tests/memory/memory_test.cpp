#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

TEST(Memory, OutOfMemoryIsBadAlloc) {
    if (sanitized()) GTEST_SKIP() << "the sanitizer's allocator aborts when memory runs out";
    EXPECT_THROW((void)std::vector<char>(std::size_t(1) << 62), std::bad_alloc);
}
