/*
 * Builds each catalog as one JSON value and prints it in a single write, followed by a flush.
 * Refusals return before anything is printed, so standard output carries either a full listing or
 * nothing from these modes.
 */
#include "headless/listings.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "args/args.hpp"
#include "request/catalog.hpp"
#include "request/request.hpp"

namespace headless {

void print_json(const nlohmann::json& value) {
    std::string text = request::catalog::pretty(value);
    text += '\n';
    // Written by length, with no format string to interpret the text.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int stocks(const std::vector<std::string>&) {
    print_json(request::catalog::list_stocks());
    return 0;
}

int controls(const std::vector<std::string>& argv) {
    // subspan(2) needs at least two elements, hence the empty span for a shorter vector.
    std::span<const std::string> own = argv.size() > 2 ? std::span<const std::string>(argv).subspan(2)
                                                       : std::span<const std::string>();
    // Options are dropped here, so only slugs count towards the limit of one.
    std::vector<std::string> slugs = args::without_options(own);
    if (slugs.size() > 1) return args::usage(args::usage_line::controls);
    std::optional<film::stock::Stock> stock;
    if (slugs.size() == 1) {
        auto found = request::stock(slugs[0]);
        if (!found) return args::fail(found.error());
        stock = *found;
    }
    print_json(request::catalog::list_controls(stock.value_or(film::stock::Stock::Portra400)));
    return 0;
}

int styles(const std::vector<std::string>&) {
    print_json(request::catalog::list_styles());
    return 0;
}

}  // namespace headless
