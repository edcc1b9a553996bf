#pragma once
// 8-bit RGBA pictures to and from PNG (libpng): the program's own pictures
// (the icon) and the window's screenshots.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "util/result.hpp"
#include "window/color_image.hpp"

namespace window {

// Any PNG as straight-alpha RGBA (grey, palette and 16-bit files too). The
// error is libpng's text. Refuses pictures over 16384 pixels a side.
util::Result<ColorImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

// The picture as an RGBA PNG file's bytes.
util::Result<std::vector<std::uint8_t>, std::string> encode_png(const ColorImage& image);

// Writes the picture as a PNG file, durably (a temporary beside the target,
// renamed over it). The error is the reason alone (the caller names the path).
util::Result<void, std::string> write_png(const std::filesystem::path& path, const ColorImage& image);

}  // namespace window
