// --render and --lut.
//
//   render: sort -> input -> slug -> request -> output -> file options ->
//           decode -> shrink -> seed -> render (the processor's in bands into
//           the file's samples) -> report -> reserve -> write
//   lut:    sort -> .cube name -> slug -> request -> save
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <exception>
#include <span>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "args/args.hpp"
#include "export/engine.hpp"
#include "export/writer.hpp"
#include "film/bands.hpp"
#include "film/cube.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "film/vectors.hpp"
#include "headless/common.hpp"
#include "headless/duration.hpp"
#include "headless/headless.hpp"
#include "image_buf/image_buf.hpp"
#include "request/check.hpp"
#include "style/group.hpp"

namespace headless {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> the_slug(const args::Arguments& sorted) {
    if (sorted.others.empty()) return std::nullopt;
    return sorted.others.front();
}

std::string group_list(const style::Style& style) {
    std::string list;
    for (style::Group group : style.stored_groups()) {
        if (!list.empty()) list += ", ";
        list += style::group_name(group);
    }
    return list;
}

}  // namespace

int render(const std::vector<std::string>& argv) {
    auto sorted = args::sort_arguments(common::own_arguments(argv), 2, true);
    if (sorted.paths.size() != 2) return args::usage(args::usage_line::render);
    const fs::path input(sorted.paths[0]);
    const fs::path output(sorted.paths[1]);

    if (auto checked = request::check_input(input); !checked) return common::fail(checked.error());
    if (sorted.others.size() > 1) return common::fail(args::unexpected(sorted.others[1], args::usage_line::render));
    auto built = common::build_request(sorted.pairs, the_slug(sorted), sorted.style);
    if (!built) return built.error();
    if (built->style) {
        fmt::print(stderr, "style: {} ({})\n", common::safe(built->style->name), group_list(*built->style));
    }
    auto format = request::check_output("output", output, input, false);
    if (!format) return common::fail(format.error());
    auto file_options = request::file_options(sorted.quality, sorted.long_side);
    if (!file_options) return common::fail(file_options.error());
    if (auto note = request::quality_note(*format, sorted.quality.has_value())) common::warn(*note);

    // The photo stays as decoded where it can, made linear band by band as
    // the render streams it into the file's samples; a downscale and the
    // GPU take it whole in linear light.
    // The kernels' vector width is settled, and the task pool started, while
    // the photo is opened.
    film::vectors::decide_ahead();
    film::bands::start_pool();
    auto decoded = request::load_input_banded(input);
    if (!decoded) return common::fail(decoded.error());
    std::optional<decode::Banded> banded;
    image_buf::RgbImage image;
    if (auto* kept = std::get_if<decode::Banded>(&*decoded)) {
        banded.emplace(std::move(*kept));
    } else {
        image = std::move(std::get<image_buf::RgbImage>(*decoded));
    }
    decoded = util::fail(std::string());
    const std::uint32_t decoded_long = banded ? std::max(banded->width(), banded->height()) : std::max(image.width, image.height);
    const bool shrink = file_options->long_side && *file_options->long_side < decoded_long;
    if (banded && (shrink || sorted.gpu)) {
        if (auto whole = banded->decoded(); !whole) return common::fail(request::cannot_read(input, whole.error()));
        image = banded->linear();
        banded.reset();
    }
    if (shrink) image = image.downscaled(*file_options->long_side);
    const std::uint32_t width = banded ? banded->width() : image.width;
    const std::uint32_t height = banded ? banded->height() : image.height;

    film::params::FilmParams params = built->params;
    const std::uint32_t seed = params.grain_seed.resolve(input.native());
    params.grain_seed = film::params::GrainSeed::of_number(seed);

    export_::WriteSettings settings;
    settings.format = *format;
    settings.clean_exif = sorted.clean_exif;
    settings.color_space = *format == export_::ExportFormat::Jpeg ? export_::color_space::ColorSpace::Srgb
                                                                  : export_::color_space::ColorSpace::Original;
    settings.quality = file_options->quality.value_or(95);

    const auto start = std::chrono::steady_clock::now();
    film::View view;
    view.size = std::max(width, height);
    view.full = view.size;
    view.seed = seed;
    bool on_gpu = false;
    std::vector<float> pixels;                // the GPU's render
    std::optional<export_::SampleMaker> maker;  // the processor's, streamed into samples
    decode::SampleVec<std::uint8_t> samples;
    if (sorted.gpu) {
        auto renderer = export_::engine::Renderer::with_gpu();
        // A mode has no log: the user asked for the GPU and is told, once.
        if (!renderer.gpu) fmt::print(stderr, "export: no GPU adapter, rendering on the CPU\n");
        image_buf::SharedImage photo = image_buf::share(std::move(image));
        try {
            pixels = renderer.render(photo, params, view);
        } catch (const std::exception& e) {
            return common::fail(e.what());  // the processor ran out of memory
        }
        // After a GPU fault the renderer falls back to the processor for this
        // photo and may keep its GPU, so ask it which device rendered.
        on_gpu = renderer.last_on_gpu();
    } else {
        auto made = export_::SampleMaker::for_file(settings, input);
        if (!made) return common::fail(made.error());
        maker.emplace(std::move(*made));
        maker->write_ahead(output, width, height, settings, input, params);
        auto streamed = banded ? export_::engine::stream_samples(*banded, params, view, *maker)
                               : export_::engine::stream_samples(film::bands::rows_of(image), params, view, *maker);
        // A fault found in the rows while they were rendered is the reading's
        // failure, said as when it is found before the render.
        if (banded) {
            if (auto whole = banded->decoded(); !whole) return common::fail(request::cannot_read(input, whole.error()));
        }
        if (!streamed) return common::fail(streamed.error());
        samples = std::move(*streamed);
        banded.reset();
        image = image_buf::RgbImage();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    fmt::print(stderr, "rendered {}x{} in {} on the {}, grain_seed={}\n", width, height,
               duration::format(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)),
               on_gpu ? "GPU" : "CPU", seed);

    auto reserved = request::reserve_output("output", output);
    if (!reserved) return common::fail(reserved.error());

    // The file lands under the reserved name only whole and only where nothing
    // is; an exception (no memory for the samples) fails the run cleanly.
    util::Result<fs::path, std::string> written = util::fail(std::string());
    try {
        written = maker ? export_::write_samples(output, width, height, std::move(samples), *maker, settings, input,
                                                 params)
                        : export_::write(output, width, height, std::move(pixels), settings, input, params);
    } catch (const std::exception& e) {
        return common::fail(fmt::format("output {}: cannot write: {}", request::shown(output), e.what()));
    }
    if (!written) return common::fail(written.error());
    std::move(*reserved).keep();
    return 0;
}

int lut(const std::vector<std::string>& argv) {
    auto sorted = args::sort_arguments(common::own_arguments(argv), 1, false);
    if (sorted.paths.empty()) return args::usage(args::usage_line::lut);
    const fs::path output(sorted.paths[0]);
    if (auto checked = request::check_cube(output); !checked) return common::fail(checked.error());
    if (sorted.others.size() > 1) return common::fail(args::unexpected(sorted.others[1], args::usage_line::lut));
    auto built = common::build_request(sorted.pairs, the_slug(sorted), std::nullopt);
    if (!built) return built.error();
    if (auto saved = film::cube::save_cube(output, built->params); !saved) {
        return common::fail(fmt::format("{}: {}", request::shown(output), saved.error().message));
    }
    return 0;
}

}  // namespace headless
