// Feeds arbitrary bytes to the photo decoder as a JPEG, PNG or TIFF file: the
// first byte picks the extension (content still wins when it is recognised),
// the rest is the file. Every outcome but a crash or a sanitizer report is fine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "decode/decode.hpp"

namespace {

const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto d = base / ("kavrik-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (8u << 20)) return 0;
    static const char* const names[] = {"in.jpg", "in.png", "in.tif"};
    const auto path = scratch_dir() / names[data[0] % 3];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    (void)decode::pixel_count(path);
    (void)decode::icc_profile(path);
    // Stop before pixels on odd sizes so both stopping paths run too.
    int polls = 0;
    const decode::KeepGoing keep = [&] { return (size & 1) == 0 || ++polls < 2; };
    auto r = decode::load_while(path, keep);
    (void)r;
    std::filesystem::remove(path);
    return 0;
}
