#pragma once
// JSON listings for machines: stocks, settings, saved styles, one edit's
// values and its effective grain. Objects serialize with keys in ascending
// byte order; floats always carry a fraction (400.0), whole numbers are
// integers. Texts are English, except the grain-only stock's name, which
// comes from the catalog. Include <nlohmann/json.hpp> in the .cpp that uses
// the values.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "film/params.hpp"
#include "film/stock.hpp"

namespace request::catalog {

using film::params::FilmParams;
using film::stock::Stock;

// The fifteen stocks in listing order: box_iso, kind, name, slug.
nlohmann::json list_stocks();
// {"controls": [...], "stock": slug} with the defaults of the stock
// (portra400 when absent).
nlohmann::json list_controls(std::optional<Stock> stock);
// {"styles": [...], "unreadable": [...]} of the library folder, read afresh.
nlohmann::json list_styles();
// "stock" and every setting key with its value: 36 keys.
nlohmann::json all_settings(const FilmParams& params);
// One setting's value by key or alias; null for no such key.
nlohmann::json get(const FilmParams& params, std::string_view key);
// contrast, grain_amplitude, grain_iso, grain_size, push.
nlohmann::json effective(const FilmParams& params);

// Two spaces a level, one member a line, ": " after a key; no final newline.
std::string pretty(const nlohmann::json& value);

}  // namespace request::catalog
