#pragma once
// The platform layer: the system services the rest of the program calls
// (Linux: GIO and /proc). Functions here may run on any thread.
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace platform {

// Moves the file or folder to the user's Trash (the freedesktop Trash, via
// GIO). The error is the system's description, e.g. for a missing file.
util::Result<void, std::string> trash(const std::filesystem::path& path);

// Brings another application to the front. Linux desktops give a program
// no way to raise another one's windows, so this always answers with the
// reason; callers log it and go on.
util::Result<void, std::string> activate(const std::filesystem::path& app);

// The computer's physical memory in bytes (0 when it cannot be read).
std::uint64_t physical_memory();

}  // namespace platform
