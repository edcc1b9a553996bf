// The contact sheet tool: one photo, reduced once, rendered with each stock.
//
//   input -> stocks -> style, settings -> one request per stock -> save_to ->
//   size -> photo (cache) -> reduced copy -> one seed -> per stock: render,
//   JSON (+ preview) -> with save_to: compose, write, summary first
#include <fmt/format.h>

#include "film/film.hpp"
#include "film/stock.hpp"
#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/develop.hpp"
#include "mcp/photo_cache.hpp"
#include "mcp/sheet.hpp"
#include "request/catalog.hpp"
#include "request/request.hpp"

namespace mcp::develop {

namespace {

constexpr std::uint32_t TILE_SIDE = 512;

// Without `stocks` the result is the slug of each stock in MENU_ORDER, in that order. Given slugs
// are checked here for type only, so an unknown one is left for request::build to judge. Order and
// duplicates are kept, one tile for each element. An element of the wrong type fails with its
// index: the second of ["a", 5] is reported as stocks[1].
util::Result<std::vector<std::string>, std::string> stocks_of(const Json& arguments) {
    const Json* given = args::member(arguments, "stocks");
    std::vector<std::string> out;
    if (given == nullptr) {
        for (film::stock::Stock stock : film::stock::MENU_ORDER) out.emplace_back(film::stock::slug(stock));
        return out;
    }
    if (!given->is_array()) return util::fail(fmt::format("stocks: expected an array of slugs, got {}", compact(*given)));
    for (std::size_t i = 0; i < given->size(); ++i) {
        const Json& item = (*given)[i];
        if (!item.is_string())
            return util::fail(fmt::format("stocks[{}]: expected a slug (a string), got {}", i, compact(item)));
        out.push_back(item.get<std::string>());
    }
    // An empty array is refused and not read as "all". contact_sheet relies on this when it reads
    // requests.front().
    if (out.empty()) return util::fail(std::string("stocks: expected at least one slug, or no `stocks` for all of them"));
    return out;
}

}  // namespace

Outcome contact_sheet(const Json& arguments) {
    auto input = args::input_path(arguments);
    if (!input) return util::fail(std::move(input.error()));
    auto slugs = stocks_of(arguments);
    if (!slugs) return util::fail(std::move(slugs.error()));
    auto style = args::style(arguments);
    if (!style) return util::fail(std::move(style.error()));
    auto pairs = args::settings(arguments);
    if (!pairs) return util::fail(std::move(pairs.error()));
    // The pairs are copied into each tile's spec, where a `stock` among them would compete with
    // the tile's own slug.
    for (const auto& [key, value] : *pairs)
        if (key == "stock") return util::fail(std::string("settings.stock: a contact sheet takes its stocks from `stocks`"));

    // All requests are built before the photo is touched, so a bad slug in the last place fails
    // before any decoding or rendering is done.
    std::vector<request::Built> requests;
    for (const std::string& slug : *slugs) {
        request::Spec spec;
        spec.pairs = *pairs;
        spec.stock = slug;
        spec.style = *style;
        auto built = request::build(spec);
        if (!built) return util::fail(std::move(built.error()));
        requests.push_back(std::move(*built));
    }

    auto save_to = args::string(arguments, "save_to");
    if (!save_to) return util::fail(std::move(save_to.error()));
    std::optional<std::filesystem::path> output;
    // The outer level of `save_to` is the result of reading the argument, the inner one tells
    // whether it was given. Both the output path and the input go to the check, ahead of the slow
    // work.
    if (*save_to) {
        auto path = args::path("save_to", **save_to);
        if (!path) return util::fail(std::move(path.error()));
        if (auto checked = sheet::check_output(*path, *input); !checked) return util::fail(std::move(checked.error()));
        output = std::move(*path);
    }
    auto side = args::size(arguments, "size", TILE_SIDE);
    if (!side) return util::fail(std::move(side.error()));

    // Decoded once (a reduced decode is enough) and reduced once for all tiles.
    auto photo = photo_cache::load_at_least(*input, *side);
    if (!photo) return util::fail(std::move(photo.error()));
    const std::uint32_t full = std::max(photo->width, photo->height);
    // The decode may already be smaller than the photo, so the choice and the target size use the
    // photo's own width and height, not those of the decoded image. A photo 6000 pixels long with
    // size 512 is reduced to 512; one 400 pixels long is copied as it is.
    const image_buf::RgbImage small = full > *side ? reduced(*photo->image, *side, photo->width, photo->height)
                                                   : *photo->image;

    // One seed, resolved from the first request and the input path, serves the whole sheet, so
    // that tiles differ by stock and not by their grain seed.
    const std::uint32_t seed = requests.front().params.grain_seed.resolve(input->native());
    film::View view;
    // `size` describes the pixels handed to the render and `full` the photo they came from, for
    // example 512 and 6000.
    view.size = std::max(small.width, small.height);
    view.full = full;
    view.seed = seed;
    view.scale = 1.0f;
    film::RenderCache cache;

    Content items;
    std::vector<sheet::Tile> tiles;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        request::Built& built = requests[i];
        // The resolved number replaces the request's own seed before the render, so the settings
        // reported below name the seed that was used.
        built.params.grain_seed = film::params::GrainSeed::of_number(seed);
        const auto started = std::chrono::steady_clock::now();
        auto pixels = film::render_part(small, built.params, view, 0, small.height, cache);
        if (!pixels) return util::fail(std::move(pixels.error().message));
        image_buf::RgbImage tile(small.width, small.height, std::move(*pixels));

        const film::stock::Stock stock = built.params.stock;
        Json entry = Json::object();
        entry["stock"] = std::string(film::stock::slug(stock));
        entry["name"] = film::stock::name(stock);
        entry["rendered"] = rendered(tile.width, tile.height, started);
        entry["settings"] = request::catalog::all_settings(built.params);
        entry["effective"] = request::catalog::effective(built.params);
        // The note that each tile's stock replaces the style's is the point of a sheet.
        std::vector<std::string> warnings;
        // The strings are moved out of the request, which is not rendered again; afterwards only
        // the number of requests is read.
        for (std::string& warning : built.warnings)
            if (!warning.starts_with("stock ")) warnings.push_back(std::move(warning));
        if (!warnings.empty()) entry["warnings"] = warnings;
        items.push_back(content::pretty(entry));

        // For a sheet the pixels must be kept until every tile is there. Otherwise each tile is
        // encoded at once and released at the end of its turn, and passing its own long side keeps
        // the preview from being resized.
        if (output) {
            tiles.push_back({film::stock::name(stock), std::move(tile)});
        } else {
            auto preview = content::preview(tile, std::max(tile.width, tile.height));
            if (!preview) return util::fail(std::move(preview.error()));
            items.push_back(std::move(preview->item));
        }
    }
    if (!output) return items;

    const sheet::Sheet composed = sheet::compose(tiles);
    // Releases the tile pixels before the file is written, so that they do not take up memory
    // during that step.
    tiles.clear();
    if (auto written = sheet::write(*output, composed); !written) return util::fail(std::move(written.error()));
    Json summary = Json::object();
    summary["saved"] = request::shown(*output);
    summary["width"] = composed.width;
    summary["height"] = composed.height;
    summary["tiles"] = requests.size();
    items.insert(items.begin(), content::pretty(summary));
    return items;
}

}  // namespace mcp::develop
