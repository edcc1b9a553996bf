// The JSON listings. nlohmann::json objects are sorted maps, which gives the
// ascending byte order of keys; pretty() writes doubles in the shortest
// round-trip form and always with a fraction (400.0).
#include "request/catalog.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "film/profile.hpp"
#include "request/request.hpp"
#include "settings/settings.hpp"
#include "style/library.hpp"
#include "style/text.hpp"

namespace request::catalog {

namespace {

using nlohmann::json;

// The return after the switch covers a class value that no case names, so the function has a
// result on every path; such a stock is listed as grain only.
std::string_view kind_of(Stock s) {
    switch (film::stock::stock_class(s)) {
        case film::stock::StockClass::NoFilm: return "grain only";
        case film::stock::StockClass::ColorNegative: return "colour negative";
        case film::stock::StockClass::ColorSlide: return "colour slide";
        case film::stock::StockClass::BwNegative: return "black and white";
    }
    return "grain only";
}

// JSON has no way to write NaN or infinity, so a non-finite value turns into null as soon as the
// JSON value is built. Two nulls compare equal, which list_styles relies on when it compares
// settings.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Two decimals, halves away from zero.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// std::visit needs an overload for each kind a spec can hold, so a new kind must be added here and
// in value_of before the code builds. Number and int carry their limits in the text, for example
// "int -1..3", while a slider's limits are left to the "range" member that list_controls adds.
std::string type_of(const settings::Spec& spec) {
    struct Visitor {
        std::string operator()(const settings::Slider&) const { return "slider"; }
        std::string operator()(const settings::Number& n) const {
            return fmt::format("number {}..{}", settings::plain_number(n.min), settings::plain_number(n.max));
        }
        std::string operator()(const settings::Int& i) const { return fmt::format("int {}..{}", i.min, i.max); }
        std::string operator()(const settings::Enum&) const { return "enum"; }
        std::string operator()(const settings::Seed&) const { return "seed"; }
    };
    return std::visit(Visitor{}, spec.kind);
}

// Reads the current value through the accessor stored in the spec, so the listings need no code
// for single settings. The JSON type follows the kind: sliders and numbers become doubles and
// pretty shows 25 as 25.0, while an int is passed on as the accessor returns it.
json value_of(const settings::Spec& spec, const FilmParams& params) {
    struct Visitor {
        const FilmParams& p;
        json operator()(const settings::Slider& s) const { return number(static_cast<double>(s.get(p))); }
        json operator()(const settings::Number& n) const { return number(static_cast<double>(n.get(p))); }
        json operator()(const settings::Int& i) const { return json(i.get(p)); }
        json operator()(const settings::Enum& e) const { return json(std::string(e.get(p))); }
        // The seed kind has no accessor in use here; the value comes straight from grain_seed.
        // Only a fixed number appears as a number, the other two modes as a word, so a reader of
        // the JSON must expect either type.
        json operator()(const settings::Seed&) const {
            switch (p.grain_seed.kind) {
                case film::params::GrainSeed::Kind::Random: return json("random");
                case film::params::GrainSeed::Kind::Name: return json("name");
                case film::params::GrainSeed::Kind::Number: return json(p.grain_seed.number);
            }
            return json("random");
        }
    };
    return std::visit(Visitor{params}, spec.kind);
}

// A native path may hold bytes that are not UTF-8, which a JSON string must not, so the text goes
// through lossy first.
std::string path_text(const std::filesystem::path& path) { return style::text::lossy(path.native()); }

}  // namespace

// The array keeps the order of listing_order, while the members of each object sort themselves, so
// the order of the assignments below has no effect on the output.
json list_stocks() {
    json out = json::array();
    for (Stock s : listing_order()) {
        json stock = json::object();
        stock["box_iso"] = static_cast<double>(film::stock::box_speed(s));
        stock["kind"] = std::string(kind_of(s));
        stock["name"] = style::text::lossy(film::stock::name(s));
        stock["slug"] = std::string(film::stock::slug(s));
        out.push_back(std::move(stock));
    }
    return out;
}

json list_controls(std::optional<Stock> stock) {
    // The stock used is also the one reported under "stock", so a caller who gave none can see
    // whose defaults are listed.
    Stock chosen = stock.value_or(Stock::Portra400);
    FilmParams params = FilmParams::defaults_for(chosen);
    // Set explicitly so that the seed's default is listed as "random", whatever the stock's
    // defaults hold.
    params.grain_seed = film::params::GrainSeed::random();
    json controls = json::array();
    for (const settings::Spec& spec : settings::table::rows) {
        json control = json::object();
        control["about"] = std::string(spec.about);
        control["default"] = value_of(spec, params);
        control["key"] = std::string(spec.key);
        // Only sliders get "range" and only enums get "values"; for the other kinds these members
        // are absent rather than null.
        if (const auto* s = std::get_if<settings::Slider>(&spec.kind))
            control["range"] = json::array({static_cast<double>(s->min()), static_cast<double>(s->max())});
        control["type"] = type_of(spec);
        if (const auto* e = std::get_if<settings::Enum>(&spec.kind)) control["values"] = e->words();
        controls.push_back(std::move(control));
    }
    // Nested braces become an object only because each inner list is a pair that starts with a
    // string; otherwise the library would build an array.
    return json{{"controls", std::move(controls)}, {"stock", std::string(film::stock::slug(chosen))}};
}

// Applies each stored style to a set of defaults and lists only the settings that come out
// different. A value that a style stores but that equals the default is therefore missing from
// "settings", though its group still shows in "groups".
json list_styles() {
    style::library::Library library = style::library::Library::open_default();
    json styles = json::array();
    for (const style::library::Entry& entry : library.entries) {
        const style::Style& s = entry.style;
        std::optional<Stock> own = s.stock();
        // The comparison starts from the style's own stock, so the stock's normal look does not
        // count as a change. A style without a stock is measured against Portra400 and has null
        // under "stock".
        FilmParams base = FilmParams::defaults_for(own.value_or(Stock::Portra400));
        FilmParams styled = s.apply(base);
        json changed = json::object();
        for (const settings::Spec& spec : settings::table::rows) {
            // Both sides go through value_of, so settings are compared in the form in which they
            // are printed. The value is moved into the result only after the comparison.
            json now = value_of(spec, styled);
            if (now != value_of(spec, base)) changed[std::string(spec.key)] = std::move(now);
        }
        json groups = json::array();
        for (style::Group g : s.stored_groups()) groups.push_back(std::string(style::group_name(g)));
        json item = json::object();
        item["groups"] = std::move(groups);
        item["name"] = s.name;
        item["notes"] = s.notes;
        item["path"] = path_text(entry.path);
        item["settings"] = std::move(changed);
        item["stock"] = own ? json(std::string(film::stock::slug(*own))) : json(nullptr);
        styles.push_back(std::move(item));
    }
    json unreadable = json::array();
    // A file that could not be read is listed with its reason beside the good styles, so one bad
    // file does not cost the caller the whole listing.
    for (const auto& [path, error] : library.problems)
        unreadable.push_back(json{{"error", error.message()}, {"path", path_text(path)}});
    return json{{"styles", std::move(styles)}, {"unreadable", std::move(unreadable)}};
}

json all_settings(const FilmParams& params) {
    json out = json::object();
    // The stock is a member of the params and is written apart from the loop over the settings
    // table.
    out["stock"] = std::string(film::stock::slug(params.stock));
    for (const settings::Spec& spec : settings::table::rows) out[std::string(spec.key)] = value_of(spec, params);
    return out;
}

json get(const FilmParams& params, std::string_view key) {
    const settings::Spec* spec = settings::find(key);
    // Null is also what value_of gives for a non-finite number, so null alone does not prove that
    // the key is unknown.
    if (spec == nullptr) return json(nullptr);
    return value_of(*spec, params);
}

json effective(const FilmParams& params) {
    // The slider is logarithmic: 20 steps double the ISO. 0 gives 100, 40 gives 400 and 100 gives
    // 3200.
    float iso = 100.0f * std::exp2(params.iso / 20.0f);
    // The clamp keeps the row lookup within pushes of -1 to 3.
    const film::PushRow& row = film::push_row(film::profile(params.stock), std::clamp<int>(params.push, -1, 3));
    json out = json::object();
    // Widening a float shows its error: 0.85f becomes 0.8500000238. Rounding after the cast gives
    // the double nearest to 0.85, which prints as 0.85.
    out["contrast"] = number(round2(static_cast<double>(row.contrast)));
    out["grain_amplitude"] = number(round2(static_cast<double>(row.grain_amplitude)));
    // Positions between full stops give fractions: 35 works out at about 336.36 and is listed as
    // 336.0.
    out["grain_iso"] = number(std::round(static_cast<double>(iso)));
    out["grain_size"] = number(round2(static_cast<double>(row.grain_size)));
    out["push"] = static_cast<int>(params.push);
    return out;
}

namespace {

// The closest shortest decimal that reads back to the same double, always
// with a fraction or an exponent. (The JSON library's own float writer can
// pick the other neighbour in the last digit.)
std::string float_text(double v) {
    if (!std::isfinite(v)) return "null";
    std::string text = fmt::format("{}", v);
    // fmt writes 400.0 as "400", which a reader would take for an integer, so ".0" is added.
    // "0.85" and "1e+20" already show that they are floats and stay as they are.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

// Appends the value at the current position: the caller has already written the indent or the key,
// and adds any comma or newline that follows. Members sit at 2 * (depth + 1) spaces and the
// closing bracket at 2 * depth, so at depth 1 that is 4 and 2.
void write_pretty(std::string& out, const json& value, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    const std::string close_indent(static_cast<std::size_t>(2 * depth), ' ');
    switch (value.type()) {
        case json::value_t::object: {
            // Without this case an empty object would be spread over lines with a blank one
            // inside.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The separator is written before each member but the first, so no comma trails
                // the last one.
                if (!first) out += ",\n";
                first = false;
                out += indent;
                // Dumping the key as a JSON string escapes quotes and control characters. The
                // replace handler substitutes bytes that are not UTF-8, where the default handler
                // would throw.
                out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
                out += ": ";
                write_pretty(out, it.value(), depth + 1);
            }
            out += "\n" + close_indent + "}";
            return;
        }
        case json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const json& item : value) {
                if (!first) out += ",\n";
                first = false;
                out += indent;
                write_pretty(out, item, depth + 1);
            }
            out += "\n" + close_indent + "]";
            return;
        }
        case json::value_t::number_float: out += float_text(value.get<double>()); return;
        // Strings, integers, booleans and null have no inner layout, so the library writes them
        // compactly.
        default: out += value.dump(-1, ' ', false, json::error_handler_t::replace); return;
    }
}

}  // namespace

std::string pretty(const json& value) {
    std::string out;
    write_pretty(out, value, 0);
    return out;
}

}  // namespace request::catalog
