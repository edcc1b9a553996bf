#pragma once
// The one image type of the program: interleaved RGB in 32-bit floats, rows top
// to bottom, width × height × 3 values. Linear light in Rec. 709 primaries unless
// a step says otherwise (the film render's output holds sRGB-encoded values).
// Values may lie outside 0..1. An image shared between threads is wrapped in a
// `SharedImage` and never changed again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace image_buf {

struct RgbImage {
    std::vector<float> data;  // width × height × 3, interleaved R, G, B
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    RgbImage() = default;
    RgbImage(std::uint32_t w, std::uint32_t h) : data(std::size_t(w) * h * 3, 0.0f), width(w), height(h) {}
    RgbImage(std::uint32_t w, std::uint32_t h, std::vector<float> values)
        : data(std::move(values)), width(w), height(h) {}

    std::size_t pixel_count() const { return std::size_t(width) * height; }
    float* row(std::uint32_t y) { return data.data() + std::size_t(y) * width * 3; }
    const float* row(std::uint32_t y) const { return data.data() + std::size_t(y) * width * 3; }

    // The rectangle (x, y, w, h) of the source (fractional allowed) resampled to
    // out_w × out_h: shrinking averages whole source pixels, enlarging repeats the
    // nearest pixel at or before the position; the rectangle is clamped to the
    // image. An empty source gives out_w × out_h of black; a zero out_w or out_h an empty image.
    RgbImage region(std::uint32_t out_w, std::uint32_t out_h, float x, float y, float w, float h) const;
    // The whole image fitted into n pixels on its long side (an exact copy when it fits).
    RgbImage downscaled(std::uint32_t n) const;

    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// RgbImage::downscaled(n) of an image whose pixels come a run at a time, in
// any order and from several threads at once (a render's tiles, handed over
// as they are made): each output pixel averages the same source pixels. Its
// sums are fixed point, so the order the runs come in changes no bit; they
// match downscaled's double sums to about 1e-9 of a value. Only the output
// rows some of whose pixels have come and some not hold sums. A value's
// magnitude is taken as at most 256, and NaN as 0.
struct RunReduction {
    RunReduction(std::uint32_t width, std::uint32_t height, std::uint32_t n);
    RunReduction(RunReduction&&) noexcept;
    RunReduction& operator=(RunReduction&&) noexcept;
    ~RunReduction();

    // Pixels p0..p1 of the image, counted row by row from its first, with
    // their 3 × (p1 − p0) values; each pixel once. Safe from several threads.
    // Throws std::bad_alloc when an output row's sums cannot be had.
    void add(std::size_t p0, std::size_t p1, const float* values);
    // The reduced image, once every pixel is in.
    RgbImage finish() &&;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Rows of an image held elsewhere (a band of a photo), read only: the render
// stages read through it, so a band needs no copy of its rows.
struct RgbView {
    const float* data = nullptr;  // width × height × 3, interleaved R, G, B
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    RgbView() = default;
    RgbView(const float* values, std::uint32_t w, std::uint32_t h) : data(values), width(w), height(h) {}
    RgbView(const RgbImage& image) : data(image.data.data()), width(image.width), height(image.height) {}  // NOLINT

    std::size_t value_count() const { return std::size_t(width) * height * 3; }
    std::span<const float> values() const { return {data, value_count()}; }
    const float* row(std::uint32_t y) const { return data + std::size_t(y) * width * 3; }
};

// An immutable image shared by reference count.
using SharedImage = std::shared_ptr<const RgbImage>;

inline SharedImage share(RgbImage image) { return std::make_shared<const RgbImage>(std::move(image)); }


}  // namespace image_buf
