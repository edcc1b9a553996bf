// Finding rows, the applicability predicates and the parsing of value texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "settings/settings.hpp"

namespace settings {

namespace {

using film::params::Output;
using film::params::Toning;
using film::stock::Stock;

// Stock sets as bit masks over the stock's value.
constexpr std::uint32_t NEGATIVE = 0x7F76;
// The sets fit together: NEGATIVE is MONO plus six colour negatives (0x4B06), SLIDES (bits 3 and
// 7) lies inside COLOUR_FILM and outside NEGATIVE, and COLOUR is COLOUR_FILM plus bit 0. A new
// stock needs its bit in each set it belongs to, or the predicates answer false for it.
constexpr std::uint32_t COLOUR = 0x4B8F;
constexpr std::uint32_t COLOUR_FILM = 0x4B8E;
constexpr std::uint32_t MONO = 0x3470;
constexpr std::uint32_t SLIDES = 0x88;

// The stock's index is its bit number, so it must stay below 32, the width of the mask, for the
// shift to be defined.
bool in(std::uint32_t mask, Stock s) { return (mask >> film::stock::index(s)) & 1u; }
bool colour_negative(Stock s) { return in(NEGATIVE, s) && in(COLOUR_FILM, s); }

// The whole text must be one number; anything from_chars leaves over refuses it. So " 5", "5
// stops" and "0x10" (read as 0, with "x10" left) all give nothing.
template <class T>
std::optional<T> parse_as(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    // from_chars takes a minus but no plus.
    if (rest.front() == '+') {
        rest.remove_prefix(1);
        // Without the sign test "+-5" would read as -5, and front() needs some text left after a
        // lone "+".
        if (rest.empty() || rest.front() == '-' || rest.front() == '+') return std::nullopt;
    }
    T value{};
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                     std::chars_format::general);
    if (end != rest.data() + rest.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // A well-formed number beyond the type's range: too large is an
        // infinity (refused below), too small rounds to zero or a subnormal.
        std::string copy(rest);
        // from_chars leaves value at 0 on this error, so without a second reading "1e400" would
        // pass as 0. strtold needs a terminated string, hence the copy.
        value = static_cast<T>(std::strtold(copy.c_str(), nullptr));
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    // std::clamp returns a NaN unchanged, so the callers' clamping would not stop one; this test
    // does.
    if (!std::isfinite(value)) return std::nullopt;
    // Words such as "inf" and "nan" read as numbers but are not finite; hex is refused.
    return value;
}

std::string join(std::span<const std::string_view> words, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += sep;
        out += words[i];
    }
    return out;
}

std::string not_a_number(std::string_view key, std::string_view value) {
    return fmt::format("{}: expected a number, got {}", key, quoted_escaped(value));
}

}  // namespace

std::optional<double> parse_number(std::string_view text) { return parse_as<double>(text); }

// Works byte by byte and passes other UTF-8 sequences through. The range test uses the unsigned
// copy: where char is signed, bytes from 0x80 up are negative, and ch < 32 would escape them too.
std::string quoted_escaped(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        unsigned char c = static_cast<unsigned char>(ch);
        // C1 controls (U+0080..U+009F) arrive as the two bytes C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += fmt::format("\\u{{{:x}}}", next);
                ++i;
                continue;
            }
        }
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 32 || c == 127)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += ch;
        }
    }
    return out + "\"";
}

std::string plain_number(double value) {
    // Whole values go through an integer so that they show no fraction or exponent and -0.0 shows
    // as 0. The limit keeps the cast in range and infinity out of it.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return fmt::format("{}", static_cast<long long>(value));
    return fmt::format("{}", value);
}

// The first match in table order wins, so an earlier row's alias would hide a later row's equal
// key. The result points into the static table: it stays valid and is not the caller's to free.
const Spec* find(std::string_view key) {
    for (const Spec& spec : table::rows) {
        if (spec.key == key) return &spec;
        for (std::string_view alias : spec.aliases)
            if (alias == key) return &spec;
    }
    return nullptr;
}

std::optional<Applies> applies_to(std::string_view key) {
    // These two keys are accepted without having a row, so find() gives null for them. set() makes
    // the same exception, and the two lists must agree.
    if (key == "storage" || key == "focus") return &applies::always;
    if (const Spec* spec = find(key)) return spec->applies;
    return std::nullopt;
}

namespace applies {
bool always(const FilmParams&) { return true; }
bool film(const FilmParams& p) { return p.stock != Stock::None; }
// MONO lies wholly inside NEGATIVE, so the black-and-white predicates below need no print() test
// of their own.
bool monochrome(const FilmParams& p) { return in(MONO, p.stock); }
bool colour(const FilmParams& p) { return in(COLOUR, p.stock); }
bool print(const FilmParams& p) { return in(NEGATIVE, p.stock); }
bool printed(const FilmParams& p) { return print(p) && p.output == Output::Print; }
bool scanned(const FilmParams& p) { return print(p) && p.output == Output::Scan; }
bool graded(const FilmParams& p) { return print(p) && p.output != Output::Cinema; }
// A slide never passes scanned(), which asks for a negative; the second test lets it in whatever
// p.output holds.
bool scan_any(const FilmParams& p) { return scanned(p) || in(SLIDES, p.stock); }
bool printed_colour(const FilmParams& p) {
    return colour_negative(p.stock) && p.output == Output::Print;
}
bool scanned_colour(const FilmParams& p) {
    return colour_negative(p.stock) && p.output == Output::Scan;
}
bool cinema_colour(const FilmParams& p) {
    return colour_negative(p.stock) && p.output == Output::Cinema;
}
bool printed_mono(const FilmParams& p) { return monochrome(p) && p.output == Output::Print; }
bool cinema_mono(const FilmParams& p) { return monochrome(p) && p.output == Output::Cinema; }
bool tonable(const FilmParams& p) { return monochrome(p) && p.output != Output::Cinema; }
bool toned(const FilmParams& p) { return tonable(p) && p.toning != Toning::None; }
// Going through toned() makes a second bath without a first one count as no effect, even when
// toning2 is set.
bool toned2(const FilmParams& p) { return toned(p) && p.toning2 != Toning::None; }
}  // namespace applies

std::vector<std::string> Enum::words() const {
    std::vector<std::string> out;
    for (std::string_view w : word_list()) out.emplace_back(w);
    return out;
}

std::vector<std::string> Enum::labels() const {
    std::vector<std::string> out;
    for (std::string_view w : word_list()) out.push_back(fmt::format("enums.{}.{}", type_name, w));
    return out;
}

// The text brings its own leading separator because set() puts it right after the range. For
// grade, head grows to "soft, normal", and the message reads "grade: expected 0 to 5, soft, normal
// or hard, got ...".
std::string Spec::words() const {
    const Int* i = std::get_if<Int>(&kind);
    if (i == nullptr || i->names.empty()) return {};
    if (i->names.size() == 1) return fmt::format(" or {}", i->names[0].word);
    std::string head;
    for (std::size_t n = 0; n + 1 < i->names.size(); ++n) {
        if (n > 0) head += ", ";
        head += i->names[n].word;
    }
    return fmt::format(", {} or {}", head, i->names.back().word);
}

// Values travel as stored, without clamping; an Enum goes by its word and is parsed back.
// std::visit needs an overload for each alternative of Kind, so a new kind does not compile until
// it is handled here and in Spec::set.
void Spec::copy_value(const FilmParams& from, FilmParams& to) const {
    struct Visitor {
        const FilmParams& from;
        FilmParams& to;
        void operator()(const Slider& s) const { s.set(to, s.get(from)); }
        void operator()(const Number& n) const { n.set(to, n.get(from)); }
        void operator()(const Int& i) const { i.set(to, i.get(from)); }
        void operator()(const Enum& e) const { e.set(to, e.get(from)); }
        void operator()(const Seed&) const { to.grain_seed = from.grain_seed; }
    };
    std::visit(Visitor{from, to}, kind);
}

util::Result<void, std::string> Spec::set(FilmParams& params, std::string_view name,
                                          std::string_view value) const {
    struct Visitor {
        const Spec& spec;
        FilmParams& params;
        std::string_view name;
        std::string_view value;

        util::Result<void, std::string> operator()(const Slider& s) const {
            std::optional<float> v = parse_as<float>(value);
            if (!v) return util::fail(not_a_number(name, value));
            // Too large or too small is not an error: "150" for iso stores 100 and "-50" stores
            // -20.
            s.set(params, std::clamp(*v, s.min(), s.max()));
            return {};
        }
        util::Result<void, std::string> operator()(const Number& n) const {
            std::optional<float> v = parse_as<float>(value);
            if (!v) return util::fail(not_a_number(name, value));
            n.set(params, std::clamp(*v, n.min, n.max));
            return {};
        }
        util::Result<void, std::string> operator()(const Int& i) const {
            // Names come before numbers and match byte for byte: for grade "hard" stores 3, while
            // "Hard" falls through to the number reading and is refused.
            for (const IntName& named : i.names)
                if (named.word == value) {
                    i.set(params, std::clamp(named.value, i.min, i.max));
                    return {};
                }
            std::optional<float> v = parse_as<float>(value);
            if (!v) {
                if (i.names.empty()) return util::fail(not_a_number(name, value));
                return util::fail(fmt::format("{}: expected {} to {}{}, got {}", name, i.min, i.max,
                                              spec.words(), quoted_escaped(value)));
            }
            // std::round rounds halves away from zero; clamp before the cast so
            // that huge values cannot overflow.
            double r = std::round(static_cast<double>(*v));
            r = std::clamp(r, static_cast<double>(i.min), static_cast<double>(i.max));
            // r is now a whole number within the bounds, so the cast is exact: for push, "1e9"
            // ends as 3 and "-0.5" as -1.
            i.set(params, static_cast<std::int64_t>(r));
            return {};
        }
        util::Result<void, std::string> operator()(const Enum& e) const {
            std::string_view word = value;
            for (const Synonym& s : e.synonyms)
                if (s.word == value) {
                    // Only word is replaced; value keeps the caller's text, which is what a
                    // refusal quotes.
                    word = s.canonical;
                    break;
                }
            if (!e.set(params, word))
                return util::fail(fmt::format("{}: unknown value {} (one of: {})", name,
                                              quoted_escaped(value), join(e.word_list(), ", ")));
            return {};
        }
        util::Result<void, std::string> operator()(const Seed&) const {
            auto seed = film::params::GrainSeed::parse(value);
            // The parser's message is passed on as it is, without the setting's name in front.
            if (!seed) return util::fail(seed.error());
            params.grain_seed = *seed;
            return {};
        }
    };
    return std::visit(Visitor{*this, params, name, value}, kind);
}

util::Result<void, std::string> set(FilmParams& params, std::string_view key,
                                    std::string_view value) {
    // Succeeds before the value is looked at, so even a malformed one is accepted for these keys.
    if (key == "storage" || key == "focus") return {};
    const Spec* spec = find(key);
    if (spec == nullptr) return util::fail(fmt::format("unknown parameter {}", key));
    // Passes the caller's key and not spec->key, so that messages name an alias as it was typed.
    return spec->set(params, key, value);
}

}  // namespace settings
