#pragma once
// The content items of tool results: a text, a value as indented JSON text,
// and a JPEG preview image.
#include <cstdint>
#include <string>
#include <utility>

#include "image_buf/image_buf.hpp"
#include "mcp/tool.hpp"
#include "util/result.hpp"

namespace mcp::content {

// {"type": "text", "text": text}.
inline Json text(std::string text) { return Json{{"text", std::move(text)}, {"type", "text"}}; }

// The text item of a value as indented JSON: two spaces a level, one member
// or element a line, ": " after a key, keys sorted, no final line feed.
Json pretty(const Json& value);

// The preview image item and its size in pixels.
struct Preview {
    Json item;  // {"type": "image", "data": Base64 of the JPEG, "mimeType": "image/jpeg"}
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A display-encoded image (0 black, 1 white, as the film render leaves it)
// reduced to `long_side` on its longer side (never enlarged), as an 8-bit
// JPEG of quality 90 without metadata. "preview: {}" when the encoder fails.
util::Result<Preview, std::string> preview(const image_buf::RgbImage& image, std::uint32_t long_side);

}  // namespace mcp::content
