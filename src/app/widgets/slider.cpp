// The notation of slider values, their keyboard steps and the rail's
// geometry; the row itself is drawn in slider_row.cpp.
#include "app/widgets/slider.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace app::widgets::slider {

namespace {

using window::Event;
using window::InputFrame;
using window::Key;
using window::KeyEvent;

// The exponent of the multiplier scale: 50 is ×1, 100 is ×2^2.3.
constexpr double MULTIPLIER_POWER = 2.3;
constexpr std::string_view MINUS = "\u2212";
constexpr std::string_view TIMES = "\u00D7";
constexpr std::string_view NARROW_SPACE = "\u202F";

// Characters ignored in typed text, so that a value copied from the display can be entered again:
// its percent sign, plus, multiplication sign and narrow space all fall away.
bool dropped(UChar32 c) { return u_isUWhiteSpace(c) || c == '%' || c == '+' || c == 'x' || c == 'X' || c == 0xD7; }

// The shortest decimal text that reads back as the same double, in fixed
// notation, without a sign.
std::string shortest_fixed(double magnitude) {
    // Room for any finite double in fixed notation: the largest has 309 digits, and the tiniest
    // need a few hundred places after the point.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Floats need their own overload: widened to double, 0.1f would print as 0.10000000149011612
// instead of 0.1.
std::string shortest_fixed(float magnitude) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// `digits` (a shortest fixed text, no sign) rounded to `decimals` fraction
// digits, halves away from zero: the rounding works on the decimal text, so
// 0.15 is 0.2 as it reads, whatever its binary value.
std::string round_text(std::string digits, std::size_t decimals) {
    // "9.96" to one decimal: the digits "99" are kept and the dropped 6 rounds up. The carry turns
    // them into "00" and puts a 1 in front, and "100" is split again into "10.0". Missing digits
    // are filled with zeros, so "3" to two decimals is "3.00".
    const std::size_t point = digits.find('.');
    std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
    // Decided before the resize below, which removes the digit it looks at.
    const bool round_up = fraction.size() > decimals && fraction[decimals] >= '5';
    fraction.resize(decimals, '0');
    std::string all = whole + fraction;
    if (round_up) {
        std::size_t i = all.size();
        while (i > 0) {
            --i;
            if (all[i] == '9') {
                all[i] = '0';
            } else {
                ++all[i];
                break;
            }
            if (i == 0) all.insert(all.begin(), '1');
        }
    }
    whole = all.substr(0, all.size() - decimals);
    fraction = all.substr(all.size() - decimals);
    return decimals == 0 ? whole : whole + "." + fraction;
}

bool all_zero(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '.'; });
}

// A rounded magnitude with "−" in front of a negative value that does not
// round to zero.
std::string signed_text(bool negative, std::string magnitude) {
    // Checked on the rounded text: -0.04 to one decimal reads "0.0", without a sign.
    if (negative && !all_zero(magnitude)) return std::string(MINUS) + magnitude;
    return magnitude;
}

// The two functions are inverses for values from 0 up. Negative input is raised to 0 first, as a
// negative base with a fractional exponent would give NaN.
double multiplier_of(float value) { return std::pow(std::max(double(value), 0.0) / 50.0, MULTIPLIER_POWER); }
float value_of_multiplier(double m) { return float(50.0 * std::pow(std::max(m, 0.0), 1.0 / MULTIPLIER_POWER)); }

// Digits, with an optional point, then an optional exponent: the whole of `s`.
bool decimal_grammar(std::string_view s) {
    // Accepts "5.", ".5" and "-3e2" but not ".", "e5" or "1e". It also keeps out the words for
    // infinity and NaN, which std::from_chars would read as numbers.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// Presses with Ctrl or Super held do not count as steps and stay in the input for other handlers.
bool plain(const KeyEvent& k) { return !k.modifiers.ctrl && !k.modifiers.super; }

// Removes the plain presses of `key` with Shift held (or not); how many.
std::size_t take(InputFrame& input, Key key, bool shift) {
    return input.consume_if([&](const Event& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        return k != nullptr && k->pressed && k->key == key && plain(*k) && k->modifiers.shift == shift;
    });
}

}  // namespace

// Also serves rail_step, which compares two of these texts to see whether a step is visible; a
// change in rounding here changes how far the keys move.
std::string read_out(std::uint8_t kind, std::size_t decimals, bool decimal_comma, float value) {
    if (!std::isfinite(value)) return "\u2013";
    std::string out;
    switch (kind) {
        case PLAIN:
            out = signed_text(value < 0.0f, round_text(shortest_fixed(std::fabs(value)), std::min<std::size_t>(decimals, 9)));
            break;
        case PERCENT:
            out = signed_text(value < 0.0f, shortest_fixed(std::fabs(value)));
            out += decimal_comma ? std::string(NARROW_SPACE) + "%" : std::string("%");
            break;
        case CENTRED: {
            // The distance from 50 in whole numbers: 62 reads "+12", 37.5 reads "−13" and 50.4
            // reads "0" without a sign.
            const double d = std::round(double(value) - 50.0);
            if (d == 0.0) out = "0";
            else out = (d > 0.0 ? std::string("+") : std::string(MINUS)) + shortest_fixed(std::fabs(d));
            break;
        }
        default: {
            const double m = multiplier_of(value);
            // The number of decimals is chosen from the value already rounded to hundredths: 0.996
            // becomes "×1.0" and not "×1.00", while 0.994 stays "×0.99".
            const std::size_t places = std::round(100.0 * m) >= 100.0 ? 1 : 2;
            out = std::string(TIMES) + round_text(shortest_fixed(m), places);
            break;
        }
    }
    if (decimal_comma) std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::optional<float> read_number(std::string_view text) {
    if (!decimal_grammar(text)) return std::nullopt;
    // std::from_chars does not take a leading plus. The grammar has ensured at least one digit, so
    // there is a first character to look at.
    if (text.front() == '+') text.remove_prefix(1);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Out of range either way: an overflowing (or vanishing) exponent.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Normalises the text to plain ASCII notation, parses it and undoes the shift of the scale: on the
// centred scale "−3,5" becomes "-3.5" and then 46.5, and on the multiplier scale "×1" gives 50.
std::optional<float> read_in(std::uint8_t kind, std::string_view text) {
    std::string kept;
    std::int32_t at = 0;
    const auto n = std::int32_t(std::min<std::size_t>(text.size(), 1u << 20));
    while (at < n) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(text.data(), at, n, c);
        // Malformed UTF-8 rejects the whole text; skipping the bad bytes could yield a different
        // number.
        if (c < 0) return std::nullopt;
        if (dropped(c)) continue;
        if (c == ',') kept += '.';
        else if (c == 0x2212) kept += '-';
        else kept.append(text.substr(std::size_t(start), std::size_t(at - start)));
    }
    const std::optional<float> number = read_number(kept);
    if (!number) return std::nullopt;
    float out = *number;
    switch (kind) {
        case PLAIN:
        case PERCENT: break;
        case CENTRED: out = *number + 50.0f; break;
        default: out = value_of_multiplier(*number); break;
    }
    if (!std::isfinite(out)) return std::nullopt;
    return out;
}

// Moves to the next multiple of the step that changes the displayed text, or to a bound. Big steps
// on the multiplier scale instead go from tenth to tenth up to ×1.
float rail_step(int step, bool big, const SliderScale& scale, float value) {
    const float lo = scale.range.min;
    const float hi = scale.range.max;
    // Only the sign of `step` counts, and 0 goes down like a negative one.
    const int s = step > 0 ? 1 : -1;
    auto clamp = [&](double v) { return float(std::clamp(v, double(lo), double(hi))); };
    if (scale.kind == MULTIPLIER && big) {
        const double m = 10.0 * multiplier_of(value);
        // From ×0.73 a step up leads to ×0.8 and one down to ×0.7. The slack of 0.01 lets a
        // multiplier that rounding left just short of a tenth count as that tenth; otherwise a
        // step would hardly move it.
        if (s > 0 && m < 9.99) return clamp(value_of_multiplier((std::floor(m + 0.01) + 1.0) / 10.0));
        if (s < 0 && m <= 10.01) return clamp(value_of_multiplier((std::ceil(m - 0.01) - 1.0) / 10.0));
    }
    // A hundredth of the range, but no finer than the last decimal: -5 to 5 with two decimals
    // gives 0.1, and 0 to 1 with one decimal gives 0.1 as well.
    const double unit = std::max((double(hi) - double(lo)) / 100.0, std::pow(10.0, -double(scale.decimals)));
    // Units count from zero, not from the lower bound, so a step also brings an uneven value onto
    // the grid: 12.4 with unit 1 goes up to 13.
    const double n = std::round(double(value) / unit);
    const std::string shown = read_out(scale.kind, scale.decimals, false, value);
    double j = (big ? 5.0 : 1.0) * s;
    float candidate = clamp((n + j) * unit);
    // Bounded: every pass moves one unit nearer a bound.
    for (int guard = 0; guard < 100000; ++guard) {
        // Goes on while the text would still read the same, so that a key press shows an effect,
        // and stops at either bound.
        if (read_out(scale.kind, scale.decimals, false, candidate) != shown || !(candidate > lo && candidate < hi)) break;
        j += s;
        candidate = clamp((n + j) * unit);
    }
    // A big step down from above ×1 must not jump over it: from 53 with unit 1 the candidate is
    // 48, and 50 is returned.
    if (scale.kind == MULTIPLIER && big && s < 0 && multiplier_of(value) > 1.001) candidate = std::max(candidate, 50.0f);
    return candidate;
}

// Rounds to the nearest multiple of the last decimal: 0.34 with one decimal becomes 0.3. Infinity
// and NaN come back unchanged.
float on_step(const SliderScale& scale, float value) {
    const double u = std::pow(10.0, -double(std::min<std::size_t>(scale.decimals, 9)));
    const double lo = scale.range.min;
    const double hi = scale.range.max;
    if (!std::isfinite(value)) return value;
    // Halves away from zero, as the notation rounds; a bound off the step
    // (none in use) stays reachable.
    return float(std::clamp(std::round(double(value) / u) * u, lo, hi));
}

// One pair for each press, in the table's order and not in the order pressed: two plain Right and
// one Shift+Left give {-1, true}, {+1, false}, {+1, false}. Without Shift, Up and Down are big
// steps and Left and Right small ones.
std::vector<std::pair<int, bool>> rail_pairs(InputFrame& input) {
    struct Meaning {
        Key key;
        bool shift;
        int direction;
        bool big;
    };
    static constexpr Meaning ORDER[] = {
        {Key::ArrowRight, true, +1, true}, {Key::ArrowLeft, true, -1, true},  {Key::ArrowUp, true, +1, true},
        {Key::ArrowDown, true, -1, true},  {Key::ArrowRight, false, +1, false}, {Key::ArrowLeft, false, -1, false},
        {Key::ArrowUp, false, +1, true},   {Key::ArrowDown, false, -1, true},
    };
    std::vector<std::pair<int, bool>> out;
    for (const Meaning& m : ORDER) {
        const std::size_t n = take(input, m.key, m.shift);
        out.insert(out.end(), n, {m.direction, m.big});
    }
    return out;
}

// Opposite presses cancel out: one Shift+Up and two plain Down give 5 - 2 = 3. The presses are
// removed from the input, so a second call in the same frame finds none.
int step_with_keys(InputFrame& input) {
    const auto shift_up = int(take(input, Key::ArrowUp, true));
    const auto shift_down = int(take(input, Key::ArrowDown, true));
    const auto up = int(take(input, Key::ArrowUp, false));
    const auto down = int(take(input, Key::ArrowDown, false));
    return (shift_up - shift_down) * 5 + (up - down);
}

float position(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float value) {
    const float x0 = rail.min.x + inset;
    const float x1 = rail.max.x - inset;
    // An empty or reversed range, or one with NaN, has no scale, so the middle of the rail stands
    // for it.
    if (!(range.max > range.min)) return (x0 + x1) / 2.0f;
    double t = 0.0;
    if (logarithmic && range.min > 0.0f) {
        // Raised to the minimum, since the logarithm needs a positive number. From 100 to 10000,
        // the value 1000 lies at 0.5, halfway along the rail.
        const double v = std::max(double(value), double(range.min));
        t = (std::log(v) - std::log(double(range.min))) / (std::log(double(range.max)) - std::log(double(range.min)));
    } else {
        t = (double(value) - range.min) / (double(range.max) - range.min);
    }
    if (std::isnan(t)) t = 0.0;
    return float(x0 + std::clamp(t, 0.0, 1.0) * (x1 - x0));
}

float value_at(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float x) {
    const float x0 = rail.min.x + inset;
    const float x1 = rail.max.x - inset;
    // Also covers a rail narrower than its two insets, where the division below would fail.
    if (!(range.max > range.min) || !(x1 > x0)) return range.min;
    const double t = std::clamp((double(x) - x0) / (double(x1) - x0), 0.0, 1.0);
    if (logarithmic && range.min > 0.0f) {
        const double lo = std::log(double(range.min));
        // Clamped once more, because exp of a logarithm can land slightly outside the range.
        return std::clamp(float(std::exp(lo + t * (std::log(double(range.max)) - lo))), range.min, range.max);
    }
    return float(range.min + t * (double(range.max) - range.min));
}

RailLayout rail_layout(const ::window::Rect& rail, float inset, Range range, bool logarithmic, float value,
                       bool show_mark, float mark_value) {
    RailLayout out;
    out.cy = (rail.min.y + rail.max.y) / 2.0f;
    out.x0 = rail.min.x + inset;
    out.x1 = rail.max.x - inset;
    out.groove = {{out.x0 - 3.0f, out.cy - 2.5f}, {out.x1 + 3.0f, out.cy + 2.5f}};
    out.knob_x = position(rail, inset, range, logarithmic, value);
    if (show_mark) {
        // The mark sits on a whole point while the knob moves freely. The bar between them appears
        // from a distance of 1 point: with the mark at 120 and the knob at 120.6 there is none.
        const float mx = std::round(position(rail, inset, range, logarithmic, mark_value));
        out.mark_x = mx;
        if (std::fabs(mx - out.knob_x) >= 1.0f)
            out.bar = ::window::Rect{{std::min(mx, out.knob_x), out.cy - 1.0f}, {std::max(mx, out.knob_x), out.cy + 1.0f}};
    }
    return out;
}

::window::Color32 value_bar_colour(std::uint8_t accent) {
    constexpr ::window::Color32 TONES[] = {
        {180, 180, 180, 255}, {156, 120, 59, 255}, {161, 105, 93, 255},
        {102, 139, 111, 255}, {107, 118, 159, 255}, {135, 118, 167, 255},
    };
    // An index past the table falls back to the first tone, the neutral grey.
    return accent < std::size(TONES) ? TONES[accent] : TONES[0];
}

}  // namespace app::widgets::slider
