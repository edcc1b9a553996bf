#pragma once
// Film grain: fields of zero-mean noise made once per area and setting, then
// laid onto the rendered colour pixel by pixel.
//
//   FieldKey (every value a field depends on)
//     -> plan::FieldPlan (layers + mix, plan.hpp)
//       -> plan::LayerPlan::run over lattice::white (layer.hpp, lattice.hpp)
//         -> GrainFields (one or three planes + expected RMS)
//   GrainCache keeps the last slow and fast field; apply (apply.hpp) reads them.
//
// Fields are deterministic: the same seed, photo size, rendered size and
// area give the same planes whatever the thread count.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "film/film.hpp"
#include "film/grain/noise.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::grain {

// How the film reaches the output (absent for a stock that is no film).
struct OpticsChoice {
    params::Output output = params::Output::Scan;
    params::Scanner scanner = params::Scanner::None;
    bool operator==(const OpticsChoice&) const = default;
};

// Every value a grain field depends on. Equal keys build equal fields; a key
// holding a NaN never equals any key, so its field is rebuilt every time.
struct FieldKey {
    std::uint64_t x = 0;                             // area origin in the view's pixel grid
    std::uint64_t y = 0;
    std::uint64_t width = 0;                         // area size, px
    std::uint64_t height = 0;
    std::uint64_t size = 0;                          // long side of the rendered view, px
    std::uint64_t full = 0;                          // long side of the full-resolution photo, px
    float frame_um = 36000;                          // frame long side / the view's grain scale, µm
    float grain_um = 0;                              // grain size, µm
    float softness = 0;                              // softness setting / 100
    float grain_color = 0;                           // grain_color setting / 100
    float sharpen = 0;                               // the profile's grain sharpening
    std::array<float, 3> channel_ratios{1, 1, 1};    // the profile's layer grain
    float print_um = 0;                              // optical print blur on the film, µm, or 0
    std::uint32_t seed = 0;                          // grain seed
    std::optional<OpticsChoice> optics;              // absent for ravev
    params::GrainCharacter character = params::GrainCharacter::Fine;
    std::optional<params::ChromaNr> chroma;          // only for a scanned colour negative
    bool monochrome = false;                         // black-and-white stock
    bool fast = false;                               // the fast (coarse) emulsion's field

    friend bool operator==(const FieldKey&, const FieldKey&) = default;
};

// One finished field.
struct GrainFields {
    std::vector<noise::Buffer> planes;       // one (all channels) or three (R, G, B), width × height
    FieldKey key;                            // what it was built from
    float rms = 0;                           // expected RMS of the single or green plane

    // The key of the slow field of a width × height area of `view`.
    static FieldKey key_for(std::uint64_t width, std::uint64_t height, const Profile& profile,
                            const params::FilmParams& params, const View& view);
    // Synthesises the field of `key` (data-parallel inside).
    static GrainFields build(const FieldKey& key);
};

// The grain part of a render cache: the last slow and fast field. Belongs to
// one render at a time.
struct GrainCache {
    std::optional<GrainFields> slow;
    std::optional<GrainFields> fast;

    // Makes `slow` (and, for a film, `fast`) current for this area: a kept
    // field is reused when its key is equal, otherwise rebuilt. For ravev the
    // fast slot is left as it is.
    void prepare(std::uint64_t width, std::uint64_t height, const Profile& profile,
                 const params::FilmParams& params, const View& view);
    void clear();
};

// The most pixels by which a field's clamped blurs (sharpening and optics)
// look past the area's edge.
std::uint64_t reach(const FieldKey& key);

// The band overlap grain needs: the largest reach of the slow key and, for a
// film, the fast key of a 1 × 1 area of `view`.
std::uint64_t field_reach(const Profile& profile, const params::FilmParams& params, const View& view);

}  // namespace film::grain
