#pragma once
// The halation field: the glow the strong lights of a whole photo throw onto
// the film, computed once on the reduced source and sampled by every pixel of
// every render of that photo.
//
//   Source cells -> lamp weight (blurs, running max) -> red and green light
//   -> spread by the base's point-spread (one FFT for both) -> Field cells
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "film/halation/source.hpp"
#include "film/params.hpp"

namespace film::halation {

inline constexpr float GAIN_LARGE = 1.0f;    // weight of a pixel's own highlight
inline constexpr float GAIN_SPREAD = 62.0f;  // extra weight of a small clipped light
inline constexpr float BLUE_HOLD = 0.25f;    // blue taken per unit of red glow
inline constexpr float BLUE_KEEP = 0.4f;     // share of the blue layer always kept

// The four constants of one halation render.
struct HalationConstants {
    float thickness = 130.0f;  // film base thickness, µm
    float index = 1.48f;       // refractive index of the base
    float red_amount = 0.0f;   // red share × halation / 100
    float green_amount = 0.0f; // 0.03 × halation / 100
};

}  // namespace film::halation

namespace film::halation::field {

using Plane = std::vector<float>;

struct Field {
    std::vector<std::array<float, 3>> cells;  // width × height: red glow, green glow, lamp weight
    std::size_t width = 0;                    // as the source
    std::size_t height = 0;
    std::size_t factor = 1;                   // photo pixels per cell side
    std::size_t longest = 0;                  // longest side of the photo, pixels

    // None when the source has no highlight light. Throws std::bad_alloc when
    // memory runs out.
    static std::optional<Field> build(const source::Source& source, const HalationConstants& constants,
                                      params::FilmFormat format);
};

// Blur passes over row-major planes. edge = true repeats the nearest value of
// the row (or column) outside the plane; edge = false counts it as 0.
// Gaussian of sigma cells: a copy below 0.3, three box passes above 16.
Plane blur(const Plane& plane, std::size_t width, std::size_t height, bool edge, float sigma);
// Running mean of the 2·radius + 1 values around each position (sum in f64).
Plane box_rows(const Plane& plane, std::size_t row_len, std::size_t radius, bool edge);
// Each row convolved with taps (odd count, centred).
Plane blur_rows(const Plane& plane, std::size_t row_len, const std::vector<float>& taps, bool edge);
// Largest of 0 and the values within radius in the same row.
Plane max_rows(const Plane& plane, std::size_t row_len, std::size_t radius);
// Rows and columns exchanged (rows × row_len becomes row_len × rows).
Plane transpose(const Plane& plane, std::size_t row_len, std::size_t rows);

}  // namespace film::halation::field
