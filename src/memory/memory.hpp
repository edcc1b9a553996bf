#pragma once
// What the process-wide allocator tuning offers the code that knows how much
// memory it is about to use.
#include <cstddef>
#include <cstdint>
#include <span>

namespace memory {

// The next `bytes` of the heap's free room, where the next large blocks will
// be carved from (less where the room is smaller): a caller about to
// allocate that much can fault it in ahead, on threads that are idle, instead
// of each block's first touch faulting it in on the thread that wants it.
std::span<std::byte> heap_room(std::size_t bytes);

// Faults in `room` (or its pages): where the kernel cannot, nothing.
void fault_in(std::span<std::byte> room);

// Bytes this process can still take without the kernel running short: the
// machine's available memory, and under an address-space limit what the
// limit leaves (with the heap's free blocks, which need no new space). The
// largest value when neither can be read.
std::uint64_t available();

}  // namespace memory
