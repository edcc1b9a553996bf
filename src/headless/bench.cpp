// --bench times one decode and the processor render of each asked stock on
// the photo reduced to 2048 px, and says the vector width the kernels took.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "args/args.hpp"
#include "file/file.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "film/vectors.hpp"
#include "headless/common.hpp"
#include "headless/duration.hpp"
#include "headless/headless.hpp"
#include "image_buf/image_buf.hpp"
#include "request/check.hpp"
#include "request/request.hpp"
#include "util/text.hpp"

namespace headless {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t BENCH_SEED = 0x5EEDF11E;
constexpr std::uint32_t BENCH_LONG_SIDE = 2048;
constexpr const char* DEFAULT_STOCKS[] = {"ravev", "portra400", "velvia50", "trix400"};

std::string since(std::chrono::steady_clock::time_point start) {
    return duration::format(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
}

// The samples as 32-bit little-endian floats, row by row, no header.
std::string little_endian_bytes(const std::vector<float>& samples) {
    std::string bytes(samples.size() * 4, '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
    return bytes;
}

}  // namespace

int bench(const std::vector<std::string>& argv) {
    auto arguments = args::without_options(common::own_arguments(argv));
    if (arguments.empty()) return args::usage(args::usage_line::bench);
    const fs::path photo_path(arguments.front());
    std::vector<std::string> slugs(arguments.begin() + 1, arguments.end());
    if (slugs.empty()) slugs.assign(std::begin(DEFAULT_STOCKS), std::end(DEFAULT_STOCKS));

    std::vector<film::stock::Stock> stocks;
    for (const std::string& slug : slugs) {
        auto stock = request::stock(slug);
        if (!stock) return common::fail(stock.error());
        stocks.push_back(*stock);
    }

    film::vectors::decide_ahead();
    auto start = std::chrono::steady_clock::now();
    auto decoded = request::load_input(photo_path);
    if (!decoded) return common::fail(decoded.error());
    fmt::print(stderr, "decode {}x{}: {}\n", decoded->width, decoded->height, since(start));
    const std::uint64_t full = std::max(decoded->width, decoded->height);
    image_buf::RgbImage photo = full > BENCH_LONG_SIDE ? decoded->downscaled(BENCH_LONG_SIDE) : std::move(*decoded);

    film::View view;
    view.size = std::max(photo.width, photo.height);
    view.full = full;
    view.seed = BENCH_SEED;

    // An empty value counts as unset: it would put the dumps into the root folder.
    const char* dump_folder = std::getenv("KAVRIK_BENCH_OUT");
    const bool dump = dump_folder != nullptr && *dump_folder != '\0' && util::text::valid_utf8(dump_folder);

    // The renders' values go into one buffer, made before the first is timed,
    // as the window keeps its buffers from render to render.
    std::vector<float> rendered(std::size_t(photo.width) * photo.height * 3);
    film::RenderCache cache;
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        start = std::chrono::steady_clock::now();
        auto params = film::params::FilmParams::defaults_for(stocks[i]);
        params.grain_seed = film::params::GrainSeed::of_number(BENCH_SEED);
        auto done = film::render_into(photo, params, view, 0, photo.height, cache, rendered);
        if (!done) return common::fail(done.error().message);
        fmt::print(stderr, "{} {}x{}: {}\n", common::safe(slugs[i]), photo.width, photo.height, since(start));
        std::fflush(stderr);
        if (dump) {
            fs::path target = fmt::format("{}/{}-{}x{}.f32", dump_folder, slugs[i], photo.width, photo.height);
            if (auto written = file::write(target, little_endian_bytes(rendered)); !written) {
                return common::fail(fmt::format("{}: {}", request::shown(target), written.error().message));
            }
        }
    }
    // The width the kernels ran at, as the environment or the measurement chose it.
    fmt::print(stderr, "vectors: {} bits\n", film::vectors::bits());
    return 0;
}

}  // namespace headless
