#pragma once
// The EXIF library behind metadata: reading a file's EXIF and XMP packet in
// one open, parsing bare TIFF/EXIF bytes, and serialising fields for a JPEG.
// Every library call is caught here; failures give none.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "metadata/metadata.hpp"

namespace metadata::exif_io {

struct FileMeta {
    std::optional<Exif> exif;                         // none when unreadable or empty
    std::optional<std::vector<std::uint8_t>> xmp;     // the container's XMP packet
};

// One open of the file through the EXIF library's container reader.
FileMeta read_file(const std::filesystem::path& path);

}  // namespace metadata::exif_io
