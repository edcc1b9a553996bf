#pragma once
// Saving a developed photo back over its JPEG or TIFF original: a TIFF keeps
// its bit depth class (8 or 16 bits) and its own colour profile, a JPEG its
// own profile; the original's metadata is carried over as an export would,
// and the new file replaces the old one in a single swap (mode kept), so a
// failure leaves the original untouched.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "film/params.hpp"
#include "util/result.hpp"

namespace export_ {

// Writes the pixels (width * height * 3 sRGB-encoded floats) over the
// original and returns its path, or export.overwrite_unsupported,
// export.tiff_unreadable, export.profile_failed or an I/O text.
util::Result<std::filesystem::path, std::string> overwrite(const std::filesystem::path& original,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::span<const float> pixels,
                                                           const film::params::FilmParams& params);

}  // namespace export_
