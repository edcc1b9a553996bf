#pragma once
// The short texts the window shows about settings and styles: one line per
// settings group (a folded develop section, a style's recipe), an exposure
// with its sign, a style's tag and the name proposed for a new one. Pure;
// they read only their arguments and the interface language (a decimal
// comma in Spanish).
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/group.hpp"
#include "style/style.hpp"

namespace app::styles {

// The groups in the develop tab's order (the file's order puts Print before
// Grain).
inline constexpr std::array<style::Group, 4> PANEL_ORDER{style::Group::Film, style::Group::Negative,
                                                          style::Group::Grain, style::Group::Print};
// A group's place in PANEL_ORDER.
std::size_t panel_position(style::Group group);
// The groups sorted into panel order (stable; a repeat stays a repeat).
void sort_for_panel(std::vector<style::Group>& groups);

// One line of the group's settings, parts joined with " · ": the film's name
// and what differs from a plain print of it (film); the format, exposure,
// push and a black-and-white filter (negative); the output with grade,
// exposure, development, bleach, sharpness, paper and toning (print); the
// grain's character, amount and ISO (grain). Always at least the first part.
std::string summary(style::Group group, const film::params::FilmParams& params);

// An exposure in stops with one decimal at most and its sign: "+0.5",
// "−1" (U+2212), "0"; the decimal comma in Spanish.
std::string signed_ev(float x);

// The whole number nearest to x, halves away from zero.
long long rounded(double x);

// A stock's name without its maker ("Portra 400", "800T"); "No film" for
// the no-film stock.
std::string short_stock(film::stock::Stock stock);

// The toning bath or baths in lower case: "selenium", "selenium + gold".
std::string toning_name(film::params::Toning toning, film::params::Toning toning2);

// The name proposed for a style of these settings: the short stock name
// ("My style" without a film), the push ("+1", "−1") and a black-and-white
// toning: "Tri-X 400 +1 selenium".
std::string suggested_name(const film::params::FilmParams& params);

// The tag under a style's name: its stock's short name; else "Empty",
// "{group} only" or "Partial" by the number of stored groups.
std::string tag(const style::Style& style);

// One line per stored group, in panel order: "Film: Kodak Portra 400", the
// summary of what the style gives when applied to `params`.
std::string recipe(const style::Style& style, const film::params::FilmParams& params);

// "Film", "Negative", "Print" or "Grain".
std::string label(style::Group group);

// The groups the Save as Style sheet offers, in panel order, all ticked;
// Print only with `include_print` (the settings' stock is a negative).
std::vector<std::pair<style::Group, bool>> save_groups(bool include_print);

// Longest style name, in characters.
inline constexpr std::size_t NAME_CHARS = 80;
// Tidies a name as it is typed: a name with "/" or ":", or longer than 80
// characters, loses every "/" and ":" and keeps its first 80 characters.
void clean_name(std::string& name);

}  // namespace app::styles
