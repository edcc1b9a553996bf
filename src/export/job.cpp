/*
 * Carries one export from source photo to finished file. Job::read yields either a whole image,
 * shrunk if the options ask for it, or the photo still in its decoder's bands; Job::render turns
 * that into float pixels or, on the processor without a canvas, directly into file samples;
 * Job::write picks the name and the matching writer. The decoded photo's size travels beside the
 * fitted image through all three, because the canvas layout, the view and the file name are worked
 * out from it. The stages run in that order, each consuming the previous one's result.
 */
#include "export/job.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <variant>

#include "decode/decode.hpp"
#include "export/instagram.hpp"
#include "export/writer.hpp"
#include "util/text.hpp"

namespace export_::job {

namespace {

using Path = std::filesystem::path;

// The final component split at its last dot: a name whose only dot is its
// first character (".profile") is all stem; no final name gives none.
struct Split {
    std::string stem;
    std::optional<std::string> extension;
};
std::optional<Split> split_name(const Path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return Split{name, std::nullopt};
    // "a.b.jpg" gives stem "a.b" and extension "jpg". "photo." gives an empty extension, which is
    // not the same as none, so callers must test for both.
    return Split{name.substr(0, dot), name.substr(dot + 1)};
}

std::string stem_or_kavrik(const Path& path) {
    auto split = split_name(path);
    if (!split || !util::text::valid_utf8(split->stem)) return "kavrik";
    return split->stem;
}

// Works on its own copy, so the job's params keep their setting. Job::render and Job::write both
// go through here, which hands the writer the same seed the grain was rendered with.
film::params::FilmParams with_seed(film::params::FilmParams params, std::uint32_t seed) {
    params.grain_seed = film::params::GrainSeed::of_number(seed);
    return params;
}

std::array<std::uint32_t, 2> size_of(const image_buf::RgbImage& image) { return {image.width, image.height}; }

}  // namespace

options::NameParts name_parts(const Path& source, const film::params::FilmParams& params,
                              const std::optional<std::string>& style, std::array<std::uint32_t, 2> size) {
    options::NameParts parts;
    parts.name = stem_or_kavrik(source);
    parts.film = film::stock::slug(params.stock);
    parts.format = film::params::key(params.format);
    // params.iso counts twentieths of a stop from ISO 100: 0 gives 100, 20 gives 200, -20 gives
    // 50, and 7 gives 127 after rounding.
    parts.iso = static_cast<std::uint32_t>(std::round(100.0 * std::exp2(static_cast<double>(params.iso) / 20.0)));
    parts.push = params.push;
    parts.ev = params.shot_ev;
    parts.style = style;
    parts.size = size;
    return parts;
}

util::Result<image_buf::SharedImage, std::string> fit(const image_buf::SharedImage& image,
                                                      const options::ExportOptions& options) {
    const std::uint32_t longer = std::max(image->width, image->height);
    if (options.instagram) {
        // develop_fitted builds this layout again from the decoded size, so the image given here
        // must be the unfitted one and the arguments must stay the same in both places, or the two
        // layouts disagree.
        const auto layout = instagram::Layout::make(options.canvas, image->width, image->height, options.border);
        const std::uint32_t n = std::max(layout.photo_width, layout.photo_height);
        image_buf::SharedImage fitted = n < longer ? image_buf::share(image->downscaled(n)) : image;
        // downscaled is told only the longer side, so the shorter one may differ from the
        // layout's. Checking here turns a mismatch into an error text before it can reach the
        // exception in develop_fitted.
        if (fitted->width != layout.photo_width || fitted->height != layout.photo_height) {
            return util::fail(fmt::format("the photo came out {}×{}, not the canvas's [{}, {}]", fitted->width,
                                          fitted->height, layout.photo_width, layout.photo_height));
        }
        return fitted;
    }
    // Strictly less: a limit of 3000 on a 3000×2000 photo returns the same shared image, while
    // 1500 makes a new one.
    if (options.long_side && *options.long_side < longer) return image_buf::share(image->downscaled(*options.long_side));
    return image;
}

Rendered develop_fitted(const image_buf::SharedImage& image, std::array<std::uint32_t, 2> size,
                        const options::ExportOptions& options, const film::params::FilmParams& params,
                        std::uint32_t seed, engine::Renderer& renderer) {
    std::optional<instagram::Layout> layout;
    float grain_scale = 1.0f;
    if (options.instagram) {
        layout = instagram::Layout::make(options.canvas, size[0], size[1], options.border);
        grain_scale = 1.5f;  // survives the service's recompression
        // A caller's mistake rather than a bad photo, hence an exception: fit must have run with
        // the same options and the same decoded size.
        if (image->width != layout->photo_width || image->height != layout->photo_height)
            throw std::logic_error("an Instagram photo must be fitted to its place before developing");
    }
    film::View view;
    view.x = 0;
    view.y = 0;
    // size is the longer side of the image being rendered, full that of the decoded photo: a
    // 6000×4000 photo fitted to 1500 gives 1500 and 6000. They are equal when nothing was shrunk.
    view.size = std::max(image->width, image->height);
    view.full = std::max(size[0], size[1]);
    view.seed = seed;
    view.scale = grain_scale;
    auto pixels = renderer.render(image, params, view);

    // out.size stays at zero here; develop and Job::render fill it in afterwards, and the file
    // name depends on it.
    Rendered out;
    if (layout) {
        out.pixels = layout->compose(pixels, options.background);
        out.width = layout->width;
        out.height = layout->height;
    } else {
        out.pixels = std::move(pixels);
        out.width = image->width;
        out.height = image->height;
    }
    return out;
}

util::Result<Rendered, std::string> develop(const image_buf::SharedImage& image, const options::ExportOptions& options,
                                            const film::params::FilmParams& params, std::uint32_t seed,
                                            engine::Renderer& renderer) {
    auto fitted = fit(image, options);
    if (!fitted) return util::fail(fitted.error());
    // Passes the size of the original image, not of the fitted one, since the layout and view.full
    // are derived from it.
    auto out = develop_fitted(*fitted, size_of(*image), options, params, seed, renderer);
    out.size = size_of(*image);
    return out;
}

util::Result<std::pair<Path, file::Reserved>, std::string> reserve(const Path& path) {
    const auto split = split_name(path);
    // The cleaned stem and extension serve only the numbered names; the first attempt uses the
    // path exactly as given. A taken name whose stem is not UTF-8 therefore continues as "kavrik
    // 1.jpg".
    const std::string stem = split && util::text::valid_utf8(split->stem) ? split->stem : "kavrik";
    const std::string ext = split && split->extension && !split->extension->empty() &&
                                    util::text::valid_utf8(*split->extension)
                                ? "." + *split->extension
                                : "";
    for (std::uint64_t i = 0;; ++i) {
        Path candidate = path;
        if (i > 0) candidate = path.parent_path() / fmt::format("{} {}{}", stem, i, ext);
        // Reserving is itself the test for a free name, so there is no separate existence check
        // whose answer could go stale before the file is claimed.
        auto reserved = file::Reserved::exact(candidate);
        if (reserved) return std::pair{candidate, std::move(*reserved)};
        // Only a taken name moves on to the next number. Any other error, such as a folder that
        // cannot be written to, would recur for every candidate and the loop would never end.
        if (reserved.error().kind != file::ErrorKind::AlreadyExists)
            return util::fail(fmt::format("{}: {}", path.string(), reserved.error().message));
    }
}

util::Result<Read, std::string> Job::read() const {
    image_buf::SharedImage decoded = image;
    if (!decoded) {
        // Decoded beside the render as on the command line: the bands wait
        // only for their rows.
        auto loaded = decode::load_arriving(source);
        if (!loaded) return util::fail(loaded.error());
        if (auto* kept = std::get_if<decode::Banded>(&*loaded)) {
            // Read before kept is moved from in the return below.
            const std::array<std::uint32_t, 2> size = {kept->width(), kept->height()};
            // Must mirror the conditions under which fit changes an image: a photo kept in bands
            // skips fit altogether, so a case missed here would be exported at full size.
            const bool fitting = options.instagram || (options.long_side && *options.long_side < std::max(size[0], size[1]));
            if (!fitting) return Read{nullptr, std::make_shared<decode::Banded>(std::move(*kept)), size};
            // Shrinking needs every row, so a decoding fault has to be known now; a photo kept in
            // bands leaves that check to render.
            if (auto whole = kept->decoded(); !whole) return util::fail(whole.error());
            decoded = image_buf::share(kept->linear());
        } else {
            decoded = image_buf::share(std::move(std::get<image_buf::RgbImage>(*loaded)));
        }
    }
    auto fitted = fit(decoded, options);
    if (!fitted) return util::fail(fitted.error());
    return Read{std::move(*fitted), nullptr, size_of(*decoded)};
}

// Read comes by value: when the caller moves it in, kept has a single owner and its samples can be
// reused for the file. Another holder raises the count to 2, and the photo is then streamed
// through rows instead.
util::Result<Rendered, RenderFailure> Job::render(Read read, engine::Renderer& renderer) const {
    // A fault the decoding met in rows the render needed.
    auto decoding_failed = [&]() -> std::optional<RenderFailure> {
        if (!read.kept) return std::nullopt;
        if (auto whole = read.kept->decoded(); !whole) return RenderFailure{whole.error(), true};
        return std::nullopt;
    };
    // An Instagram export needs the developed float pixels to compose its canvas, so it takes the
    // path below even without a GPU.
    if (!options.instagram && !renderer.gpu) {
        // The processor streams the photo into the file's samples: no
        // developed float plane of the whole photo is made.
        auto maker = SampleMaker::for_file(options.writer(), source.empty() ? std::nullopt : std::optional<Path>(source));
        if (!maker) return util::fail(RenderFailure{maker.error()});
        // Exactly one of kept and image is set by Job::read, so the image is dereferenced only
        // when kept is null.
        const film::bands::Rows rows = read.kept ? engine::rows_of(*read.kept) : film::bands::rows_of(*read.image);
        film::View view;
        view.size = std::max(rows.width, rows.height);
        view.full = std::max(read.size[0], read.size[1]);
        view.seed = seed;
        // The photo's own samples become the file's when no one else holds it.
        auto samples = read.kept && read.kept.use_count() == 1
                           ? engine::stream_samples(*read.kept, with_seed(params, seed), view, *maker)
                           : engine::stream_samples(rows, with_seed(params, seed), view, *maker);
        // Asked before looking at samples, and even when they succeeded: a damaged photo is then
        // reported as a reading failure with the decoder's text, not as a rendering error or a
        // finished picture.
        if (auto failed = decoding_failed()) return util::fail(std::move(*failed));
        if (!samples) return util::fail(RenderFailure{samples.error()});
        Rendered out;
        out.maker.emplace(std::move(*maker));
        out.samples = std::move(*samples);
        out.width = rows.width;
        out.height = rows.height;
        out.size = read.size;
        return out;
    }
    // The GPU takes the photo whole in linear light.
    if (!read.image) {
        // Checked before linear(), so a damaged photo is never passed on to the renderer.
        if (auto failed = decoding_failed()) return util::fail(std::move(*failed));
        read.image = image_buf::share(read.kept->linear());
    }
    auto out = develop_fitted(read.image, read.size, options, with_seed(params, seed), seed, renderer);
    out.size = read.size;
    return out;
}

util::Result<Path, std::string> Job::write(Rendered rendered) const {
    Path target;
    std::optional<file::Reserved> reservation;
    auto take = [&](const Path& wanted) -> util::Result<void, std::string> {
        auto r = reserve(wanted);
        if (!r) return util::fail(r.error());
        target = r->first;
        reservation.emplace(std::move(r->second));
        return {};
    };
    switch (destination.kind) {
        // No reservation for an explicit path: the name is taken as it stands, with no search for
        // a free one.
        case Destination::Kind::Path: target = destination.path.value_or(Path()); break;
        case Destination::Kind::FreeName:
            if (auto r = take(destination.path.value_or(Path())); !r) return util::fail(r.error());
            break;
        case Destination::Kind::Folder: {
            Path folder = destination.path ? *destination.path : source.parent_path();
            // Uses the decoded photo's size, so the name does not show the canvas or the shrunk
            // dimensions.
            auto parts = name_parts(source, params, style, rendered.size);
            parts.preset = preset;
            const Path name = options.file_name(parts);
            if (auto r = take(folder.empty() ? name : folder / name); !r) return util::fail(r.error());
            break;
        }
    }
    const WriteSettings settings = options.writer();
    const std::optional<Path> from = source.empty() ? std::nullopt : std::optional<Path>(source);
    // maker tells which buffer render filled: samples when it is set, pixels otherwise.
    auto written = rendered.maker ? export_::write_samples(target, rendered.width, rendered.height,
                                                           std::move(rendered.samples), *rendered.maker, settings,
                                                           from, with_seed(params, seed))
                                  : export_::write(target, rendered.width, rendered.height, std::move(rendered.pixels),
                                                   settings, from, with_seed(params, seed));
    if (!written) return util::fail(written.error());
    // The writer may have completed a missing extension and written another
    // name; the reservation is then given up.
    if (reservation && *written == target) return std::move(*reservation).keep();
    return *written;
}

}  // namespace export_::job
