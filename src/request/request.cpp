// Render requests: stock, style and key=value settings into one FilmParams,
// with the did-you-mean rule shared by setting keys and stock slugs.
#include "request/request.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "settings/settings.hpp"
#include "style/library.hpp"
#include "style/text.hpp"

namespace request {

namespace {

namespace fs = std::filesystem;

// Request texts quote without escapes.
std::string quote(std::string_view text) { return fmt::format("\"{}\"", text); }

// The result starts with a space and is empty when nothing is near, so callers can put it straight
// after the quoted word without a case of their own.
std::string suggestion(std::string_view text, std::span<const std::string_view> candidates) {
    std::optional<std::string> near = closest(text, candidates);
    return near ? fmt::format(" (did you mean {}?)", quote(*near)) : std::string();
}

std::vector<std::string_view> slugs_in_order() {
    std::vector<std::string_view> out;
    for (Stock s : listing_order()) out.push_back(film::stock::slug(s));
    return out;
}

// Holds the main key of each row. Aliases are left out, so they are neither listed in a message
// nor suggested.
std::vector<std::string_view> setting_keys() {
    std::vector<std::string_view> out;
    for (const settings::Spec& spec : settings::table::rows) out.push_back(spec.key);
    return out;
}

std::string join(std::span<const std::string_view> items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out;
}

// Decodes to characters so that distance counts an accented letter as one edit, not as several
// bytes. U8_NEXT moves i forward itself and gives a negative c for an ill-formed sequence, which
// is kept as U+FFFD so that it still counts in the length.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
    }
    return out;
}

std::string without_underscores(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '_') out += c;
    return out;
}

// Keeps a style together with the warnings from reading it, so that build can report them alike
// for a file and for a library entry.
struct LoadedStyle {
    style::Style style;
    std::vector<style::Warning> warnings;
};

// The text is tried as a file path first and as a library name second, so a file of that name in
// the current folder hides a saved style. Once the file exists, a read or parse error is final;
// the library is not tried after it.
util::Result<LoadedStyle, std::string> load_style(const std::string& text) {
    fs::path path(text);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        auto read = style::library::read_text(path);
        if (!read) return util::fail(fmt::format("{}: {}", text, read.error().error));
        auto parsed = style::Style::parse(*read);
        if (!parsed) return util::fail(fmt::format("{}: {}", text, parsed.error().message()));
        return LoadedStyle{std::move(parsed->style), std::move(parsed->warnings)};
    }
    style::library::Library library = style::library::Library::open_default();
    std::string wanted = style::text::lower(style::text::trim(text));
    // Names are compared in lower case, and the wanted one is also trimmed. When two entries share
    // a name, the first in library order is taken. The entry is copied because the library ends
    // with this function.
    for (const style::library::Entry& entry : library.entries)
        if (style::text::lower(entry.style.name) == wanted) return LoadedStyle{entry.style, entry.warnings};
    return util::fail(no_style(text));
}

}  // namespace

std::span<const Stock> listing_order() { return film::stock::MENU_ORDER; }

// Layers the request from weakest to strongest: the defaults of a stock, then the style, then the
// pairs in the order given, so a later pair overrides both the style and an earlier pair with the
// same key. The first refusal ends the build and no partial result is returned.
util::Result<Built, std::string> build(const Spec& spec) {
    auto asked = asked_stock(spec.stock, spec.pairs);
    if (!asked) return util::fail(asked.error());

    std::optional<LoadedStyle> loaded;
    if (spec.style) {
        auto got = load_style(*spec.style);
        if (!got) return util::fail(got.error());
        loaded = std::move(*got);
    }

    Built built;
    Stock start = Stock::Portra400;
    // A plain pair rather than an optional: g++ 12 misreads the optional here.
    bool has_style_stock = false;
    Stock style_stock = Stock::Portra400;
    if (loaded)
        if (std::optional<Stock> own = loaded->style.stock()) {
            has_style_stock = true;
            style_stock = *own;
        }
    // asked is a Result around an optional: *asked tells whether a stock was requested and **asked
    // is that stock. A requested stock wins over the style's, and Portra400 serves when neither
    // exists.
    if (*asked)
        start = **asked;
    else if (has_style_stock)
        start = style_stock;
    built.params = FilmParams::defaults_for(start);

    if (loaded) {
        built.params = loaded->style.apply(built.params);
        for (const style::Warning& w : loaded->warnings)
            built.warnings.push_back(fmt::format("style {}: {}", loaded->style.name, w.text()));
    }
    // Applying the style may have changed the stock in the params, so the requested one is put
    // back here, before the pairs are applied.
    if (*asked && built.params.stock != **asked) built.params = built.params.with_stock(**asked);
    // Warns only when the style names a stock and it differs from the requested one; a style
    // without a stock has nothing to be replaced.
    if (*asked && loaded && has_style_stock && style_stock != **asked) {
        std::string_view slug = film::stock::slug(**asked);
        std::string_view theirs = film::stock::slug(style_stock);
        built.warnings.push_back(fmt::format("stock {} replaces the one of style {} ({}); its settings are applied over {}",
                                             slug, loaded->style.name, theirs, slug));
    }
    for (const auto& [key, value] : spec.pairs) {
        // asked_stock has already dealt with this key, and apply_setting does not accept it as a
        // setting.
        if (key == "stock") continue;
        auto applied = apply_setting(built.params, key, value, built.warnings);
        if (!applied) return util::fail(applied.error());
    }
    // Moved only now, because the warnings above still read the style's name.
    if (loaded) built.style = std::move(loaded->style);
    // Stays empty when the stock came from the style or the default; the stock in use is the one
    // in params.
    built.stock = *asked;
    return built;
}

util::Result<std::optional<Stock>, std::string> asked_stock(
    const std::optional<std::string>& slug, std::span<const std::pair<std::string, std::string>> pairs) {
    const std::string* pair_value = nullptr;
    // Searched from the end, so that the last of several stock pairs counts, as it does for other
    // repeated settings.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == "stock") {
            pair_value = &it->second;
            break;
        }
    // Compares the raw texts before any lookup. The same slug given both ways is accepted; two
    // different texts are refused, even when neither is a known stock.
    if (pair_value != nullptr && slug && *slug != *pair_value)
        return util::fail(fmt::format("stock given twice, as {} and as the setting {}; use one", quote(*slug),
                                      quote(*pair_value)));
    const std::string* text = slug ? &*slug : pair_value;
    // No stock at all is a success with an empty optional, which build tells apart from an error.
    if (text == nullptr) return std::optional<Stock>();
    auto found = stock(*text);
    if (!found) return util::fail(found.error());
    return std::optional<Stock>(*found);
}

util::Result<Stock, std::string> stock(std::string_view slug) {
    if (std::optional<Stock> s = film::stock::from_slug(slug)) return *s;
    std::vector<std::string_view> slugs = slugs_in_order();
    return util::fail(
        fmt::format("unknown stock {}{}; the stocks are {}", quote(slug), suggestion(slug, slugs), join(slugs)));
}

util::Result<std::pair<std::string, std::string>, std::string> parse_pair(std::string_view text) {
    // Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c". Nothing is
    // trimmed, and an empty key or value is passed on for later steps to judge.
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) return util::fail(fmt::format("expected key=value, got {}", quote(text)));
    return std::pair<std::string, std::string>(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
}

// Checks the value against the limits of the setting's kind and hands it to the spec's set, the
// only call here that receives params. A refusal before that point leaves them untouched.
util::Result<void, std::string> apply_setting(FilmParams& params, std::string_view key, std::string_view value,
                                              std::vector<std::string>& warnings) {
    // Handled before the lookup, so these two keys give a warning where an unknown key would be
    // refused. Their value is not looked at.
    if (key == "storage" || key == "focus") {
        warnings.push_back(fmt::format("{} is a retired setting and has no effect", key));
        return {};
    }
    const settings::Spec* spec = settings::find(key);
    if (spec == nullptr) {
        if (key == "stock") return util::fail(std::string("stock is not a setting of its own here: give it as the stock (slug)"));
        std::vector<std::string_view> keys = setting_keys();
        return util::fail(fmt::format(
            "unknown setting {}{}; the settings are {} (list_controls in the MCP server, `kavrik --controls` in the CLI)",
            quote(key), suggestion(key, keys), join(keys)));
    }
    const auto* whole = std::get_if<settings::Int>(&spec->kind);
    // Enums and seeds have no numeric range to test, so set judges their text directly.
    if (spec->is_enum() || std::holds_alternative<settings::Seed>(spec->kind)) return spec->set(params, key, value);
    // A whole-number setting may also accept certain words. An exact match goes straight to set,
    // since the number parse below would refuse it.
    if (whole != nullptr)
        for (const settings::IntName& n : whole->names)
            if (n.word == value) return spec->set(params, key, value);

    // These starting limits are replaced for sliders, numbers and ints, the kinds that reach this
    // point.
    double lo = 0, hi = 100;
    if (const auto* s = std::get_if<settings::Slider>(&spec->kind)) {
        lo = s->min();
        hi = s->max();
    } else if (const auto* n = std::get_if<settings::Number>(&spec->kind)) {
        lo = n->min;
        hi = n->max;
    } else if (whole != nullptr) {
        lo = static_cast<double>(whole->min);
        hi = static_cast<double>(whole->max);
    }
    std::string low = settings::plain_number(lo), high = settings::plain_number(hi);
    std::optional<double> number = settings::parse_number(value);
    if (!number)
        return util::fail(fmt::format("{}: expected a number from {} to {}{}, got {}", key, low, high, spec->words(),
                                      quote(value)));
    if (*number < lo || *number > hi)
        return util::fail(fmt::format("{}: {} is out of range ({} to {})", key, value, low, high));
    // With limits of -1 to 3, "2.5" passes the range test but differs from its floor of 2 and is
    // refused here.
    if (whole != nullptr && *number != std::floor(*number))
        return util::fail(fmt::format("{}: expected a whole number from {} to {}, got {}", key, low, high, value));
    // set receives the text as typed, not the number parsed above, and any refusal of its own is
    // returned to the caller.
    return spec->set(params, key, value);
}

// Looks for a near match in two passes: first a shared beginning or a difference in underscores
// alone, then the smallest edit distance. Only the text is lowered, so candidates are expected in
// lower case.
std::optional<std::string> closest(std::string_view text, std::span<const std::string_view> candidates) {
    std::string lowered = style::text::lower(text);
    // An empty text is a prefix of every candidate and would always suggest the first one.
    if (lowered.empty()) return std::nullopt;
    std::string bare = without_underscores(lowered);
    // The first candidate that fits is returned at once, so the order of the list decides between
    // several with the same beginning. "grainsize" finds "grain_size" here through the comparison
    // without underscores.
    for (std::string_view c : candidates) {
        std::string_view l = lowered;
        if (c.starts_with(l) || l.starts_with(c) || without_underscores(c) == bare) return std::string(c);
    }
    // Allows one edit for every three characters, but at least two: 6 characters allow 2 and 12
    // allow 4. Starting best_distance one above the bound lets the strict comparison below accept
    // the bound itself, and on a tie the earlier candidate stays.
    std::size_t bound = std::max<std::size_t>(code_points(lowered).size() / 3, 2);
    std::optional<std::string> best;
    std::size_t best_distance = bound + 1;
    for (std::string_view c : candidates) {
        std::size_t d = distance(lowered, c);
        if (d < best_distance) {
            best_distance = d;
            best = std::string(c);
        }
    }
    return best;
}

// Edit distance with insertions, deletions and substitutions at a cost of one each. A swap of
// neighbours therefore costs two: "iso" to "ios" gives 2. One row of the table is enough, as each
// cell needs only its left, upper and diagonal neighbours.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<char32_t> x = code_points(a), y = code_points(b);
    std::vector<std::size_t> row(y.size() + 1);
    // Building the first j characters of b from an empty text takes j insertions.
    for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // Saves the previous row's value before it is overwritten, as the next column needs it
            // as its diagonal.
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[y.size()];
}

std::string no_style(std::string_view name) {
    return fmt::format("no style named {} (list_styles, or `kavrik --styles`)", quote(name));
}

}  // namespace request
