#pragma once
// Running out of address space on purpose, inside a death test's child:
// the limit is set just above what the process has mapped, so the next
// large mapping (a thread's stack, a render's buffers) fails.
#include <cstdint>

namespace testing_support {

// The bytes the process has mapped now (/proc/self/statm).
std::uint64_t mapped_bytes();
// Limits the address space to what is mapped now plus `room` bytes.
void limit_address_space(std::uint64_t room);
// Takes the limit away again.
void unlimit_address_space();

}  // namespace testing_support
