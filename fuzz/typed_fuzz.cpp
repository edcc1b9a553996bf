// Typed and read slider values from arbitrary bytes: the reader of typed
// numbers, the typing rules of one frame, and a committed text applied to
// every setting that takes typing. Besides "no crash": a number read is
// finite; a value on the slider scale reads back from its own text to the
// same text; a frame's typing holds only digits, separators and one sign in
// front; no setting ever holds a value that is not finite.
//
// The first byte picks the display kind, the decimal comma, the rule and
// which keys the frame holds; the rest is the text, cut into text events
// at NUL bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/widgets/slider.hpp"
#include "app/widgets/typing.hpp"
#include "settings/settings.hpp"

namespace {

namespace slider = app::widgets::slider;
namespace typing = app::widgets::typing;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "typed: %s\n", what);
        std::abort();
    }
}

bool params_finite(const film::params::FilmParams& p) {
    for (const settings::Spec& row : settings::table::rows) {
        if (const auto* s = std::get_if<settings::Slider>(&row.kind); s != nullptr && s->get != nullptr) {
            if (!std::isfinite(s->get(p))) return false;
        } else if (const auto* n = std::get_if<settings::Number>(&row.kind); n != nullptr && n->get != nullptr) {
            if (!std::isfinite(n->get(p))) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const std::uint8_t control = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto kind = std::uint8_t(control & 3);
    const bool comma = (control & 4) != 0;

    // The reader.
    if (const std::optional<float> v = slider::read_in(kind, text)) {
        check(std::isfinite(*v), "read_in gave a value that is not finite");
        const float on_scale = std::fmod(std::fabs(*v), 100.0f);
        const std::string shown = slider::read_out(kind, 0, comma, on_scale);
        const std::optional<float> back = slider::read_in(kind, shown);
        check(back.has_value(), "read_out wrote a text read_in cannot read");
        check(slider::read_out(kind, 0, comma, *back) == shown, "a value's text does not read back to itself");
        const slider::SliderScale scale{std::size_t(control >> 6), 0.5, {0.0f, 100.0f}, kind, false};
        const float stepped = slider::rail_step((control & 8) ? 1 : -1, (control & 16) != 0, scale, on_scale);
        check(stepped >= 0.0f && stepped <= 100.0f, "a step left the range");
    }

    // One frame of typing, the text's NUL-separated parts as text events.
    window::InputFrame input;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        input.events.emplace_back(window::TextEvent{std::string(rest.substr(0, nul))});
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    if (control & 32) input.events.emplace_back(window::KeyEvent{window::Key::Enter, true, false, {}});
    if (control & 64) input.events.emplace_back(window::KeyEvent{window::Key::Backspace, true, false, {}});
    if (control & 128) input.events.emplace_back(window::KeyEvent{window::Key::Escape, true, false, {}});
    const auto rule = (control & 8) ? typing::Rule::OneDigit : typing::Rule::Typed;
    const typing::Step step = typing::step(rule, std::string(), input);
    std::string_view typed = step.text;
    for (std::string_view sign : {"+", "-", "\u2212"}) {
        if (typed.substr(0, sign.size()) == sign) {
            typed.remove_prefix(sign.size());
            break;
        }
    }
    for (char c : typed) check((c >= '0' && c <= '9') || c == ',' || c == '.', "typing took a character it must leave");

    // The committed text on every setting.
    film::params::FilmParams params;
    for (const settings::Spec& row : settings::table::rows) {
        typing::put(row, params, text);
        typing::put(row, params, step.text);
    }
    check(params_finite(params), "a setting holds a value that is not finite");
    return 0;
}
