#pragma once
// Development effects on the layers' exposure before the colour chain:
// inter-image (a layer developing more than for a neutral grey restrains the
// others) and adjacency (developer exhausted in dense areas gives edges
// contrast). Also the margin the render's blurs need around an area.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "film/chain/chain.hpp"
#include "film/color_fast.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::adjacency {

inline constexpr float SATURATE = 0.08f;     // adjacency shift levels off at ± this many stops
inline constexpr float MAX_SIGMA_PX = 80.0f; // widest adjacency blur

// The largest inter-image entry, either way, the film model holds: beyond it
// the shift of a saturated colour leaves the range of a float exposure on
// some stocks, and the processor and the GPU overflow differently.
inline constexpr float MAX_INTERIMAGE = 2.0f;

// The inter-image override text: comma-separated pieces, each trimmed and
// read as a float (unreadable pieces skipped); exactly six numbers give
// [[0, a, b], [c, 0, d], [e, f, 0]], anything else none. A number that is not
// finite or lies beyond ±MAX_INTERIMAGE refuses the whole text; `refused` is
// then told the first such piece.
std::optional<Matrix3> parse_override(std::string_view text, std::string* refused = nullptr);

// KAVRIK_INTERIMAGE read once per process (unset or not UTF-8: none); a
// refused number is reported once on standard error.
const std::optional<Matrix3>& override_matrix();

// The inter-image matrix of a render: zero for a black-and-white stock, else
// the override when set, else the stock's own.
Matrix3 interimage_matrix(const Profile& profile);

// The inverse of m computed in f64 (cofactors over the determinant), stored
// as f32. Singular m gives non-finite entries: never call it with the layer
// matrix of a black-and-white stock.
Matrix3 inverse_matrix(const Matrix3& m);

// The look's density of layer ch at exposure e (linear in the table).
float density(const chain::Look& look, int ch, float e);

// What the inter-image kernels of a colour stock read: its spectral grid and layer
// matrix, the look, the inter-image matrix and the layer matrix's inverse.
color_fast::InterimagePlan interimage_plan(const Profile& profile, const chain::Look& look, const Matrix3& matrix,
                                           const Matrix3& inverse);

// Inter-image effect over every pixel of interleaved RGB, in place. `matrix`
// is the inter-image matrix, `inverse` the inverse of the profile's layer
// matrix. Returns at once when every entry of matrix is 0.
void apply_interimage(std::span<float> exposure, const Profile& profile, const chain::Look& look,
                      const Matrix3& matrix, const Matrix3& inverse);

// Adjacency blur sigma in pixels at this view, not above 80; 0 for a stock
// without the effect.
float sigma_px(const Profile& profile, const params::FilmParams& params, const View& view);

// Adjacency effect over a width × height interleaved RGB buffer (a band with
// its margins, or a whole image), in place. With `interimage` (an inter-image
// matrix), the inter-image effect runs first, as apply_interimage with the
// inverse of the layer matrix, inside the first pass when it can: the same bits
// as the two calls. Only rows [first_row, end_row) are finished (those read
// afterwards); the rest of a band's margin keeps what it had, or the
// inter-image effect alone near them. Throws std::bad_alloc when the density
// planes cannot be allocated.
void apply(std::span<float> exposure, std::size_t width, std::size_t height, const Profile& profile,
           const chain::Look& look, const params::FilmParams& params, const View& view,
           const std::optional<Matrix3>& interimage = std::nullopt, std::size_t first_row = 0,
           std::size_t end_row = SIZE_MAX);

// Pixels of margin the blurs need around a rendered area: film blur, adjacency
// and print kernels' half-widths at this view; 0 for ravev.
std::uint64_t view_margin(const params::FilmParams& params, const View& view);

}  // namespace film::adjacency
