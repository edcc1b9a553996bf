#pragma once
// Just enough of the JPEG and TIFF headers to tell what kavrik wrote.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Probe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 0;  // bits per sample
};

// The frame header of a baseline or progressive JPEG; none when it is not one.
std::optional<Probe> probe_jpeg(const std::string& bytes);
// The first image of a little-endian TIFF; none when it is not one.
std::optional<Probe> probe_tiff(const std::string& bytes);

// The samples of an uncompressed 16-bit RGB little-endian TIFF (its strips in
// order, as kavrik writes them); none when it is another kind of file.
std::optional<std::vector<std::uint16_t>> tiff_samples16(const std::string& bytes);

}  // namespace e2e
