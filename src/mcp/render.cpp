// The render tool: one photo, one look, a preview and optionally the file.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>
#include <filesystem>
#include <variant>

#include <fmt/format.h>

#include "decode/shrink.hpp"
#include "export/engine.hpp"
#include "export/job.hpp"
#include "film/bands.hpp"
#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/develop.hpp"
#include "mcp/save_to.hpp"
#include "mcp/schema.hpp"
#include "request/catalog.hpp"
#include "request/check.hpp"

namespace mcp::develop {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t PREVIEW_SIDE = 1024;

// A file of the whole photo from a streamed render, and its preview.
struct Streamed {
    image_buf::RgbImage preview;  // reduced to the preview's size from the runs as they passed
    export_::SampleMaker maker;
    decode::SampleVec<std::uint8_t> samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The photo at its own size rendered band by band into the file's samples,
// the way `kavrik --render` does: a photo kept as decoded (perhaps still
// decoding) gives its own rows for the samples, a cached one is read in
// bands. A fault the decoding meets on the way is the reading's failure.
util::Result<Streamed, std::string> streamed(std::variant<photo_cache::Photo, decode::Banded>& source,
                                             const fs::path& input, const film::params::FilmParams& params,
                                             std::uint32_t seed, const export_::WriteSettings& settings,
                                             std::uint32_t preview_side) {
    auto* banded = std::get_if<decode::Banded>(&source);
    auto* photo = std::get_if<photo_cache::Photo>(&source);
    const std::uint32_t width = banded ? banded->width() : photo->width;
    const std::uint32_t height = banded ? banded->height() : photo->height;
    film::View view;
    view.size = std::max(width, height);
    view.full = view.size;
    view.seed = seed;
    auto maker = export_::SampleMaker::for_file(settings, input);
    if (!maker) return util::fail(std::move(maker.error()));
    image_buf::RunReduction preview(width, height, preview_side);
    const film::PixelsMade tap = [&](std::size_t p0, std::size_t p1, const float* values) {
        preview.add(p0, p1, values);
    };
    auto samples = banded ? export_::engine::stream_samples(*banded, params, view, *maker, tap)
                          : export_::engine::stream_samples(film::bands::rows_of(*photo->image), params, view, *maker,
                                                            tap);
    if (banded) {
        if (auto whole = banded->decoded(); !whole) return util::fail(request::cannot_read(input, whole.error()));
    }
    if (!samples) return util::fail(std::move(samples.error()));
    return Streamed{std::move(preview).finish(), std::move(*maker), std::move(*samples), width, height};
}

}  // namespace

image_buf::RgbImage reduced(const image_buf::RgbImage& image, std::uint32_t n, std::uint32_t width,
                            std::uint32_t height) {
    auto [w, h] = decode::shrink::copy_size(n, width, height);
    return image.region(w, h, 0.0f, 0.0f, float(image.width), float(image.height));
}

Json rendered(std::uint32_t width, std::uint32_t height, std::chrono::steady_clock::time_point started) {
    const auto now = std::chrono::steady_clock::now();
    double ms = 0.0;
    if (now > started) ms = std::round(std::chrono::duration<double>(now - started).count() * 10000.0) / 10.0;
    return Json{{"width", width}, {"height", height}, {"ms", ms}};
}

std::vector<std::uint64_t> crop_of(const Json& crop) {
    std::vector<std::uint64_t> out;
    if (!crop.is_array()) return out;
    for (const Json& item : crop) {
        if (auto n = args::whole(item); n && *n >= 0) out.push_back(static_cast<std::uint64_t>(*n));
    }
    return out;
}

util::Result<image_buf::RgbImage, std::string> plain_render(const Json& arguments, const photo_cache::Photo& source,
                                                            const film::params::FilmParams& params, std::uint32_t seed,
                                                            bool writing, std::optional<std::uint32_t> long_side,
                                                            std::uint32_t preview) {
    const std::uint32_t width = source.width, height = source.height;
    const std::uint64_t full = std::max(width, height);
    const image_buf::RgbImage& image = *source.image;
    film::View view;
    view.full = full;
    view.size = full;
    view.seed = seed;
    view.scale = 1.0f;

    std::optional<image_buf::RgbImage> prepared;
    if (const Json* crop = args::member(arguments, "crop")) {
        const auto c = crop_of(*crop);
        if (!crop->is_array() || crop->size() != 4 || c.size() != 4)
            return util::fail(std::string("crop must be [x, y, width, height], four whole numbers"));
        std::uint64_t right = 0, bottom = 0;
        if (c[2] == 0 || c[3] == 0 || __builtin_add_overflow(c[0], c[2], &right) || right > width ||
            __builtin_add_overflow(c[1], c[3], &bottom) || bottom > height)
            return util::fail(fmt::format("crop [{}, {}, {}, {}] is outside the {}x{} image", c[0], c[1], c[2], c[3],
                                          width, height));
        assert(!source.reduced() && "a crop is rendered from the photo at full size");
        const auto w = static_cast<std::uint32_t>(c[2]), h = static_cast<std::uint32_t>(c[3]);
        prepared = image.region(w, h, float(c[0]), float(c[1]), float(w), float(h));
        view.x = c[0];
        view.y = c[1];
    } else {
        const std::optional<std::uint32_t> side = writing ? long_side : std::optional<std::uint32_t>(preview);
        if (side && *side < full) {
            prepared = reduced(image, *side, width, height);
            view.size = std::max(prepared->width, prepared->height);
        } else {
            assert(!source.reduced() && "a render at the photo's own size needs it decoded whole");
        }
    }
    const image_buf::RgbImage& subject = prepared ? *prepared : image;
    auto pixels = film::bands::render_bands(subject, params, view);
    if (!pixels) return util::fail(std::move(pixels.error().message));
    return image_buf::RgbImage(subject.width, subject.height, std::move(*pixels));
}

Json render_schema() {
    Json properties = Json::object();
    properties["input"] = schema::text("Absolute path of a JPEG, TIFF, PNG or HEIC.");
    properties["stock"] = schema::text("Stock slug (default: the style's, else portra400).");
    properties["style"] = schema::text(
        "A style name from list_styles, or the path of an .kvstyle file. Applied over the stock's defaults; "
        "`settings` go over both.");
    properties["settings"] = args::settings_schema();
    properties["save_to"] = schema::text(
        "Absolute path of the file to write (.jpg/.jpeg or .tif/.tiff), in an existing folder. Never the input, and "
        "never a file that exists: the call fails and the file is left as it is, so choose a new name each time. Omit "
        "for a preview only, which is much faster. Not to be confused with the `output` setting (print or scan).");
    properties["quality"] = schema::integer(60, 100, "JPEG quality of `save_to` (default 95). No effect on a TIFF.");
    properties["long_side"] = schema::integer(
        256, 8192,
        "Long side of the written file in pixels; a smaller photo is not enlarged (default: the photo's size). The "
        "grain keeps its physical scale. Not with `crop`.");
    properties["clean_exif"] = schema::boolean(
        "Write the file without EXIF: no position, serial numbers, owner, dates or camera data (default false: the "
        "input's EXIF is copied). The ICC profile and the XMP outside EXIF (rating, keywords) stay, and so does "
        "Kavrik's record of how it was made.");
    properties["instagram"] = args::instagram_schema("`save_to` (a .jpg)");
    properties["crop"] = Json{
        {"type", "array"},
        {"items", Json{{"type", "integer"}, {"minimum", 0}}},
        {"minItems", 4},
        {"maxItems", 4},
        {"description",
         "[x, y, width, height] in input pixels: renders only that region at full resolution, with the grain it has "
         "in the whole photo. With `save_to`, writes the crop."},
    };
    properties["preview_size"] = schema::integer(64, 2048, "Long side of the returned preview (default 1024).");
    return schema::tool(
        "Renders a photo with a stock, an optional style and settings. Returns a JPEG preview, the size and time of "
        "the render, the size of the preview, every setting used and `effective`: the grain ISO, push, and the grain "
        "amplitude, grain size and contrast push gives relative to the unpushed stock. With `save_to`, also writes "
        "the full-resolution result (JPEG or 16-bit TIFF by extension, metadata copied from the input), never over a "
        "file that exists.",
        schema::object(std::move(properties), {"input"}));
}

Outcome render(const Json& arguments) {
    auto input = args::input_path(arguments);
    if (!input) return util::fail(std::move(input.error()));
    auto built = args::build_params(arguments);
    if (!built) return util::fail(std::move(built.error()));
    film::params::FilmParams params = built->params;
    const std::uint32_t seed = params.grain_seed.resolve(input->native());
    params.grain_seed = film::params::GrainSeed::of_number(seed);

    auto output = save_to::check(arguments, *input);
    if (!output) return util::fail(std::move(output.error()));
    const bool writing = output->has_value();
    auto preview_side = args::size(arguments, "preview_size", PREVIEW_SIDE);
    if (!preview_side) return util::fail(std::move(preview_side.error()));
    auto file = args::file_options(arguments);
    if (!file) return util::fail(std::move(file.error()));
    auto clean_exif = args::flag(arguments, "clean_exif");
    if (!clean_exif) return util::fail(std::move(clean_exif.error()));
    const bool cropped = args::member(arguments, "crop") != nullptr;
    if (!writing && (file->quality || file->long_side || *clean_exif))
        return util::fail(std::string("quality, long_side and clean_exif are about the written file: give save_to"));
    if (writing && file->long_side && cropped)
        return util::fail(std::string("long_side and crop do not go together: a crop is at full resolution"));
    auto instagram = args::instagram(arguments);
    if (!instagram) return util::fail(std::move(instagram.error()));
    if (*instagram) {
        if (!writing) return util::fail(std::string("instagram is about the written file: give save_to"));
        if ((*output)->format != (*instagram)->format)
            return util::fail(std::string("instagram writes a JPEG: give save_to a .jpg name"));
    }
    std::vector<std::string> warnings = built->warnings;
    if (writing) {
        if (auto note = request::quality_note((*output)->format, file->quality.has_value()))
            warnings.push_back(*note);
    }

    const export_::WriteSettings settings =
        !writing ? export_::WriteSettings{}
        : *instagram ? (*instagram)->writer()
                     : save_to::plain_settings((*output)->format, *clean_exif, file->quality);
    auto answered = [&](Json timing, content::Preview shown, std::optional<fs::path> saved) -> Outcome {
        Json answer = Json::object();
        answer["rendered"] = std::move(timing);
        answer["preview"] = Json{{"width", shown.width}, {"height", shown.height}};
        answer["settings"] = request::catalog::all_settings(params);
        answer["effective"] = request::catalog::effective(params);
        if (saved) answer["saved"] = request::shown(*saved);
        if (built->style) answer["style"] = built->style->name;
        if (!warnings.empty()) answer["warnings"] = warnings;
        return Content{content::pretty(answer), std::move(shown.item)};
    };

    // A file of the whole photo at its size streams it as the command line
    // does; a preview of the whole photo needs only a reduced decode.
    util::Result<photo_cache::Photo, std::string> photo = util::fail(std::string());
    if (writing && !*instagram && !cropped) {
        auto loaded = photo_cache::load_for_file(*input, file->long_side);
        if (!loaded) return util::fail(std::move(loaded.error()));
        auto* whole = std::get_if<photo_cache::Photo>(&*loaded);
        if (!whole || !file->long_side || *file->long_side >= std::max(whole->width, whole->height)) {
            const auto started = std::chrono::steady_clock::now();
            auto made = streamed(*loaded, *input, params, seed, settings, *preview_side);
            if (!made) return util::fail(std::move(made.error()));
            Json timing = rendered(made->width, made->height, started);
            auto shown = content::preview(made->preview, *preview_side);
            if (!shown) return util::fail(std::move(shown.error()));
            made->preview = image_buf::RgbImage();
            auto saved = save_to::write_samples(**output, made->width, made->height, made->samples, made->maker,
                                                settings, *input, params);
            if (!saved) return util::fail(std::move(saved.error()));
            return answered(std::move(timing), std::move(*shown), *saved);
        }
        photo = std::move(*whole);
    } else {
        photo = !writing && !cropped ? photo_cache::load_at_least(*input, *preview_side) : photo_cache::load(*input);
        if (!photo) return util::fail(std::move(photo.error()));
    }

    const auto started = std::chrono::steady_clock::now();
    image_buf::RgbImage image;
    if (*instagram) {
        auto renderer = export_::engine::Renderer::cpu();
        auto developed = export_::job::develop(photo->image, **instagram, params, seed, renderer);
        if (!developed) return util::fail(std::move(developed.error()));
        image = image_buf::RgbImage(developed->width, developed->height, std::move(developed->pixels));
    } else {
        auto plain = plain_render(arguments, *photo, params, seed, writing, file->long_side, *preview_side);
        if (!plain) return util::fail(std::move(plain.error()));
        image = std::move(*plain);
    }
    Json timing = rendered(image.width, image.height, started);

    auto shown = content::preview(image, *preview_side);
    if (!shown) return util::fail(std::move(shown.error()));
    std::optional<fs::path> saved;
    if (writing) {
        auto written = save_to::write(**output, image.width, image.height, image.data, settings, *input, params);
        if (!written) return util::fail(std::move(written.error()));
        saved = std::move(*written);
    }
    return answered(std::move(timing), std::move(*shown), std::move(saved));
}

}  // namespace mcp::develop
