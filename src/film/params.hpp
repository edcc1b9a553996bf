#pragma once
// The edit of one photo: the chosen stock and its thirty-five settings, plus
// the setting enumerations with their keys. Bounds are enforced where values
// enter (the settings table); the engine clamps where a stray value would harm.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "film/stock.hpp"
#include "util/result.hpp"

namespace film::params {

using film::stock::Stock;

// The value of one slider, compared by value (0..100; iso −20..100).
using Control = float;

// Grain pattern choice.
struct GrainSeed {
    enum class Kind : std::uint8_t {
        Random,  // a new pattern for every render
        Name,    // derived from the photo's file name
        Number,  // a fixed pattern, the same on every photo
    };
    Kind kind = Kind::Random;
    std::uint32_t number = 0;  // used only by Number

    static GrainSeed random() { return {Kind::Random, 0}; }
    static GrainSeed name() { return {Kind::Name, 0}; }
    static GrainSeed of_number(std::uint32_t n) { return {Kind::Number, n}; }

    // "random", "name", or a decimal number 0..4294967295 with at most one leading "+".
    // Error: "grain_seed: expected random, name or a whole number from 0 to 4294967295, got \"...\"".
    static util::Result<GrainSeed, std::string> parse(std::string_view text);
    // The 32-bit seed for a render of the photo at `path` (Random draws a fresh one).
    std::uint32_t resolve(std::string_view path) const;

    friend bool operator==(const GrainSeed& a, const GrainSeed& b) {
        return a.kind == b.kind && (a.kind != Kind::Number || a.number == b.number);
    }
};

// A fresh, unpredictable 32-bit seed.
std::uint32_t random_seed();
// 32-bit FNV-1a of the bytes of the path's file stem (the last component without its last
// extension; ".hidden" and ".." are taken whole); 2166136261 when there is no such component.
std::uint32_t name_seed(std::string_view path);
std::uint32_t fnv1a(std::string_view bytes);

enum class Toning : std::uint8_t {
    None,      // none: no bath
    Selenium,  // selenium: cool purple-brown in the dense parts
    Sepia,     // sepia: warm brown in the light parts
    Gold,      // gold: blue-black; red over sepia
    IronBlue,  // iron_blue: cyan-blue
};

enum class FilmFormat : std::uint8_t {
    Pocket110,  // 110: 17 mm long side
    Half,       // half: half frame, 24 mm
    Mm35,       // 35mm: 36 mm
    Medium,     // medium: 56 mm ("645", "6x6", "6x7" alias)
    Large4x5,   // 4x5: 120 mm
};

enum class Output : std::uint8_t {
    Print,   // print: optical print on paper
    Scan,    // scan: lab scan
    Cinema,  // cinema: cinema print stock
};

enum class Scanner : std::uint8_t {
    None,      // none: desktop scanner, neutral
    Frontier,  // frontier: Frontier SP-3000 rendering
    Noritsu,   // noritsu: Noritsu HS-1800 rendering
};

enum class BwFilter : std::uint8_t {
    None,    // none
    Yellow,  // yellow: #8
    Orange,  // orange: #21
    Red,     // red: #25
    Green,   // green: #11
    Blue,    // blue: #47
};

enum class PaperTone : std::uint8_t {
    Cool,     // cool: bluish base
    Neutral,  // neutral: white base
    Warm,     // warm: cream base
};

enum class PaperSurface : std::uint8_t {
    Glossy,  // glossy: deep black ("pearl" alias)
    Matte,   // matte: flare lifts the black
};

enum class PaperSaturation : std::uint8_t {
    Portrait,  // portrait: lower saturation
    Normal,    // normal
    Vivid,     // vivid: higher saturation
};

enum class ImageTone : std::uint8_t {
    Cold,     // cold: bluish silver
    Neutral,  // neutral
    Warm,     // warm: brownish silver
};

enum class PrintDevelopment : std::uint8_t {
    Min2,    // 2 minutes
    Min3_5,  // 3.5 minutes
    Min5,    // 5 minutes
    Min7,    // 7 minutes
    Min9,    // 9 minutes
};

enum class GrainCharacter : std::uint8_t {
    Fine,    // fine
    Smooth,  // smooth: mixed
    Coarse,  // coarse
};

enum class ChromaNr : std::uint8_t {
    On,   // on: colour noise removed by the lab
    Off,  // off: colour noise kept
};

// Keys in value order (the key at position i is value i).
template <class E>
std::span<const std::string_view> keys();
// The enumeration's type name as used in catalog keys ("Toning", "FilmFormat", ...).
template <class E>
std::string_view type_name();

// Specialised for each enumeration in params.cpp.
template <> std::span<const std::string_view> keys<Toning>();
template <> std::string_view type_name<Toning>();
template <> std::span<const std::string_view> keys<FilmFormat>();
template <> std::string_view type_name<FilmFormat>();
template <> std::span<const std::string_view> keys<Output>();
template <> std::string_view type_name<Output>();
template <> std::span<const std::string_view> keys<Scanner>();
template <> std::string_view type_name<Scanner>();
template <> std::span<const std::string_view> keys<BwFilter>();
template <> std::string_view type_name<BwFilter>();
template <> std::span<const std::string_view> keys<PaperTone>();
template <> std::string_view type_name<PaperTone>();
template <> std::span<const std::string_view> keys<PaperSurface>();
template <> std::string_view type_name<PaperSurface>();
template <> std::span<const std::string_view> keys<PaperSaturation>();
template <> std::string_view type_name<PaperSaturation>();
template <> std::span<const std::string_view> keys<ImageTone>();
template <> std::string_view type_name<ImageTone>();
template <> std::span<const std::string_view> keys<PrintDevelopment>();
template <> std::string_view type_name<PrintDevelopment>();
template <> std::span<const std::string_view> keys<GrainCharacter>();
template <> std::string_view type_name<GrainCharacter>();
template <> std::span<const std::string_view> keys<ChromaNr>();
template <> std::string_view type_name<ChromaNr>();

template <class E>
std::string_view key(E value) {
    return keys<E>()[static_cast<std::size_t>(value)];
}
// Exact keys and the listed aliases ("645", "6x6", "6x7" for medium; "pearl" for glossy).
template <class E>
std::optional<E> from_key(std::string_view text);
// "enums." + type name + "." + key.
template <class E>
std::string label_key(E value) {
    return "enums." + std::string(type_name<E>()) + "." + std::string(key(value));
}

template <>
std::optional<FilmFormat> from_key<FilmFormat>(std::string_view text);
template <>
std::optional<PaperSurface> from_key<PaperSurface>(std::string_view text);

inline std::optional<Toning> toning_from_key(std::string_view text) { return from_key<Toning>(text); }
inline std::optional<FilmFormat> film_format_from_key(std::string_view text) { return from_key<FilmFormat>(text); }

// The debug form of an output: "Print", "Scan" or "Cinema".
std::string_view debug_name(Output output);
std::ostream& operator<<(std::ostream& out, Output output);

// Long side of the frame in micrometres: 17000, 24000, 36000, 56000, 120000.
float frame_long_side_um(FilmFormat format);

struct FilmParams {
    GrainSeed grain_seed;                                    // Random
    Control film_color = 100;                                // 0..100: share of the film's colour
    Control curve = 50;                                      // 0..100: share of the film's tone curve
    Control halation = 0;                                    // 0..100; 100 for cinestill800t
    Control amount = 50;                                     // 0..100: grain amount (50 physical)
    Control iso = 40;                                        // −20..100: ISO = 100 × 2^(iso / 20)
    Control softness = 0;                                    // 0..100: grain blur
    Control grain_color = 45;                                // 0..100: grain chroma (0 on B&W)
    Control fusion = 100;                                    // 0..100: 0 over, 100 inside the emulsion
    Control shadows = 50;                                    // 0..100: grain in the shadows
    Control mids = 50;                                       // 0..100: grain in the midtones
    Control highlights = 50;                                 // 0..100: grain in the highlights
    float shot_ev = 0;                                       // −2..3 stops over box speed
    float print_ev = 0;                                      // −1..1 stops: + prints darker
    Control bleach_bypass = 0;                               // 0..100: silver kept in a cinema print
    Control toning_strength = 50;                            // 0..100: first bath
    Control toning2_strength = 50;                           // 0..100: second bath
    float expired_years = 0;                                 // 0..25 years at room temperature
    Control scan_black = 50;                                 // 0..100: 50 lab, 0 black, 100 flat
    Control print_sharpness = 100;                           // 0..100: 0 physical enlarger blur
    PaperSurface surface = PaperSurface::Glossy;             // paper surface
    ChromaNr chroma_nr = ChromaNr::On;                       // lab colour noise reduction
    GrainCharacter character = GrainCharacter::Fine;         // grain shape
    PaperTone paper_tone = PaperTone::Neutral;               // paper base tint
    PaperSaturation paper_saturation = PaperSaturation::Normal;  // colour paper saturation
    ImageTone image_tone = ImageTone::Neutral;               // B&W silver colour
    Output output = Output::Scan;                            // print, scan or cinema
    Scanner scanner = Scanner::None;                         // lab scanner rendering
    FilmFormat format = FilmFormat::Mm35;                    // frame size
    PrintDevelopment print_development = PrintDevelopment::Min5;  // B&W cinema print development
    Toning toning = Toning::None;                            // first toning bath
    Toning toning2 = Toning::None;                           // second toning bath
    BwFilter filter = BwFilter::None;                        // lens filter (B&W)
    Stock stock = Stock::Portra400;                          // the film
    std::int8_t push = 0;                                    // −1..3 stops
    std::uint8_t grade = 2;                                  // 0..5 paper grade

    // The defaults for a stock (iso from its box speed, grain colour 0 on B&W,
    // halation 100 on cinestill800t).
    static FilmParams defaults_for(Stock stock);
    // The same edit moved to another stock: iso and grain colour reset to the new
    // stock's defaults, halation reset only when it was the old stock's default.
    FilmParams with_stock(Stock stock) const;

    friend bool operator==(const FilmParams&, const FilmParams&) = default;
};

// 20 × log2(box speed / 100) in double precision, as a float.
float default_iso(Stock stock);
// 0 on black-and-white stocks, 45 otherwise.
float default_grain_color(Stock stock);
// 100 on cinestill800t, 0 otherwise.
float default_halation(Stock stock);

}  // namespace film::params
