// Feeds arbitrary bytes to the photo decoder as a JPEG, PNG or TIFF file: the
// first byte picks the extension (content still wins when it is recognised),
// the rest is the file, decoded whole and reduced. Every outcome but a crash
// or a sanitizer report is fine.
#include <cstdint>
#include <filesystem>
#include <span>

#include "decode/decode.hpp"
#include "scratch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (8u << 20)) return 0;
    static const char* const names[] = {"in.jpg", "in.png", "in.tif"};
    const auto path = fuzz::scratch_file(names[data[0] % 3], std::span(data + 1, size - 1));
    if (path.empty()) return 0;
    (void)decode::pixel_count(path);
    (void)decode::icc_profile(path);
    // Stop before pixels on odd sizes so both stopping paths run too.
    int polls = 0;
    const decode::KeepGoing keep = [&] { return (size & 1) == 0 || ++polls < 2; };
    auto r = decode::load_while(path, keep);
    (void)r;
    // The previews' reduced decode, band by band (and pass by pass).
    (void)decode::load_reduced(path, 16);
    std::filesystem::remove(path);
    return 0;
}
