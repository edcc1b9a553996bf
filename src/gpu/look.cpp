/*
 * Packs a film profile, its render tables and an optional grain plan into one record for the
 * shaders. The record starts as zeros and is filled group by group, so whatever does not apply
 * stays zero: grain strengths without a plan, the inverse matrix of a monochrome stock, the
 * spectral grid of a profile that has none. Flags and counts written beside the data tell the
 * shaders which groups to read. Nothing is kept between calls.
 */
#include "gpu/look.hpp"

#include <cassert>
#include <cmath>

#include "film/adjacency.hpp"
#include "film/chain/chain.hpp"
#include "film/grain/apply.hpp"
#include "film/profile.hpp"
#include "film/spectral.hpp"

namespace gpu {

namespace {

Vec4 vec(const std::array<float, 3>& v) { return {v[0], v[1], v[2], 0.0f}; }

}  // namespace

Look fill_look(const film::Profile& profile, const film::chain::Look& look,
               const std::optional<film::grain::GrainPlan>& plan, float colour, float curve) {
    Look d;
    for (int r = 0; r < 3; ++r) d.matrix[r] = vec(profile.matrix[r]);
    d.mono_weights = vec(look.mono_weights);
    d.neutral_weights = vec(look.neutral_weights);
    d.tint = vec(look.tint);
    d.top = vec(look.top);
    // A monochrome negative film gives 1, 1, 1, 0. The lanes are independent, so any mix can
    // occur.
    d.flags = {profile.monochrome ? 1u : 0u, profile.is_film ? 1u : 0u, film::is_negative(profile.kind) ? 1u : 0u, 0u};
    assert(profile.hue_tweaks.size() <= d.tweaks.size() && "a profile has at most 16 hue tweaks");
    // The grain flag needs both a plan and its in_film, so having no plan reads the same as grain
    // outside the film.
    d.flags2 = {std::uint32_t(profile.hue_tweaks.size()), plan && plan->in_film ? 1u : 0u, 0u, 0u};
    d.colour = {colour, look.saturation, curve, look.silver};
    d.ranges = {film::chain::LUT_MIN, film::chain::LUT_MAX, look.shot_ev - look.grain_split_stops, 3.5f};
    d.consts = {0.25f, 0.35f, 1.0f, 0.08f};
    d.consts2 = {0.1f, 0.732f, 0.0f, 0.0f};
    // Must follow the assignment of consts2 above, which writes all four lanes and would reset the
    // fade range to zero.
    if (plan) {
        d.consts2[2] = plan->black_range[0];
        d.consts2[3] = plan->black_range[1];
        d.grain = {plan->amplitude, plan->fusion, 0.0f, plan->black};
        d.bands = {plan->shadows, plan->mids, plan->highlights, 0.0f};
    }
    // Bounded by the array as well as the profile, because the assert vanishes when NDEBUG is
    // defined.
    for (std::size_t i = 0; i < profile.hue_tweaks.size() && i < d.tweaks.size(); ++i) {
        const auto& t = profile.hue_tweaks[i];
        d.tweaks[i] = {t.hue, t.shift, t.scale, 0.0f};
    }
    // A black-and-white layer matrix has no inverse (its lower rows are zero);
    // the shaders use only its first row there.
    if (!profile.monochrome) {
        const film::Matrix3 inv = film::adjacency::inverse_matrix(profile.matrix);
        for (int r = 0; r < 3; ++r) d.inverse[r] = vec(inv[r]);
    }
    // Filled for monochrome stocks too, unlike the inverse above.
    const film::Matrix3 inter = film::adjacency::interimage_matrix(profile);
    for (int r = 0; r < 3; ++r) d.interimage[r] = vec(inter[r]);
    d.adjacency = {profile.adjacency_amount, film::adjacency::SATURATE, 0.0f, 0.0f};
    d.adjacency_gain = vec(look.adjacency_gain);
    d.floor = vec(look.floor);
    // One index serves all three tables, so LUT_SIZE has to fit each of the engine's tables, and
    // changing it also changes the record size asserted in the header.
    for (std::size_t i = 0; i < LUT_SIZE; ++i) {
        d.lut[i] = vec(look.lut[i]);
        d.lut_lstar[i] = vec(look.lut_lstar[i]);
        d.density[i] = vec(look.density[i]);
    }
    // As the processor's grain reads it: a response that came out NaN counts as none.
    for (std::size_t k = 0; k < look.response.size(); ++k)
        d.response[k] = std::isfinite(look.response[k]) ? look.response[k] : 0.0f;
    // The range is written together with the nodes, so the 1 in its fourth lane does not appear
    // over an empty grid.
    if (profile.spectral) {
        d.spectral_range = {film::spectral::ORIGIN, film::spectral::NODES_PER_UNIT, 1e-6f, 1.0f};
        for (std::size_t i = 0; i < SPECTRAL_NODES; ++i) d.spectral[i] = vec(profile.spectral->nodes[i]);
    }
    return d;
}

}  // namespace gpu
