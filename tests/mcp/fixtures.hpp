#pragma once
// Small photos and decoded previews for the agent tool tests.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "image_buf/image_buf.hpp"
#include "mcp/tool.hpp"

namespace mcp_fixtures {

// A JPEG of width × height with a smooth gradient and some texture, without
// metadata.
void write_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// A JPEG (quality 95, no metadata) of these 8-bit RGB samples.
void write_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                std::span<const std::uint8_t> rgb);

// The bundled sample photo (a real JPEG with EXIF).
std::filesystem::path sample_photo();

// An image content item's JPEG, decoded (display values in linear light).
image_buf::RgbImage decode_item(const mcp::Json& item);

}  // namespace mcp_fixtures
