// The 35 rows of the settings table, in table order. The order is part of
// the contract: listings, messages, style sections and lookups follow it.
#include "settings/settings.hpp"

namespace settings {

namespace {

using namespace film::params;
using Mode = InStyle::Mode;

// The field is a template argument, so the lambdas capture nothing and convert to the plain
// function pointers that Slider holds. That lets the whole table be built at compile time. A field
// of another type than Control does not compile.
template <Control FilmParams::*F>
constexpr Slider slider(ReadOut read_out, bool iso_scale = false) {
    // The setter stores what it is given. Spec::set clamps beforehand, to 0..100 or, with
    // iso_scale, to -20..100; copy_value passes the other edit's value on without a clamp.
    return Slider{read_out, iso_scale, [](const FilmParams& p) { return p.*F; },
                  [](FilmParams& p, Control v) { p.*F = v; }};
}

// Both bounds are inclusive, and Spec::set moves input beyond them to the nearer one instead of
// refusing it: with shot_ev's -2 and 3, the text "4.5" stores 3.
template <float FilmParams::*F>
constexpr Number number(float min, float max) {
    return Number{min, max, [](const FilmParams& p) { return p.*F; },
                  [](FilmParams& p, float v) { p.*F = v; }};
}

// T is the field's exact type and decides how the stored byte is read back. Both bounds must fit
// in T: the setter keeps eight bits, so an unclamped 300 would become 44 (300 - 256) in a
// std::uint8_t field.
template <class T, T FilmParams::*F>
constexpr Int whole(std::int64_t min, std::int64_t max, std::span<const IntName> names = {}) {
    // Reading widens to 64 bits and keeps the sign. Writing push = -1 goes through the byte 255,
    // which as std::int8_t is -1 again, so signed and unsigned fields can share one pair of
    // function types.
    return Int{min, max, names, [](const FilmParams& p) { return static_cast<std::int64_t>(p.*F); },
               // The field's own width: the low byte of the value.
               [](FilmParams& p, std::int64_t v) { p.*F = static_cast<T>(static_cast<std::uint8_t>(v)); }};
}

// type_name goes into the catalog keys that labels() builds, so two fields of one enumeration can
// share it, as toning and toning2 share "Toning".
template <class E, E FilmParams::*F>
constexpr Enum choice(std::string_view type_name, std::span<const Synonym> synonyms = {}) {
    // The word list is kept as a function address and called when words are needed. Synonyms are
    // only carried along: Spec::set replaces one before it calls the setter below, so a direct
    // call of the setter skips that step.
    return Enum{type_name, &film::params::keys<E>, synonyms,
                [](const FilmParams& p) { return film::params::key(p.*F); },
                [](FilmParams& p, std::string_view word) {
                    std::optional<E> v = film::params::from_key<E>(word);
                    // Leaves before the field is written, so a refused word keeps the old value;
                    // Spec::set turns the false into a message that lists the accepted words.
                    if (!v) return false;
                    p.*F = *v;
                    return true;
                }};
}

// The rows hold spans, not copies, so these lists must be arrays that live as long as the program.
// find() accepts an alias like the key itself, and messages show the spelling the caller used, as
// in "expired: expected a number".
constexpr std::string_view EXPIRED_ALIASES[] = {"expired"};
constexpr std::string_view PAPER_ALIASES[] = {"paper"};
// Former keys are kept apart from aliases: find() does not look at them, so settings::set refuses
// "intensity" as an unknown parameter.
constexpr std::string_view AMOUNT_FORMER[] = {"intensity"};
constexpr std::string_view GRAIN_COLOR_FORMER[] = {"color"};
// The words cover only part of the range 0..5; 0, 4 and 5 are reached by number. Their order here
// is also their order in the refusal message.
constexpr IntName GRADE_NAMES[] = {{"soft", 1}, {"normal", 2}, {"hard", 3}};
// The digits are compared as text: "1" becomes "smooth", while "1.0" matches no entry and reaches
// the setter as it is. Each replacement must be a word that from_key accepts for GrainCharacter.
constexpr Synonym CHARACTER_SYNONYMS[] = {{"0", "coarse"}, {"1", "smooth"}, {"2", "fine"}};

using style::Group;
using D = DefaultRole;

// Shared by all rows except curve and grain_seed. The 0 has no meaning in this mode, where an
// absent key takes the stock's default.
constexpr InStyle kept{Mode::Kept, 0};

}  // namespace

namespace table {

// constinit makes the compiler fill the table, so code that runs during static initialisation can
// already read it. COUNT must change with the rows: one row too many does not compile, but one too
// few leaves a blank row at the end, with an empty key and a null predicate. The predicate of each
// late row depends on output or toning, whose own rows are not late and so come first in grouped
// edits.
constinit const std::array<Spec, COUNT> rows = {{
    {"film_color", {}, Group::Film, slider<&FilmParams::film_color>(ReadOut::Percent),
     "How much of the film's colour, apart from its curve (0: the photo's own; black and white: how "
     "colours turn grey, and the print's tint).",
     applies::film, kept, {}, false, D::Saved},
    {"curve", {}, Group::Film, slider<&FilmParams::curve>(ReadOut::Percent),
     "Share of the film's own tone curve, apart from its colour (0: the photo's contrast).",
     applies::film, InStyle{Mode::Implied, 100}, {}, false, D::Saved},
    {"halation", {}, Group::Film, slider<&FilmParams::halation>(ReadOut::Percent),
     "Glow around strong lights, as on a film without an antihalation layer: red on colour film, grey "
     "on black and white (0: none; 100: such a film's own).",
     applies::film, kept, {}, false, D::Stock},
    {"expired_years", EXPIRED_ALIASES, Group::Film, number<&FilmParams::expired_years>(0, 25),
     "Years past expiry, kept at room temperature.", applies::film, kept, {}, false, D::Stock},
    {"format", {}, Group::Negative, choice<FilmFormat, &FilmParams::format>("FilmFormat"),
     "Frame size: scales grain and film sharpness.", applies::always, kept, {}, false, D::Saved},
    {"filter", {}, Group::Negative, choice<BwFilter, &FilmParams::filter>("BwFilter"),
     "Lens filter, B/W stocks only.", applies::monochrome, kept, {}, false, D::Stock},
    {"shot_ev", {}, Group::Negative, number<&FilmParams::shot_ev>(-2, 3),
     "Exposure in the camera, stops over box speed: the scene moves along the film's curve and the "
     "print compensates (slides do not).",
     applies::film, kept, {}, false, D::Stock},
    {"push", {}, Group::Negative, whole<std::int8_t, &FilmParams::push>(-1, 3),
     "Development in stops (pull/push): more contrast and grain, over the grain ISO.", applies::film,
     kept, {}, false, D::Stock},
    {"character", {}, Group::Grain,
     choice<GrainCharacter, &FilmParams::character>("GrainCharacter", CHARACTER_SYNONYMS),
     "Grain shape: fine is the film's own; coarse looks pushed.", applies::always, kept, {}, false,
     D::Saved},
    {"amount", {}, Group::Grain, slider<&FilmParams::amount>(ReadOut::Multiplier),
     "Amount of grain (50 = the film's physical value).", applies::always, kept, AMOUNT_FORMER, false,
     D::Saved},
    {"iso", {}, Group::Grain, slider<&FilmParams::iso>(ReadOut::Plain, true),
     "Grain ISO on a log scale: ISO = 100 * 2^(value / 20), so -20 = 50, 0 = 100, 40 = 400, 60 = 800, "
     "100 = 3200. Push is separate and scales the grain on top (see `effective` in render).",
     applies::always, kept, {}, false, D::Conditional},
    {"softness", {}, Group::Grain, slider<&FilmParams::softness>(ReadOut::Percent),
     "Grain blur, like an enlarger or scanner.", applies::always, kept, {}, false, D::Saved},
    {"grain_color", {}, Group::Grain, slider<&FilmParams::grain_color>(ReadOut::Percent),
     "Grain chroma (colour stocks).", applies::colour, kept, GRAIN_COLOR_FORMER, false,
     D::Conditional},
    {"fusion", {}, Group::Grain, slider<&FilmParams::fusion>(ReadOut::Percent),
     "0 = grain over the image, 100 = grain inside the emulsion.", applies::always, kept, {}, false,
     D::Saved},
    {"highlights", {}, Group::Grain, slider<&FilmParams::highlights>(ReadOut::SignedFrom50),
     "Grain in the highlights (50 = the film's response).", applies::always, kept, {}, false,
     D::Saved},
    {"mids", {}, Group::Grain, slider<&FilmParams::mids>(ReadOut::SignedFrom50),
     "Grain in the midtones (50 = the film's response).", applies::always, kept, {}, false, D::Saved},
    {"shadows", {}, Group::Grain, slider<&FilmParams::shadows>(ReadOut::SignedFrom50),
     "Grain in the shadows (50 = the film's response).", applies::always, kept, {}, false, D::Saved},
    {"grain_seed", {}, Group::Grain, Seed{},
     "Grain pattern: random (default, a new one each call; a render reports the one it used), name "
     "(from the file's name, the same on every run) or a number (the same on every photo).",
     applies::always, InStyle{Mode::Never, 0}, {}, false, D::Stock},
    {"output", {}, Group::Print, choice<Output, &FilmParams::output>("Output"),
     "Optical print (paper black), lab scan, or cinema print (projected: Vision 2383, or 2302 in black "
     "and white).",
     applies::print, kept, {}, false, D::Saved},
    {"scanner", {}, Group::Print, choice<Scanner, &FilmParams::scanner>("Scanner"),
     "Lab scanner rendering, with output = scan.", applies::scanned, kept, {}, true, D::Saved},
    {"scan_black", {}, Group::Print, slider<&FilmParams::scan_black>(ReadOut::SignedFrom50),
     "Black point of the scan, with output = scan: 50 is the lab's, 0 pure black, 100 a flat scan "
     "(black at L* 25).",
     applies::scan_any, kept, {}, false, D::Stock},
    {"chroma_nr", {}, Group::Print, choice<ChromaNr, &FilmParams::chroma_nr>("ChromaNr"),
     "Lab colour noise reduction, scanned colour negatives: on = grey fine grain, off = colour at every "
     "scale.",
     applies::scanned_colour, kept, {}, true, D::Saved},
    {"grade", {}, Group::Print, whole<std::uint8_t, &FilmParams::grade>(0, 5, GRADE_NAMES),
     "Paper grade; colour paper uses 1 soft, 2 normal, 3 hard (also \"soft\", \"normal\", \"hard\"). "
     "Not with output = cinema.",
     applies::graded, kept, {}, false, D::Saved},
    {"print_development", {}, Group::Print,
     choice<PrintDevelopment, &FilmParams::print_development>("PrintDevelopment"),
     "Development of the cinema print, black and white only, in minutes (Kodak 2302 in D-97): 5 is the "
     "lab's normal; 2 and 3.5 softer, with more shadow detail; 7 and 9 harder, deeper blacks and whiter "
     "lights.",
     applies::cinema_mono, kept, {}, true, D::Saved},
    {"print_ev", {}, Group::Print, number<&FilmParams::print_ev>(-1, 1),
     "Print exposure offset in stops: + prints darker, - lighter. 0 is the printer's full "
     "compensation. Negatives only.",
     applies::print, kept, {}, false, D::Stock},
    {"bleach_bypass", {}, Group::Print, slider<&FilmParams::bleach_bypass>(ReadOut::Percent),
     "Bleach bypass on the cinema print, colour only: share of the print's silver kept with its dyes "
     "(0: a normal print; 100: no bleach). Deeper blacks, more contrast, darker and muted colours.",
     applies::cinema_colour, kept, {}, true, D::Stock},
    {"surface", PAPER_ALIASES, Group::Print, choice<PaperSurface, &FilmParams::surface>("PaperSurface"),
     "Paper surface: sets the print's black.", applies::printed, kept, {}, false, D::Saved},
    {"print_sharpness", {}, Group::Print, slider<&FilmParams::print_sharpness>(ReadOut::Percent),
     "Sharpness of the optical print (enlarger and paper), on the image and its grain alike, with "
     "output = print: 0 is a typical print (the physical blur), 100 as sharp as the negative.",
     applies::printed, kept, {}, true, D::Stock},
    {"paper_tone", {}, Group::Print, choice<PaperTone, &FilmParams::paper_tone>("PaperTone"),
     "Paper base tint: neutral, warm or cool. Output = print.", applies::printed, kept, {}, false,
     D::Saved},
    {"paper_saturation", {}, Group::Print,
     choice<PaperSaturation, &FilmParams::paper_saturation>("PaperSaturation"),
     "Colour paper saturation: portrait, normal or vivid. Colour negatives, output = print.",
     applies::printed_colour, kept, {}, false, D::Stock},
    {"image_tone", {}, Group::Print, choice<ImageTone, &FilmParams::image_tone>("ImageTone"),
     "Colour of the silver of a B/W paper: cold, neutral or warm. Output = print.",
     applies::printed_mono, kept, {}, false, D::Stock},
    {"toning", {}, Group::Print, choice<Toning, &FilmParams::toning>("Toning"),
     "B/W print toning: the first bath.", applies::tonable, kept, {}, false, D::Stock},
    {"toning_strength", {}, Group::Print, slider<&FilmParams::toning_strength>(ReadOut::Percent),
     "Strength of the toning.", applies::toned, kept, {}, true, D::Stock},
    {"toning2", {}, Group::Print, choice<Toning, &FilmParams::toning2>("Toning"),
     "A second B/W toning bath, after the first, on the silver it left untoned.", applies::toned, kept,
     {}, true, D::Stock},
    {"toning2_strength", {}, Group::Print, slider<&FilmParams::toning2_strength>(ReadOut::Percent),
     "Strength of the second toning bath.", applies::toned2, kept, {}, true, D::Stock},
}};

// These names are bound by position, not by key. A row inserted, removed or moved in the table
// shifts the indexes after it, and a wrong index still compiles, so the numbers must change
// together with the table.
constinit const Spec& FILM_COLOR = rows[0];
// The one row with an implied value: a style file that leaves it out gets the full curve, 100, and
// not the stock's default.
constinit const Spec& CURVE = rows[1];
constinit const Spec& HALATION = rows[2];
constinit const Spec& EXPIRED_YEARS = rows[3];
constinit const Spec& FORMAT = rows[4];
constinit const Spec& FILTER = rows[5];
constinit const Spec& SHOT_EV = rows[6];
constinit const Spec& PUSH = rows[7];
constinit const Spec& CHARACTER = rows[8];
constinit const Spec& AMOUNT = rows[9];
// The one slider that starts below 0: its minimum, -20, is ISO 50, from 100 * 2^(-20 / 20).
constinit const Spec& ISO = rows[10];
constinit const Spec& SOFTNESS = rows[11];
constinit const Spec& GRAIN_COLOR = rows[12];
constinit const Spec& FUSION = rows[13];
constinit const Spec& HIGHLIGHTS = rows[14];
constinit const Spec& MIDS = rows[15];
constinit const Spec& SHADOWS = rows[16];
// This row has no getter or setter of its own; Spec::set and copy_value recognise its Seed kind
// and go straight to the grain_seed field.
constinit const Spec& GRAIN_SEED = rows[17];
constinit const Spec& OUTPUT = rows[18];
constinit const Spec& SCANNER = rows[19];
// Unlike the scanner row just before it, this one also applies to slides, whatever their output.
constinit const Spec& SCAN_BLACK = rows[20];
constinit const Spec& CHROMA_NR = rows[21];
constinit const Spec& GRADE = rows[22];
constinit const Spec& PRINT_DEVELOPMENT = rows[23];
constinit const Spec& PRINT_EV = rows[24];
constinit const Spec& BLEACH_BYPASS = rows[25];
constinit const Spec& SURFACE = rows[26];
constinit const Spec& PRINT_SHARPNESS = rows[27];
constinit const Spec& PAPER_TONE = rows[28];
constinit const Spec& PAPER_SATURATION = rows[29];
constinit const Spec& IMAGE_TONE = rows[30];
// Heads a chain: toning_strength and toning2 have an effect only when this is set, and
// toning2_strength only when both baths are.
constinit const Spec& TONING = rows[31];
constinit const Spec& TONING_STRENGTH = rows[32];
constinit const Spec& TONING2 = rows[33];
constinit const Spec& TONING2_STRENGTH = rows[34];

}  // namespace table

}  // namespace settings
