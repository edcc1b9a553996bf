/*
 * Maps the setting enumerations to and from their text keys, turns a grain seed choice into a
 * 32-bit number, and derives the settings that depend on the film stock. Text lookups go through
 * one key table per enumeration, where a key's position is the enumerator's value, with aliases
 * handled ahead of the table. A seed is parsed once into a GrainSeed and becomes a number only in
 * resolve. The one mutable state is a random engine per thread.
 */
#include "film/params.hpp"

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <random>

namespace film::params {
namespace {

// Writes `text` in double quotes with the usual escapes.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (ch < 0x20 || ch == 0x7f) out += fmt::format("\\u{{{:x}}}", ch);
                else out += static_cast<char>(ch);
        }
    }
    out += '"';
    return out;
}

// The order of each table must match its enumeration, because find_key casts the position to the
// value and key() indexes by the value without a bounds check. A new enumerator needs its key at
// the same position.
constexpr std::string_view TONING_KEYS[] = {"none", "selenium", "sepia", "gold", "iron_blue"};
constexpr std::string_view FORMAT_KEYS[] = {"110", "half", "35mm", "medium", "4x5"};
constexpr std::string_view OUTPUT_KEYS[] = {"print", "scan", "cinema"};
constexpr std::string_view SCANNER_KEYS[] = {"none", "frontier", "noritsu"};
constexpr std::string_view FILTER_KEYS[] = {"none", "yellow", "orange", "red", "green", "blue"};
constexpr std::string_view PAPER_TONE_KEYS[] = {"cool", "neutral", "warm"};
constexpr std::string_view SURFACE_KEYS[] = {"glossy", "matte"};
constexpr std::string_view SATURATION_KEYS[] = {"portrait", "normal", "vivid"};
constexpr std::string_view IMAGE_TONE_KEYS[] = {"cold", "neutral", "warm"};
constexpr std::string_view DEVELOPMENT_KEYS[] = {"2", "3.5", "5", "7", "9"};
constexpr std::string_view CHARACTER_KEYS[] = {"fine", "smooth", "coarse"};
constexpr std::string_view CHROMA_NR_KEYS[] = {"on", "off"};

template <class E>
std::optional<E> find_key(std::string_view text) {
    // The match is exact and case-sensitive; text that is not in the table gives nullopt.
    const auto list = keys<E>();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

// One use defines both specialisations for an enumeration. The span refers to a constant table
// with static lifetime, so it never dangles.
#define KAVRIK_ENUM_KEYS(E, LIST, NAME)                                   \
    template <>                                                           \
    std::span<const std::string_view> keys<E>() {                         \
        return LIST;                                                      \
    }                                                                     \
    template <>                                                           \
    std::string_view type_name<E>() {                                     \
        return NAME;                                                      \
    }

KAVRIK_ENUM_KEYS(Toning, TONING_KEYS, "Toning")
KAVRIK_ENUM_KEYS(FilmFormat, FORMAT_KEYS, "FilmFormat")
KAVRIK_ENUM_KEYS(Output, OUTPUT_KEYS, "Output")
KAVRIK_ENUM_KEYS(Scanner, SCANNER_KEYS, "Scanner")
KAVRIK_ENUM_KEYS(BwFilter, FILTER_KEYS, "BwFilter")
KAVRIK_ENUM_KEYS(PaperTone, PAPER_TONE_KEYS, "PaperTone")
KAVRIK_ENUM_KEYS(PaperSurface, SURFACE_KEYS, "PaperSurface")
KAVRIK_ENUM_KEYS(PaperSaturation, SATURATION_KEYS, "PaperSaturation")
KAVRIK_ENUM_KEYS(ImageTone, IMAGE_TONE_KEYS, "ImageTone")
KAVRIK_ENUM_KEYS(PrintDevelopment, DEVELOPMENT_KEYS, "PrintDevelopment")
KAVRIK_ENUM_KEYS(GrainCharacter, CHARACTER_KEYS, "GrainCharacter")
KAVRIK_ENUM_KEYS(ChromaNr, CHROMA_NR_KEYS, "ChromaNr")
#undef KAVRIK_ENUM_KEYS

template <class E>
std::optional<E> from_key(std::string_view text) {
    return find_key<E>(text);
}

template <>
std::optional<FilmFormat> from_key<FilmFormat>(std::string_view text) {
    // Aliases work one way only: "6x7" is read as Medium, but key() writes Medium back as
    // "medium".
    if (text == "645" || text == "6x6" || text == "6x7") return FilmFormat::Medium;
    return find_key<FilmFormat>(text);
}

template <>
std::optional<PaperSurface> from_key<PaperSurface>(std::string_view text) {
    if (text == "pearl") return PaperSurface::Glossy;
    return find_key<PaperSurface>(text);
}

// The general from_key body is visible only in this source file, so other files can link only to
// the instantiations listed here. FilmFormat and PaperSurface have their own specialisations
// above; another enumeration needs a line here.
template std::optional<Toning> from_key<Toning>(std::string_view);
template std::optional<Output> from_key<Output>(std::string_view);
template std::optional<Scanner> from_key<Scanner>(std::string_view);
template std::optional<BwFilter> from_key<BwFilter>(std::string_view);
template std::optional<PaperTone> from_key<PaperTone>(std::string_view);
template std::optional<PaperSaturation> from_key<PaperSaturation>(std::string_view);
template std::optional<ImageTone> from_key<ImageTone>(std::string_view);
template std::optional<PrintDevelopment> from_key<PrintDevelopment>(std::string_view);
template std::optional<GrainCharacter> from_key<GrainCharacter>(std::string_view);
template std::optional<ChromaNr> from_key<ChromaNr>(std::string_view);

std::string_view debug_name(Output output) {
    switch (output) {
        case Output::Print: return "Print";
        case Output::Scan: return "Scan";
        case Output::Cinema: return "Cinema";
    }
    // Reached only by a value that is none of the enumerators, as a cast can produce.
    return "Scan";
}

std::ostream& operator<<(std::ostream& out, Output output) { return out << debug_name(output); }

float frame_long_side_um(FilmFormat format) {
    switch (format) {
        case FilmFormat::Pocket110: return 17000.0f;
        case FilmFormat::Half: return 24000.0f;
        case FilmFormat::Mm35: return 36000.0f;
        case FilmFormat::Medium: return 56000.0f;
        case FilmFormat::Large4x5: return 120000.0f;
    }
    return 36000.0f;
}

// ---- Grain seed ------------------------------------------------------------

util::Result<GrainSeed, std::string> GrainSeed::parse(std::string_view text) {
    if (text == "random") return GrainSeed::random();
    if (text == "name") return GrainSeed::name();
    auto failure = [&] {
        return util::fail(fmt::format("grain_seed: expected random, name or a whole number from 0 to {}, got {}",
                                      std::numeric_limits<std::uint32_t>::max(), quoted(text)));
    };
    std::string_view digits = text;
    // Only one sign is dropped: "+7" gives 7, while "+", "++7", "-1" and the empty text fail.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return failure();
    std::uint64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return failure();
        value = value * 10 + std::uint64_t(ch - '0');
        // Checking after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. 4294967295 passes and 4294967296 fails;
        // leading zeros are accepted.
        if (value > std::numeric_limits<std::uint32_t>::max()) return failure();
    }
    return GrainSeed::of_number(static_cast<std::uint32_t>(value));
}

std::uint32_t GrainSeed::resolve(std::string_view path) const {
    // With Random, each call draws again, so a render that needs one pattern throughout must
    // resolve once and keep the number. The path matters only for Name.
    switch (kind) {
        case Kind::Number: return number;
        case Kind::Random: return random_seed();
        case Kind::Name: return name_seed(path);
    }
    return number;
}

std::uint32_t random_seed() {
    // One engine per thread, seeded on that thread's first call, so concurrent callers need no
    // lock.
    static thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<std::uint32_t>(engine());
}

std::uint32_t fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    // Unsigned bytes give the same hash whether or not plain char is signed. The multiplication
    // wraps modulo 2^32 by design of the hash, and empty input returns the starting value.
    for (unsigned char ch : bytes) {
        hash ^= ch;
        hash *= 16777619u;
    }
    return hash;
}

// The folder and last extension do not count, so photos with equal stems share a seed. For
// "roll/img.tar.gz/./" the loop strips the slash, skips ".", strips again and finds "img.tar.gz",
// whose stem is "img.tar". Only '/' separates components.
std::uint32_t name_seed(std::string_view path) {
    // The last normal component: trailing separators and "." components do not
    // count; ".." or an empty path or a root has none.
    std::size_t end = path.size();
    std::string_view last;
    while (true) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return fnv1a({});
        // path[end - 1] is not a slash here, so the component found has at least one character.
        std::size_t start = path.rfind('/', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        last = path.substr(start, end - start);
        if (last == ".") {
            end = start;
            continue;
        }
        break;
    }
    // Without this test the extension rule below would cut ".." to the stem ".".
    if (last == "..") return fnv1a({});
    std::string_view stem = last;
    const std::size_t dot = last.rfind('.');
    // A dot at position 0 starts a hidden name, not an extension, so ".hidden" stays whole.
    if (dot != std::string_view::npos && dot > 0) stem = last.substr(0, dot);
    return fnv1a(stem);
}

// ---- Defaults --------------------------------------------------------------

float default_iso(Stock stock) {
    // Twenty steps make one doubling of speed: a box speed of 100 gives 0, 400 gives 40 and 50
    // gives −20.
    return static_cast<float>(20.0 * std::log2(double(film::stock::box_speed(stock)) / 100.0));
}

float default_grain_color(Stock stock) { return film::stock::is_monochrome(stock) ? 0.0f : 45.0f; }

float default_halation(Stock stock) { return stock == Stock::CineStill800T ? 100.0f : 0.0f; }

FilmParams FilmParams::defaults_for(Stock stock) {
    // Everything not set below keeps its member initialiser. A further setting that depends on the
    // stock has to be handled here and in with_stock.
    FilmParams p;
    p.stock = stock;
    p.iso = default_iso(stock);
    p.grain_color = default_grain_color(stock);
    p.halation = default_halation(stock);
    return p;
}

FilmParams FilmParams::with_stock(Stock to) const {
    FilmParams p = *this;
    p.stock = to;
    p.iso = default_iso(to);
    p.grain_color = default_grain_color(to);
    // Compares with this object's own stock, since p.stock is already the new one. Exact float
    // comparison works because the defaults are the literals 0 and 100. A halation of 30 survives
    // the move, while a value chosen by hand that equals the old default is replaced like an
    // untouched one.
    if (halation == default_halation(stock)) p.halation = default_halation(to);
    return p;
}

}  // namespace film::params
