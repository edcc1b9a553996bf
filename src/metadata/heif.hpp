#pragma once
// The Exif item of a HEIF file, found by walking just enough of its box
// structure (top-level boxes, meta, iinf/infe, iloc). Sizes are checked
// against their parents and capped: meta at 1 MiB, the item at 4 MiB.
#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

namespace metadata::heif {

// The TIFF bytes of the Exif item, or none.
std::optional<std::vector<std::uint8_t>> exif_tiff(std::istream& file);

}  // namespace metadata::heif
