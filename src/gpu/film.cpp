// The film render of one area on the GPU: the processor's render_part steps
// in the same order, each a dispatch over the whole area, the exposure
// changed in place.
//
//   copy input -> [expand] [halation] [film blur] [interimage] [adjacency]
//   [print blur] -> color -> [grain (grain.cpp)] -> [outside]
#include <algorithm>

#include <fmt/format.h>

#include "film/adjacency.hpp"
#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/noise.hpp"
#include "film/grain/optics.hpp"
#include "film/profile.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

namespace {

// Film blur and adjacency are skipped below this sigma, in pixels of the render.
constexpr float MIN_BLUR_PX = 0.3f;

bool any_nonzero(const film::Matrix3& m) {
    for (const auto& row : m)
        for (float v : row)
            if (v != 0.0f) return true;
    return false;
}

}  // namespace

// The input is copied and never written, so the halation pass can read the original values next to
// the changed exposure, and the caller can still use it. The result holds both the output and the
// look buffer, which encode needs.
FilmOut Renderer::film(Encoder& enc, const BufferRef& input, std::uint32_t w, std::uint32_t h,
                       const film::params::FilmParams& params, const film::View& view, Purpose purpose,
                       const std::optional<HaloRef>& halo) {
    const bool no_film = params.stock == film::stock::Stock::None;
    const film::Profile& profile = film::profile(params.stock);
    const film::chain::cache::SharedLook tables = film::chain::cache::look(params);
    const float colour = no_film ? 0.0f : params.film_color / 100.0f;
    const float curve = no_film ? 0.0f : params.curve / 100.0f;
    const auto plan = film::grain::apply_plan(profile, *tables, params);
    const BufferRef look = look_buffer(enc, profile, *tables, plan, colour, curve);

    const std::uint64_t pixels = std::uint64_t(w) * h;
    const std::uint64_t values = pixels * 3;
    const Op plain = Op::plain(w, h);
    const BufferRef exposure = scratch("exposure", values);
    copy(enc, input, exposure, values);

    if (profile.is_film && (std::max(colour, curve) > 0.0f || params.amount / 100.0f > 0.0f)) {
        const BufferRef rgb = scratch("rgb", values);
        if (std::max(colour, curve) > 0.0f && film::is_negative(profile.kind)) {
            pass(enc, "expand", plain, look, {exposure}, pixels);
        }
        // The check on view.size also guards the division by it below.
        if (halo && halo->field && halo->field->width > 0 && halo->field->height > 0 && view.size > 0) {
            const halation::GpuField& field = *halo->field;
            Op op = plain;
            op.ox = std::int32_t(view.x);
            op.oy = std::int32_t(view.y);
            op.src_w = std::uint32_t(field.width);
            op.taps = std::uint32_t(field.height);
            const film::Matrix3& m = profile.matrix;
            // With a long side of 1500, a view size of 6000 and a block of 4, the first value is
            // 1500 / 6000 / 4 = 0.0625. The last is one over the sum of the matrix's first row.
            op.s = {float(field.long_side) / float(view.size) / float(field.block), halo->red, halo->green,
                    1.0f / (m[0][0] + m[0][1] + m[0][2])};
            pass(enc, "halation", op, look, {exposure, input, field.buffer}, pixels);
        }
        // As the processor writes it (µm over µm per pixel), so both agree at 0.3 px.
        const float um_per_px = film::params::frame_long_side_um(params.format) / float(view.size);
        // A 36000 µm frame at size 6000 has 6 µm a pixel, so a 3 µm blur gives 0.5 px and runs; at
        // size 3000 it gives 0.25 px and is skipped. The view's size is used, not w or h, so a
        // band gets the same blur as the whole photo.
        const float blur_sigma = profile.film_blur_um / um_per_px;
        if (blur_sigma >= MIN_BLUR_PX) {
            convolve(enc, look, exposure, rgb, exposure, w, h, 3, film::grain::noise::kernel(blur_sigma));
        }
        if (colour > 0.0f && any_nonzero(film::adjacency::interimage_matrix(profile))) {
            pass(enc, "interimage", plain, look, {exposure}, pixels);
        }
        if (profile.adjacency_amount > 0.0f) {
            const float sigma = film::adjacency::sigma_px(profile, params, view);
            if (sigma >= MIN_BLUR_PX) {
                // Density and its blurred copy need buffers of their own, because the adjacency
                // pass reads both together with the exposure.
                const BufferRef density = scratch("density", values);
                const BufferRef around = scratch("around", values);
                pass(enc, "density", plain, look, {exposure, density}, pixels);
                convolve(enc, look, density, rgb, around, w, h, 3, film::grain::noise::kernel(sigma));
                pass(enc, "adjacency", plain, look, {exposure, density, around}, pixels);
            }
        }
        if (const auto print = film::grain::optics::print_kernel(params, view.size)) {
            convolve(enc, look, exposure, rgb, exposure, w, h, 3, *print);
        }
    }

    const BufferRef out = scratch("out", values);
    pass(enc, "color", plain, look, {exposure, out}, pixels);

    // Comes after the color pass because it works on the out buffer that pass fills; without a
    // plan there is no grain.
    if (plan) grain(enc, look, exposure, out, w, h, params, view, purpose);

    // Runs when neither colour nor curve is in use, which includes having no stock, where both are
    // forced to 0. A monochrome profile is left out.
    if (!(colour > 0.0f) && !(curve > 0.0f) && !profile.monochrome) {
        pass(enc, "outside", plain, look, {exposure, out}, pixels);
    }
    return {out, look};
}

}  // namespace gpu
