/*
 * Prepares input and messages for the modes that develop photos. Texts pass through safe() before
 * they reach the args printers, so control characters in a file name or argument cannot act on the
 * terminal. build_request reports its own refusals and hands back only the exit status.
 */
#include "headless/common.hpp"

#include "args/args.hpp"
#include "util/text.hpp"

namespace headless::common {

std::span<const std::string> own_arguments(const std::vector<std::string>& argv) {
    // subspan(2) is undefined on a shorter vector. The span borrows argv, which must outlive it.
    if (argv.size() <= 2) return {};
    return std::span<const std::string>(argv).subspan(2);
}

std::string safe(std::string_view text) { return util::text::escape_controls(text); }

int fail(std::string_view message) { return args::fail(safe(message)); }

void warn(std::string_view message) { args::warn(safe(message)); }

util::Result<request::Built, int> build_request(std::span<const std::string> pairs,
                                                const std::optional<std::string>& slug,
                                                const std::optional<std::string>& style) {
    request::Spec spec;
    for (const std::string& text : pairs) {
        auto pair = request::parse_pair(text);
        if (!pair) return util::fail(fail(pair.error()));
        spec.pairs.push_back(std::move(*pair));
    }
    spec.stock = slug;
    spec.style = style;
    auto built = request::build(spec);
    if (!built) return util::fail(fail(built.error()));
    for (const std::string& warning : built->warnings) warn(warning);
    return std::move(*built);
}

}  // namespace headless::common
