// --gpu-check renders one photo (reduced to 2048 px) with each case on the
// processor and on the GPU, times the GPU cold and warm, and prints how far
// the two results lie apart, in 8-bit steps.
//
//   cases -> decode -> reduce -> GPU -> per case: CPU render, GPU cold,
//   5 × warm, read back, compare, one line -> fail on values not finite
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "args/args.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "gpu/gpu.hpp"
#include "headless/common.hpp"
#include "headless/duration.hpp"
#include "headless/headless.hpp"
#include "image_buf/image_buf.hpp"
#include "request/check.hpp"

namespace headless {

namespace {

constexpr std::uint32_t LONG_SIDE = 2048;
// The warm time printed is the mean over this many renders.
constexpr int WARM_RENDERS = 5;
constexpr const char* ALL_CASES[] = {
    "ravev",    "cinestill800t", "pro400h",  "ektar100",     "gold200",    "portra400",   "vision250d", "velvia50",
    "kodachrome64", "acros100",  "hp5plus400", "orthoplus80", "doublex5222", "tmax400",   "trix400",
};

struct Case {
    std::string text;                  // as given; the line's label
    film::params::FilmParams params;
};

// "slug[:key=value,...]"; prints warnings; none (after printing why) on a refusal.
std::optional<Case> parse_case(const std::string& text, int& status) {
    // Without a colon this is npos, and substr(0, npos) takes the whole text as the slug.
    const std::size_t colon = text.find(':');
    const std::string slug = text.substr(0, colon);
    std::vector<std::string> pairs;
    if (colon != std::string::npos) {
        const std::string rest = text.substr(colon + 1);
        std::size_t start = 0;
        // The last piece ends at rest.size(), which sets start one past it and ends the loop.
        // Empty pieces, as from a doubled or trailing comma, are skipped.
        while (start <= rest.size()) {
            const std::size_t comma = std::min(rest.find(',', start), rest.size());
            const std::string piece = rest.substr(start, comma - start);
            if (!piece.empty()) {
                // An option inside a case is left out of the pairs, and the case still runs.
                if (piece.front() == '-') {
                    args::ignore_unknown(piece);
                } else {
                    pairs.push_back(piece);
                }
            }
            start = comma + 1;
        }
    }
    // build_request has printed the reason by the time it fails; only its exit status is passed on
    // through the out parameter.
    auto built = common::build_request(pairs, slug, std::nullopt);
    if (!built) {
        status = built.error();
        return std::nullopt;
    }
    return Case{text, built->params};
}

std::string timed(std::chrono::steady_clock::duration elapsed) {
    return duration::format(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), 2);
}

struct Comparison {
    double max = 0;       // largest difference, in 1/255 steps
    double mean = 0;
    double over_one = 0;  // share of differences above one step, percent
    std::size_t not_finite = 0;
};

Comparison compare(const std::vector<float>& cpu, const std::vector<float>& gpu) {
    Comparison c;
    const std::size_t n = std::min(cpu.size(), gpu.size());
    double sum = 0;
    std::size_t over = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double d = std::fabs(double(cpu[i]) - double(gpu[i])) * 255.0;
        // One renderer kept a value finite where the other overflowed: as far
        // apart as can be, not a value left out of the comparison.
        if (std::isfinite(cpu[i]) != std::isfinite(gpu[i])) d = std::numeric_limits<double>::infinity();
        // Two values that are both not finite can differ by NaN, which has no place in a maximum.
        if (!std::isnan(d)) c.max = std::max(c.max, d);
        sum += d;
        if (d > 1.0) ++over;
    }
    c.mean = sum / double(n);
    c.over_one = double(over) / double(n) * 100.0;
    // Counts over both renders, so a sample that is not finite in each adds two.
    for (const auto* values : {&cpu, &gpu})
        c.not_finite += std::size_t(std::count_if(values->begin(), values->end(), [](float v) { return !std::isfinite(v); }));
    return c;
}

}  // namespace

int gpu_check(const std::vector<std::string>& argv) {
    auto arguments = args::without_options(common::own_arguments(argv));
    if (arguments.empty()) return args::usage(args::usage_line::gpu_check);
    const std::filesystem::path photo_path(arguments.front());
    std::vector<std::string> texts(arguments.begin() + 1, arguments.end());
    if (texts.empty()) texts.assign(std::begin(ALL_CASES), std::end(ALL_CASES));

    // Every case is parsed before the photo is decoded, so a mistyped slug in the last one is
    // refused without that wait.
    std::vector<Case> cases;
    for (const std::string& text : texts) {
        int status = 1;
        auto c = parse_case(text, status);
        if (!c) return status;
        cases.push_back(std::move(*c));
    }

    auto decoded = request::load_input(photo_path);
    if (!decoded) return common::fail(decoded.error());
    // Taken before the decoded image is moved from or reduced. The view needs both sizes: for a
    // 6000x4000 photo, full is 6000 while size is the long side of the reduced copy.
    const std::uint64_t full = std::max(decoded->width, decoded->height);
    const image_buf::SharedImage photo =
        image_buf::share(full > LONG_SIDE ? decoded->downscaled(LONG_SIDE) : std::move(*decoded));

    auto gpu = gpu::Gpu::headless();
    if (!gpu) return common::fail("no GPU adapter available");

    std::size_t failing = 0;
    for (const Case& c : cases) {
        film::params::FilmParams params = c.params;
        // The seed is resolved once and then fixed in both the parameters and the view, so
        // processor and GPU work from the same grain seed and the comparison does not measure two
        // different grains.
        const std::uint32_t seed = params.grain_seed.resolve(photo_path.native());
        params.grain_seed = film::params::GrainSeed::of_number(seed);
        film::View view;
        view.size = std::max(photo->width, photo->height);
        view.full = full;
        view.seed = seed;

        // A fresh cache for each case, so that no processor render starts from what an earlier
        // case left behind.
        film::RenderCache cache;
        auto cpu = film::render_part(*photo, params, view, 0, photo->height, cache);
        if (!cpu) return common::fail(cpu.error().message);

        // The clock stops only after wait_idle, so the time covers the GPU's work and not just
        // handing it over. The textures are dropped at once; only the time matters here.
        auto start = std::chrono::steady_clock::now();
        { auto textures = gpu->render(photo, std::nullopt, params, view, false, gpu::Purpose::Main, nullptr); }
        if (auto fault = gpu->wait_idle()) return common::fail("GPU: " + gpu::debug_text(*fault));
        const auto cold = std::chrono::steady_clock::now() - start;

        // The renders are issued back to back with one wait at the end, and the total is divided
        // by their number: 50 ms for five prints as 10.00ms.
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < WARM_RENDERS; ++k) {
            auto textures = gpu->render(photo, std::nullopt, params, view, false, gpu::Purpose::Main, nullptr);
        }
        if (auto fault = gpu->wait_idle()) return common::fail("GPU: " + gpu::debug_text(*fault));
        const auto warm = (std::chrono::steady_clock::now() - start) / WARM_RENDERS;

        // A further render, outside both timings, brings the values back to memory, so reading
        // back does not count towards the warm time.
        auto read = gpu->render_to_vec(photo, params, view);
        if (!read) return common::fail("GPU: " + gpu::debug_text(read.error()));

        const Comparison diff = compare(*cpu, *read);
        // Only values that are not finite fail the run. A large difference is printed but leaves
        // the exit status alone, and the remaining cases still run.
        if (diff.not_finite > 0) ++failing;
        fmt::print(stderr, "{:<40} GPU {:>9} cold, {:>9} warm  diff max {:6.2f}/255 mean {:.4f} >1: {:.3f}% not finite: {}\n",
                   common::safe(c.text), timed(cold), timed(warm), diff.max, diff.mean, diff.over_one, diff.not_finite);
        std::fflush(stderr);
    }
    if (failing > 0) return common::fail(fmt::format("{} case(s) rendered values that are not finite", failing));
    return 0;
}

}  // namespace headless
