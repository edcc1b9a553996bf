// --batch: its own argument walk (it tells photos, settings and slugs apart
// by looking at the disk), then the batch request with a GPU maker and a
// progress printer.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "args/args.hpp"
#include "export/engine.hpp"
#include "film/bands.hpp"
#include "film/stock.hpp"
#include "headless/common.hpp"
#include "headless/headless.hpp"
#include "request/batch.hpp"
#include "request/check.hpp"

namespace headless {

namespace fs = std::filesystem;

namespace {

// What parse() sorted out, still as raw text: quality and long_side are only turned into numbers
// by request::file_options in batch(). An unset optional means the option was not given.
struct BatchArguments {
    std::vector<std::string> inputs;
    std::vector<std::string> slugs;
    std::vector<std::string> pairs;
    std::optional<std::string> out;
    std::optional<std::string> style;
    std::optional<std::string> file_format;
    std::optional<std::string> quality;
    std::optional<std::string> long_side;
    bool clean_exif = false;
    bool gpu = false;
};

// A lone "-" counts as an option too; an empty argument does not.
bool is_option(const std::string& argument) { return !argument.empty() && argument.front() == '-'; }

// The error_code overload keeps a failed lookup from throwing; such a path then counts as not on
// disk.
bool exists_on_disk(const std::string& argument) {
    std::error_code ec;
    return !argument.empty() && fs::exists(fs::path(argument), ec);
}

void note(const std::string& text) { fmt::print(stderr, "{}\n", common::safe(text)); }

// Sorts the arguments without ever refusing: what it cannot use is noted on standard error and
// skipped, and batch() decides whether enough is left. When an option is repeated, the last value
// wins.
BatchArguments parse(std::span<const std::string> arguments) {
    BatchArguments out;
    bool after_dashes = false;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i++];
        // Only the first "--" is dropped. After it nothing is read as an option, so a photo whose
        // name starts with '-' can be given; a second "--" is sorted like any other text.
        if (!after_dashes && argument == "--") {
            after_dashes = true;
            continue;
        }
        if (!after_dashes) {
            if (argument == "--gpu" || argument == "--clean-exif") {
                (argument == "--gpu" ? out.gpu : out.clean_exif) = true;
                continue;
            }
            // Points at the field the option fills, so that the five options with a value share
            // one check for a missing value.
            std::optional<std::string>* slot = argument == "--out"           ? &out.out
                                               : argument == "--style"       ? &out.style
                                               : argument == "--file-format" ? &out.file_format
                                               : argument == "--quality"     ? &out.quality
                                               : argument == "--long-side"   ? &out.long_side
                                                                             : nullptr;
            if (slot != nullptr) {
                // i already stands past the option, so this means the option was the last
                // argument.
                if (i == arguments.size()) {
                    note(fmt::format("{} needs a value; ignoring it", argument));
                    break;
                }
                // In "--out --gpu a.jpg" out stays unset, --gpu still takes effect and a.jpg
                // becomes an input.
                if (is_option(arguments[i])) {
                    note(fmt::format("{} needs a value; ignoring it", argument));
                    continue;  // the next argument is looked at in its own right
                }
                *slot = arguments[i++];
                continue;
            }
            if (is_option(argument)) {
                note(fmt::format("ignoring unknown option {}", argument));
                continue;
            }
        }
        // The order decides ambiguous texts: an existing path wins even if it contains '=' or is
        // spelled like a slug. A text that fits nothing becomes an input too, so a mistyped slug
        // is treated as a photo path, not dropped.
        if (exists_on_disk(argument)) out.inputs.push_back(argument);
        else if (argument.find('=') != std::string::npos) out.pairs.push_back(argument);
        else if (film::stock::from_slug(argument)) out.slugs.push_back(argument);
        else out.inputs.push_back(argument);
    }
    return out;
}

}  // namespace

int batch(const std::vector<std::string>& argv) {
    BatchArguments parsed = parse(common::own_arguments(argv));
    if (!parsed.out || parsed.inputs.empty()) return args::usage(args::usage_line::batch);

    auto gathered = request::batch::inputs(parsed.inputs);
    if (!gathered) return common::fail(gathered.error());
    for (const std::string& text : gathered->notes) common::warn(text);

    // One stock serves the whole batch, so a second slug is refused by name.
    if (parsed.slugs.size() > 1) return common::fail(args::unexpected(parsed.slugs[1], args::usage_line::batch));
    std::optional<std::string> slug;
    if (!parsed.slugs.empty()) slug = parsed.slugs.front();
    auto built = common::build_request(parsed.pairs, slug, parsed.style);
    // The error is already the exit status and its message has been printed, so it must not go
    // through fail() again.
    if (!built) return built.error();

    auto options = request::batch::output("output", *parsed.out, false, parsed.file_format);
    if (!options) return common::fail(options.error());
    auto file_options = request::file_options(parsed.quality, parsed.long_side);
    if (!file_options) return common::fail(file_options.error());
    options->quality = file_options->quality.value_or(95);
    options->long_side = file_options->long_side;
    options->clean_exif = parsed.clean_exif;
    // Asks about the text the user gave, since options->quality is always filled by now, with 95
    // by default.
    if (auto note = request::quality_note(options->format, parsed.quality.has_value())) common::warn(*note);

    const bool gpu = parsed.gpu;
    // A renderer is made only when this is called, so choosing --gpu touches no GPU yet. The flag
    // is captured by value.
    auto make_renderer = [gpu] {
        return gpu ? export_::engine::Renderer::with_gpu() : export_::engine::Renderer::cpu();
    };
    // A step with a written path reports source and target; without one, message is read instead
    // and so has to be set.
    auto progress = [](const request::batch::Step& step) {
        if (step.written != nullptr) {
            fmt::print(stderr, "[{}/{}] {} -> {}\n", step.number, step.total,
                       common::safe(request::shown(step.source)), common::safe(request::shown(*step.written)));
        } else {
            fmt::print(stderr, "[{}/{}] {}\n", step.number, step.total, common::safe(*step.message));
        }
        std::fflush(stderr);
    };
    film::bands::start_pool();  // its threads up before the first photo fills fresh memory
    auto report = request::batch::run(gathered->photos, *built, *options, make_renderer, progress);
    // One failed photo is enough for exit status 1, even though others were written: 2 failed and
    // 8 written give "2 of 10 photos failed".
    if (!report.failed.empty()) {
        return common::fail(fmt::format("{} of {} photos failed", report.failed.size(),
                                        report.failed.size() + report.written.size()));
    }
    return 0;
}

}  // namespace headless
