#include "film/film.hpp"

#include <algorithm>
#include <cassert>
#include <functional>
#include <new>
#include <optional>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "color_math/color_math.hpp"
#include "film/adjacency.hpp"
#include "film/chain/cache.hpp"
#include "film/color.hpp"
#include "film/grain/apply.hpp"
#include "film/grain/grain.hpp"
#include "film/grain/noise.hpp"
#include "film/grain/optics.hpp"
#include "film/halation/halation.hpp"
#include "film/highlights.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "film/render_scratch.hpp"
#include "image_buf/image_buf.hpp"

namespace film {

namespace {

constexpr float MIN_BLUR_PX = 0.3f;

}  // namespace

void copy_values(const float* from, float* to, std::size_t count) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 18), [&](const tbb::blocked_range<std::size_t>& r) {
        std::copy(from + r.begin(), from + r.end(), to + r.begin());
    });
}

namespace {

template <class Fn>
void each_value_range(std::size_t count, Fn&& fn) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 65536),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(r.begin(), r.end()); });
}

bool any_nonzero(const Matrix3& m) {
    for (const auto& row : m)
        for (float v : row)
            if (v != 0.0f) return true;
    return false;
}

// The film stages (highlights to print blur) on a working copy of source, or
// on the source itself where the caller allows it and does not keep the
// result; gives the developed image.
std::span<float> develop(image_buf::RgbView source, const params::FilmParams& params, const View& view,
                         const Profile& profile, const chain::Look& look, float c, float k,
                         const halation::SharedField& glow, const halation::HalationConstants& constants,
                         RenderScratch& scratch, bool kept, std::size_t first_row, std::size_t end_row) {
    const std::size_t w = source.width, h = source.height;
    const bool in_place = !scratch.own_source.empty() && !glow && !kept;
    assert((!in_place || (scratch.own_source.data() == source.data && scratch.own_source.size() == w * h * 3)) &&
           "render_rows: own_source is not the source");
    std::span<float> working = scratch.own_source;
    if (!in_place) {
        scratch.working.resize(w * h * 3);
        working = scratch.working;
    }
    if (!in_place) copy_values(source.data, working.data(), working.size());

    if ((c > 0.0f || k > 0.0f) && is_negative(profile.kind)) highlights::expand_rgb(working);

    if (glow) halation::apply(working, source.values(), w, view, *glow, constants, profile);

    // Written as in the margin (µm over µm per pixel) so both agree at 0.3 px.
    const float um_per_px = params::frame_long_side_um(params.format) / float(view.size);
    const float blur_sigma = profile.film_blur_um / um_per_px;
    if (blur_sigma >= MIN_BLUR_PX) grain::optics::blur_rgb(working, w, h, grain::noise::kernel(blur_sigma));

    std::optional<Matrix3> inter;
    if (c > 0.0f) {
        const Matrix3 m = adjacency::interimage_matrix(profile);
        if (any_nonzero(m)) inter = m;
    }
    // With both effects, inter-image runs inside adjacency's first pass, up
    // to the rows the print blur reaches from the output rows.
    const auto print = grain::optics::print_kernel(params, view.size);
    const std::size_t print_reach = print ? print->size() / 2 : 0;
    if (profile.adjacency_amount > 0.0f)
        adjacency::apply(working, w, h, profile, look, params, view, inter,
                         first_row > print_reach ? first_row - print_reach : 0, end_row + print_reach);
    else if (inter) adjacency::apply_interimage(working, profile, look, *inter, adjacency::inverse_matrix(profile.matrix));

    if (print) grain::optics::blur_rgb(working, w, h, *print);
    return working;
}

// The key of a kept stage: the settings with what it does not read fixed.
// The film stages read film colour and curve only through whether they are
// above 0 (which stages run), and the grain amount likewise.
StageKey stage_key(const RenderCache& cache, image_buf::RgbView source, const View& view, std::size_t first_row,
                   std::size_t end_row, const params::FilmParams& params, bool film_stages) {
    params::FilmParams p = params;
    p.amount = p.amount / 100.0f > 0.0f ? 100.0f : 0.0f;
    if (film_stages) {
        p.film_color = p.film_color / 100.0f > 0.0f ? 100.0f : 0.0f;
        p.curve = p.curve / 100.0f > 0.0f ? 100.0f : 0.0f;
    }
    return StageKey{cache.source_id, source.width, source.height, view, first_row, end_row, p};
}

// The rows the grain fields are made over: the output rows and the fields'
// own reach. A band's margin is often wider (the film stages' blurs), and
// fields over the rest of it would never be read; a field's values do not
// depend on where its area starts.
struct FieldRows {
    std::size_t first = 0;
    std::size_t end = 0;
};

FieldRows field_rows(const Profile& profile, const params::FilmParams& params, const View& view, std::size_t first_row,
                     std::size_t end_row, std::size_t height) {
    if (first_row == 0 && end_row == height) return {0, height};
    const std::uint64_t reach = grain::field_reach(profile, params, view);
    return {first_row > reach ? std::size_t(first_row - reach) : 0, std::size_t(std::min<std::uint64_t>(end_row + reach, height))};
}

void prepare_fields(grain::GrainCache& cache, std::size_t width, const FieldRows& rows, const Profile& profile,
                    const params::FilmParams& params, const View& view) {
    View area = view;
    area.y += rows.first;
    cache.prepare(width, rows.end - rows.first, profile, params, area);
}

// The grain part of a render: the plan and the fields (taken from or stored
// into the cache) for the output rows, or none when the render has no grain.
struct GrainPass {
    grain::GrainPlan plan;
    grain::ResponsePoints points;
    const grain::GrainFields* slow = nullptr;
    const grain::GrainFields* fast = nullptr;
    std::size_t first_index = 0;  // the first output pixel's index in the fields
};

std::optional<GrainPass> grain_pass(std::size_t width, const params::FilmParams& params, const View& view,
                                    const Profile& profile, const chain::Look& look, std::size_t first_row,
                                    const FieldRows& field, grain::GrainCache& cache) {
    const auto plan = grain::apply_plan(profile, look, params);
    if (!plan) return std::nullopt;
    prepare_fields(cache, width, field, profile, params, view);
    return GrainPass{*plan, grain::response_points(look), &*cache.slow, profile.is_film ? &*cache.fast : nullptr,
                     (first_row - field.first) * width};
}

}  // namespace

void render_rows(image_buf::RgbView source, const params::FilmParams& params, const View& view,
                 std::size_t first_row, std::size_t end_row, RenderCache& cache, RenderScratch& scratch,
                 std::span<float> out) {
    const std::size_t w = source.width;
    const Profile& profile = film::profile(params.stock);
    const chain::cache::SharedLook look = chain::cache::look(params);
    const bool no_film = params.stock == stock::Stock::None;
    const float c = no_film ? 0.0f : params.film_color / 100.0f;
    const float k = no_film ? 0.0f : params.curve / 100.0f;

    // The grain fields depend only on the area and the grain settings: a
    // single render makes them while the film stages run, on the cores those
    // leave idle. A banded render makes them beside the colour pass instead,
    // once the film stages' own buffers are gone, which keeps its peak memory
    // where making them after would.
    tbb::task_group fields;
    bool making_fields = false;
    const bool wants_fields = grain::apply_plan(profile, *look, params).has_value();
    const FieldRows field = wants_fields ? field_rows(profile, params, view, first_row, end_row, source.height) : FieldRows{};
    auto start_fields = [&] {
        if (making_fields || !wants_fields) return;
        making_fields = true;
        fields.run([&] { prepare_fields(*cache.grain, source.width, field, profile, params, view); });
    };
    if (scratch.fields_alongside) start_fields();
    // Waited for on every way out: the task reads the caller's cache.
    struct Join {
        tbb::task_group& group;
        bool& running;
        ~Join() {
            if (!running) return;
            try {
                group.wait();
            } catch (...) {  // already leaving on another error
            }
        }
    } join{fields, making_fields};

    Stages* stages = cache.source_id != 0 ? cache.stages.get() : nullptr;
    const std::size_t rows = end_row - first_row;
    assert((scratch.made ? out.empty() : out.size() == rows * w * 3) && "render_rows: output of the wrong size");
    const float* exposure = source.data;
    std::optional<StageKey> colour_key;
    if (stages) colour_key = stage_key(cache, source, view, first_row, end_row, params, false);
    // The colour pass's rows, when they are read from where they were kept.
    std::span<const float> colour;
    if (stages && stages->colour_key == colour_key) {
        // Only the grain (or nothing) changed: the colour pass's rows as they were.
        if (stages->developed) exposure = stages->exposure.data();
        colour = stages->coloured;
    } else {
        if (stages) stages->colour_key.reset();
        std::optional<StageKey> develop_key;
        if (stages) develop_key = stage_key(cache, source, view, first_row, end_row, params, true);
        if (stages && stages->develop_key == develop_key) {
            // Only film colour, curve or grain changed, none of them across 0:
            // the film stages' image as it was.
            if (stages->developed) exposure = stages->exposure.data();
        } else {
            if (stages) stages->develop_key.reset();
            bool developed = false;
            if (!no_film && (c > 0.0f || k > 0.0f || params.amount / 100.0f > 0.0f)) {
                const halation::HalationConstants constants = halation::constants_for(params);
                halation::SharedField glow;
                if (params.halation / 100.0f > 0.0f) glow = cache.halation->field(constants, params.format, source, view);
                exposure = develop(source, params, view, profile, *look, c, k, glow, constants, scratch, stages != nullptr,
                                   first_row, end_row)
                               .data();
                developed = true;
            }
            if (stages) {
                stages->developed = developed;
                if (developed) {
                    stages->exposure = std::move(scratch.working);
                    exposure = stages->exposure.data();
                }
                stages->develop_key = develop_key;
            }
        }
        start_fields();
        // Every value is written by the colour pass: into the kept rows when
        // the stages are kept (the grain then reads them from there, with no
        // copy), else straight into the output.
        float* coloured = out.data();
        if (stages) {
            stages->coloured.resize(rows * w * 3);
            coloured = stages->coloured.data();
        } else if (scratch.made) {
            scratch.colour.resize(rows * w * 3);
            coloured = scratch.colour.data();
        }
        color_pixels(exposure + first_row * w * 3, coloured, w, rows, profile, *look, c, k);
        if (stages) {
            stages->colour_key = colour_key;
            colour = stages->coloured;
        } else if (scratch.made) {
            colour = scratch.colour;
        }
    }
    const float* in = exposure + first_row * w * 3;

    if (making_fields) {
        making_fields = false;
        fields.wait();  // a failure to make them (no memory) ends the render here
    }
    // The last steps over the values, laid on each run of pixels as soon as
    // the grain is on it, while it is still in cache: `values` are output
    // pixel p0's on.
    const bool film_off = !(c > 0.0f) && !(k > 0.0f) && !profile.monochrome;
    auto finish = [&](std::size_t p0, std::size_t p1, float* values) {
        const std::size_t n = 3 * (p1 - p0);
        if (film_off) {
            const float* e = in + 3 * p0;
            for (std::size_t i = 0; i < n; ++i) values[i] += e[i] - std::clamp(e[i], 0.0f, 1.0f);
        }
        color_math::linear_to_srgb_unclamped_values(values, n);
    };
    const std::optional<GrainPass> grained =
        grain_pass(w, params, view, profile, *look, first_row, field, *cache.grain);
    const std::size_t pixels = rows * w;
    if (scratch.made) {
        // Nothing is written out: each run is made in a buffer of its own and
        // handed over from there.
        if (colour.empty()) {
            scratch.colour.resize(pixels * 3);
            colour = scratch.colour;
        }
        auto hand_over = [&](std::size_t p0, std::size_t p1, float* values) {
            finish(p0, p1, values);
            scratch.made(p0, p1, values);
        };
        if (grained) {
            grain::apply_runs(grained->plan, grained->points, *grained->slow, grained->fast, grained->slow->rms,
                              profile, *look, grained->first_index, std::span<const float>(in, pixels * 3), colour,
                              hand_over);
            return;
        }
        each_value_range(pixels, [&](std::size_t p0, std::size_t p1) {
            constexpr std::size_t RUN = 1024;
            float values[3 * RUN];
            for (std::size_t q = p0; q < p1; q += RUN) {
                const std::size_t e = std::min(p1, q + RUN);
                std::copy(colour.data() + 3 * q, colour.data() + 3 * e, values);
                hand_over(q, e, values);
            }
        });
        return;
    }
    auto finish_pixels = [&](std::size_t p0, std::size_t p1) {
        finish(p0, p1, out.data() + 3 * p0);
        if (scratch.done) scratch.done(p0, p1);
    };
    if (grained) {
        grain::apply(grained->plan, grained->points, *grained->slow, grained->fast, grained->slow->rms, profile, *look,
                     grained->first_index, std::span<const float>(in, pixels * 3), colour, out, finish_pixels);
        return;
    }
    each_value_range(pixels, [&](std::size_t p0, std::size_t p1) {
        if (!colour.empty()) std::copy(colour.data() + 3 * p0, colour.data() + 3 * p1, out.data() + 3 * p0);
        finish_pixels(p0, p1);
    });
}

RenderCache::RenderCache()
    : halation(std::make_unique<halation::Cache>()),
      grain(std::make_unique<grain::GrainCache>()),
      stages(std::make_unique<Stages>()) {}
RenderCache::~RenderCache() = default;
RenderCache::RenderCache(RenderCache&&) noexcept = default;
RenderCache& RenderCache::operator=(RenderCache&&) noexcept = default;

namespace {

RenderError out_of_memory(const image_buf::RgbImage& source) {
    return RenderError{RenderError::Kind::OutOfMemory,
                       fmt::format("not enough memory to render a {} × {} photo", source.width, source.height)};
}

}  // namespace

util::Result<void, RenderError> render_into(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, std::span<float> out) {
    return render_into(source, params, view, first_row, end_row, cache, out, {});
}

util::Result<void, RenderError> render_into(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, std::span<float> out, const PixelsDone& done) {
    assert(first_row <= end_row && end_row <= source.height && "render_part: rows outside the image");
    assert(source.data.size() >= std::size_t(source.width) * source.height * 3 && "render_part: short image data");
    try {
        RenderScratch scratch;
        scratch.fields_alongside = true;
        scratch.done = done;
        render_rows(source, params, view, first_row, end_row, cache, scratch, out);
        return {};
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(source));
    }
}

util::Result<void, RenderError> render_runs(const image_buf::RgbImage& source, const params::FilmParams& params,
                                            const View& view, std::size_t first_row, std::size_t end_row,
                                            RenderCache& cache, const PixelsMade& made) {
    assert(first_row <= end_row && end_row <= source.height && "render_runs: rows outside the image");
    assert(source.data.size() >= std::size_t(source.width) * source.height * 3 && "render_runs: short image data");
    try {
        RenderScratch scratch;
        scratch.fields_alongside = true;
        scratch.made = made;
        render_rows(source, params, view, first_row, end_row, cache, scratch, {});
        return {};
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(source));
    }
}

util::Result<std::vector<float>, RenderError> render_part(const image_buf::RgbImage& source,
                                                          const params::FilmParams& params, const View& view,
                                                          std::size_t first_row, std::size_t end_row,
                                                          RenderCache& cache) {
    assert(first_row <= end_row && end_row <= source.height && "render_part: rows outside the image");
    std::vector<float> out;
    try {
        out.resize((end_row - first_row) * std::size_t(source.width) * 3);
    } catch (const std::bad_alloc&) {
        return util::fail(out_of_memory(source));
    }
    auto rendered = render_into(source, params, view, first_row, end_row, cache, out);
    if (!rendered) return util::fail(std::move(rendered).error());
    return out;
}

}  // namespace film
