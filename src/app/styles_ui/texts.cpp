/*
 * Turns film settings and styles into short lines of interface text. For one group, summary()
 * picks the matching helper, which appends its pieces to a vector, and joins them with a middle
 * dot; recipe() applies a style to the given settings and builds one such line per stored group.
 * Many settings are left out at their neutral value, so a line names what stands out. Nothing is
 * kept between calls, but the language is read while the text is built, so texts made before a
 * language change have to be built again.
 */
#include "app/styles_ui/texts.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/widgets/slider.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"

namespace app::styles {

namespace {

using film::params::FilmParams;
using film::params::Output;
namespace fp = film::params;
namespace st = film::stock;
namespace slider = widgets::slider;

// A string and not a char, because U+2212 takes three bytes in UTF-8.
constexpr std::string_view MINUS = "\u2212";
constexpr std::string_view JOIN = " \u00B7 ";

bool comma() { return i18n::language() == i18n::Lang::Spanish; }

// Rounds before formatting, so 49.6 is passed on as 50.
std::string percent(float v) { return slider::read_out(slider::PERCENT, 0, comma(), float(rounded(v))); }

template <class E>
std::string enum_label(E value) {
    return std::string(i18n::text(fp::label_key(value)));
}

std::string with(std::string_view key, std::string_view name, const std::string& value) {
    return i18n::fill(i18n::text(key), {{name, value}});
}

// Expects a nonzero value: 0 would come out with a minus sign, so both callers test push first.
std::string signed_whole(int v) {
    if (v >= 1) return fmt::format("+{}", v);
    return fmt::format("{}{}", MINUS, -v);
}

void film_parts(const FilmParams& p, std::vector<std::string>& parts) {
    parts.push_back(st::name(p.stock));
    if (p.film_color != 100.0f) parts.push_back(with("styles.summary.film_color", "value", percent(p.film_color)));
    // A curve of 50 divides to exactly 0.5 and adds nothing; 60 adds a part.
    if (p.curve / 100.0f != 0.5f) parts.push_back(with("styles.summary.curve", "value", percent(p.curve)));
    // The baseline is the stock's own halation, so the same value can be silent for one stock and
    // listed for another.
    if (p.halation != fp::default_halation(p.stock))
        parts.push_back(with("styles.summary.halation", "value", percent(p.halation)));
    if (p.expired_years > 0.0f) {
        // One rounded count picks the plural form and fills the text, so the two agree: 1.4 years
        // count as 1 in both.
        const long long n = rounded(p.expired_years);
        parts.push_back(i18n::fill(i18n::plural_key("styles.summary.expired", n), {{"n", n}}));
    }
}

void negative_parts(const FilmParams& p, std::vector<std::string>& parts) {
    parts.push_back(enum_label(p.format));
    if (p.shot_ev != 0.0f) parts.push_back(with("styles.summary.shot_ev", "value", signed_ev(p.shot_ev)));
    if (p.push != 0) parts.push_back(with("styles.summary.push", "value", signed_whole(p.push)));
    // A filter set together with a stock that is not monochrome is left out.
    if (p.filter != fp::BwFilter::None && st::is_monochrome(p.stock))
        parts.push_back(with("styles.summary.filter", "filter", style::text::lower(enum_label(p.filter))));
}

std::string scanner_short(fp::Scanner scanner) {
    const std::string full = enum_label(scanner);
    // Keeps the first word. Without a space find() gives npos, and substr() then returns the whole
    // label.
    return full.substr(0, full.find(' '));
}

void print_parts(const FilmParams& p, std::vector<std::string>& parts) {
    const bool mono = st::is_monochrome(p.stock);
    // False for slides and for no film; the sharpness test below adds no film back, so only slides
    // are left out there.
    const bool negative = p.stock != st::Stock::None && !st::is_slide(p.stock);
    switch (p.output) {
        case Output::Print: parts.emplace_back(i18n::text("styles.summary.optical_print")); break;
        case Output::Scan:
            if (p.scanner == fp::Scanner::None) parts.emplace_back(i18n::text("styles.summary.scan"));
            else parts.push_back(with("styles.summary.scan_with", "scanner", scanner_short(p.scanner)));
            break;
        case Output::Cinema: parts.emplace_back(i18n::text("styles.summary.cinema_print")); break;
    }
    // Grade 2 is the unlisted baseline, and a cinema print shows no grade at all.
    if (p.output != Output::Cinema && p.grade != 2)
        parts.push_back(with("styles.summary.grade", "grade", std::to_string(p.grade)));
    if (p.print_ev != 0.0f) parts.push_back(with("styles.summary.print_ev", "value", signed_ev(p.print_ev)));
    if (p.print_development != fp::PrintDevelopment::Min5 && p.output == Output::Cinema && mono)
        parts.push_back(with("styles.summary.print_development", "value", enum_label(p.print_development)));
    const float bleach = p.bleach_bypass / 100.0f * 100.0f;
    if (bleach != 0.0f && p.output == Output::Cinema && st::is_color_negative(p.stock))
        parts.push_back(with("styles.summary.bleach_bypass", "value", percent(bleach)));
    const float sharpness = p.print_sharpness / 100.0f * 100.0f;
    if (sharpness != 100.0f && p.output == Output::Print && (negative || p.stock == st::Stock::None))
        parts.push_back(with("styles.summary.print_sharpness", "value", percent(sharpness)));
    if (p.surface == fp::PaperSurface::Matte) parts.push_back(style::text::lower(enum_label(p.surface)));
    if (p.paper_tone != fp::PaperTone::Neutral) parts.push_back(style::text::lower(enum_label(p.paper_tone)));
    if (p.toning != fp::Toning::None && mono) parts.push_back(toning_name(p.toning, p.toning2));
}

void grain_parts(const FilmParams& p, std::vector<std::string>& parts) {
    parts.push_back(enum_label(p.character));
    // An amount of 0 hides the ISO as well: one text replaces both parts.
    if (p.amount > 0.0f) {
        parts.push_back(slider::read_out(slider::MULTIPLIER, 0, comma(), p.amount));
        // The setting is logarithmic, 20 steps to a doubling: 0 gives ISO 100, 10 gives 141, 20
        // gives 200 and 40 gives 400.
        parts.push_back(fmt::format("ISO {}", rounded(100.0 * std::exp2(double(p.iso) / 20.0))));
    } else {
        parts.emplace_back(i18n::text("styles.summary.no_grain"));
    }
}

}  // namespace

long long rounded(double x) { return std::llround(x); }

std::size_t panel_position(style::Group group) {
    for (std::size_t i = 0; i < PANEL_ORDER.size(); ++i)
        if (PANEL_ORDER[i] == group) return i;
    // A group missing from PANEL_ORDER gets a place past the end and so sorts last.
    return PANEL_ORDER.size();
}

void sort_for_panel(std::vector<style::Group>& groups) {
    // Compares places, not enum values: Print, Film, Grain becomes Film, Grain, Print.
    std::stable_sort(groups.begin(), groups.end(),
                     [](style::Group a, style::Group b) { return panel_position(a) < panel_position(b); });
}

// The first bath is written out even when it is None, so callers test it beforehand; a second bath
// without a first is thus not shown.
std::string toning_name(fp::Toning toning, fp::Toning toning2) {
    std::string out = style::text::lower(enum_label(toning));
    if (toning2 != fp::Toning::None) out += " + " + style::text::lower(enum_label(toning2));
    return out;
}

std::string short_stock(st::Stock stock) {
    if (stock == st::Stock::None) return std::string(i18n::text("styles.no_film"));
    const std::string name = st::name(stock);
    const std::size_t space = name.find(' ');
    // Only the first word is dropped, and a name of one word is returned whole.
    return space == std::string::npos ? name : name.substr(space + 1);
}

std::string suggested_name(const FilmParams& params) {
    std::string out = params.stock == st::Stock::None ? std::string(i18n::text("styles.my_style"))
                                                      : short_stock(params.stock);
    // Appended piece by piece: g++ 12 warns falsely on " " + a temporary string.
    if (params.push != 0) out.append(" ").append(signed_whole(params.push));
    if (params.toning != fp::Toning::None && st::is_monochrome(params.stock))
        out.append(" ").append(toning_name(params.toning, params.toning2));
    return out;
}

std::string tag(const style::Style& style) {
    // A stock wins over the group count: a style that has one shows its name even if it stores a
    // single group.
    if (std::optional<st::Stock> stock = style.stock()) return short_stock(*stock);
    const std::vector<style::Group> stored = style.stored_groups();
    if (stored.empty()) return std::string(i18n::text("styles.tag.empty"));
    if (stored.size() == 1)
        return with("styles.tag.only", "group", style::text::lower(label(stored.front())));
    return std::string(i18n::text("styles.tag.partial"));
}

std::string recipe(const style::Style& style, const FilmParams& params) {
    // Each line needs the whole applied settings, not just its own group's: the negative and print
    // lines also look at the stock.
    const FilmParams applied = style.apply(params);
    std::vector<style::Group> groups = style.stored_groups();
    sort_for_panel(groups);
    std::string out;
    for (style::Group group : groups) {
        // The break goes before each line but the first, so nothing trails the last one, and a
        // style without groups gives an empty string.
        if (!out.empty()) out += '\n';
        out += label(group) + ": " + summary(group, applied);
    }
    return out;
}

std::string label(style::Group group) {
    switch (group) {
        case style::Group::Film: return std::string(i18n::text("styles.group.film"));
        case style::Group::Negative: return std::string(i18n::text("styles.group.negative"));
        case style::Group::Print: return std::string(i18n::text("styles.group.print"));
        case style::Group::Grain: return std::string(i18n::text("styles.group.grain"));
    }
    // Reached only by a value outside the enum. As there is no default case, compilers can warn
    // when a new group lacks a label.
    return {};
}

std::vector<std::pair<style::Group, bool>> save_groups(bool include_print) {
    std::vector<std::pair<style::Group, bool>> out;
    for (style::Group group : PANEL_ORDER)
        if (group != style::Group::Print || include_print) out.emplace_back(group, true);
    return out;
}

void clean_name(std::string& name) {
    const bool separators = name.find_first_of("/:") != std::string::npos;
    if (!separators && style::text::char_count(name) <= NAME_CHARS) return;
    std::string kept;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Both are ASCII and never occur inside a multi-byte UTF-8 character, so testing single
        // bytes is enough. They are skipped before counting: 81 characters with one "/" keep the
        // other 80.
        if (c == '/' || c == ':') continue;
        // UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9) the C3 counts as a
        // character and the A9 does not.
        const bool lead = (c & 0xC0) != 0x80;
        // Stops at the first byte of character 81, so character 80 keeps all its bytes.
        if (lead && chars == NAME_CHARS) break;
        if (lead) ++chars;
        kept += name[i];
    }
    name = std::move(kept);
}

std::string summary(style::Group group, const FilmParams& params) {
    std::vector<std::string> parts;
    switch (group) {
        case style::Group::Film: film_parts(params, parts); break;
        case style::Group::Negative: negative_parts(params, parts); break;
        case style::Group::Print: print_parts(params, parts); break;
        case style::Group::Grain: grain_parts(params, parts); break;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) out += JOIN;
        out += parts[i];
    }
    return out;
}

std::string signed_ev(float x) {
    std::string text = fmt::format("{:.1f}", std::fabs(double(x)));
    // Drops a zero decimal: "1.0" becomes "1". The length check keeps size() - 2 from wrapping
    // around.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    // The sign of what is shown: 0.04 and −0.04 both show as 0.
    if (text == "0") return text;
    // Comes after the ".0" test, which looks for a point. In Spanish, -0.5 goes from "0.5" to
    // "0,5" to "−0,5".
    if (comma()) std::replace(text.begin(), text.end(), '.', ',');
    if (x > 0.0f) return "+" + text;
    if (x < 0.0f) return std::string(MINUS) + text;
    // Only NaN gets here, as zero has returned above.
    return text;
}

}  // namespace app::styles
