/*
 * Moves the soft address-space limit to the mapped total read from statm plus some room, and later
 * raises it back to the hard limit.
 */
#include "support/address_space.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

std::uint64_t mapped_bytes() {
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE));
}

void limit_address_space(std::uint64_t room) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit changes; the hard one is written back as read, so
    // unlimit_address_space() can return to it.
    limit.rlim_cur = rlim_t(mapped_bytes() + room);
    setrlimit(RLIMIT_AS, &limit);
}

void unlimit_address_space() {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace testing_support
