// Scratch files for fuzz targets whose readers take a path: one folder per
// process in /dev/shm (memory, no disk wear), files rewritten per input.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto d = base / ("kavrik-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Writes the bytes as scratch_dir()/name and returns its path (empty when
// it cannot be written).
inline std::filesystem::path scratch_file(std::string_view name, std::span<const std::uint8_t> bytes) {
    auto path = scratch_dir() / std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// A broken promise of the code under test: reported as a crash with a text.
[[noreturn]] inline void fault(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
