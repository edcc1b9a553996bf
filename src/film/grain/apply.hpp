#pragma once
// Laying a grain field onto the rendered photo. The grain of a pixel follows
// the output lightness (the stock's response and three tonal weights) and, for
// a film, the dye layer's own exposure pushed through the film's curve; the
// fusion setting blends grain laid over the sRGB image with grain inside the
// emulsion. Every output value comes out finite and within 0..1.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "film/chain/chain.hpp"
#include "film/grain/grain.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::grain {

// The per-render grain settings.
struct GrainPlan {
    float amplitude = 0;                    // grain strength
    float shadows = 1;                      // tonal weights (1: the film's own response)
    float mids = 1;
    float highlights = 1;
    float fusion = 1;                       // 0 over the image .. 1 inside the emulsion
    float black = 0;                        // a scan's grain in the blacks
    std::array<float, 2> black_range{0.03f, 0.2f};  // output lightness over which it fades
    bool in_film = true;                    // false for ravev: no film curve
};

// (lightness, value) at L = 0, 0.1, …, 1.0.
using ResponsePoints = std::array<std::array<float, 2>, 11>;

// The render's grain plan, or none when there is no grain (amount 0).
std::optional<GrainPlan> apply_plan(const Profile& profile, const chain::Look& look,
                                    const params::FilmParams& params);

// The look's grain response as eleven points.
ResponsePoints response_points(const chain::Look& look);

// Adds grain to every output pixel. `exposure` (scene-linear) and `out`
// (display-linear, changed in place) are interleaved RGB of the same pixel
// count; output pixel p reads field index `first_index` + p. `fast` is the
// fast field of a film, or null. Data-parallel over pixels.
void apply(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
           const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
           std::size_t first_index, std::span<const float> exposure, std::span<float> out);

// The same, reading the colour from `colour` (as many values as `out`, not
// aliasing it) in place of `out`'s own values, and calling `then(p0, p1)` on
// each run of output pixels as soon as it has its grain, while its values are
// still in cache (the render's last steps over them), before apply returns.
void apply(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
           const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
           std::size_t first_index, std::span<const float> exposure, std::span<const float> colour,
           std::span<float> out, const std::function<void(std::size_t, std::size_t)>& then);

// The same, for `pixels` output pixels that are not kept anywhere: each run
// of them is made into a buffer of its own and handed to `made(p0, p1,
// values)` (3 × (p1 − p0) values, which `made` may change; they live only
// during the call), from several threads at once, before apply_runs returns.
// The same values as apply's, to the bit.
void apply_runs(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
                const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
                std::size_t first_index, std::span<const float> exposure, std::span<const float> colour,
                const std::function<void(std::size_t, std::size_t, float*)>& made);

// The same pass in its plain per-pixel form (library functions, one pixel at a
// time), kept to check the block kernel of `apply` against.
void apply_reference(const GrainPlan& plan, const ResponsePoints& response, const GrainFields& slow,
                     const GrainFields* fast, float rms, const Profile& profile, const chain::Look& look,
                     std::size_t first_index, std::span<const float> exposure, std::span<float> out);

}  // namespace film::grain
