#pragma once
// Render requests: an optional stock slug, an optional style (a style file or
// the name of a saved style) and key=value settings, turned into the film
// parameters of one photo. Every refusal is one English sentence; request
// texts are fixed and never translated.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/style.hpp"
#include "util/result.hpp"

namespace request {

using film::params::FilmParams;
using film::stock::Stock;

// What a caller asks for.
struct Spec {
    std::vector<std::pair<std::string, std::string>> pairs;  // in order; later ones win
    std::optional<std::string> stock;                        // a slug
    std::optional<std::string> style;                        // a style file or a saved style's name
};

// The finished edit.
struct Built {
    std::vector<std::string> warnings;  // in the order they arose
    std::optional<style::Style> style;  // the style applied, with its groups
    FilmParams params;
    std::optional<Stock> stock;         // asked for explicitly (slug or a stock pair)
};

// The stock from the slug, else the style's, else portra400; the style
// applied; each pair applied in order. Fails with the first refusal.
util::Result<Built, std::string> build(const Spec& spec);

// The stock asked by slug or by the last "stock" pair; both must agree.
util::Result<std::optional<Stock>, std::string> asked_stock(
    const std::optional<std::string>& slug,
    std::span<const std::pair<std::string, std::string>> pairs);

// The stock with exactly this slug, else "unknown stock ..." with a
// suggestion and the fifteen slugs.
util::Result<Stock, std::string> stock(std::string_view slug);

// "a=b=c" -> ("a", "b=c"); a text without "=" is refused.
util::Result<std::pair<std::string, std::string>, std::string> parse_pair(std::string_view text);

// One setting with the request's strict checks (unknown keys, range,
// whole numbers); retired keys only add a warning.
util::Result<void, std::string> apply_setting(FilmParams& params, std::string_view key,
                                              std::string_view value,
                                              std::vector<std::string>& warnings);

// The did-you-mean rule: a prefix either way or an underscore-free match in
// candidate order, else the nearest by edit distance within max(len/3, 2).
std::optional<std::string> closest(std::string_view text,
                                   std::span<const std::string_view> candidates);
// Levenshtein distance over Unicode characters.
std::size_t distance(std::string_view a, std::string_view b);

// "no style named \"x\" (list_styles, or `kavrik --styles`)".
std::string no_style(std::string_view name);

// The stock listing order used in messages and suggestions.
std::span<const Stock> listing_order();

}  // namespace request
