#pragma once
// An 8-bit RGBA picture in row order: what window textures are made from and
// what a screenshot gives back. Alpha is straight (not premultiplied).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/uninit.hpp"

namespace window {

// One colour of 8-bit channels: red, green, blue, alpha.
using Color32 = std::array<std::uint8_t, 4>;

struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    using Bytes = util::UninitVector<std::uint8_t>;
    Bytes rgba;  // width × height × 4 bytes

    ColorImage() = default;
    // All zero: transparent black.
    ColorImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t(w) * h * 4, 0) {}
    ColorImage(std::uint32_t w, std::uint32_t h, Bytes bytes) : width(w), height(h), rgba(std::move(bytes)) {}
    // Bytes left unset, for a caller that writes every one at once.
    static ColorImage unset(std::uint32_t w, std::uint32_t h) { return {w, h, Bytes(std::size_t(w) * h * 4)}; }

    bool empty() const { return width == 0 || height == 0; }
    std::size_t pixel_count() const { return std::size_t(width) * height; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return rgba.data() + (std::size_t(y) * width + x) * 4;
    }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return rgba.data() + (std::size_t(y) * width + x) * 4; }

    friend bool operator==(const ColorImage&, const ColorImage&) = default;
};

}  // namespace window
