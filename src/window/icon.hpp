#pragma once
// The program's icon, compiled in: a 512 × 512 PNG drawn from
// src/window/icon/kavrik.svg (rsvg-convert -w 512 -h 512).
#include <cstdint>
#include <span>

#include "window/color_image.hpp"

namespace window {

// The PNG file's bytes.
std::span<const std::uint8_t> app_icon_png();

// The icon as pixels. It is part of the program, so it always decodes (a
// failure is a defect of the build and stops the program).
const ColorImage& app_icon();

}  // namespace window
