#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace util {

enum class PngPixels { Rgb, Rgba };

// 8-bit rows packed without padding, written as one PNG in memory.
Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                          PngPixels pixels, std::span<const std::uint8_t> bytes);

}  // namespace util
