// The rules of typing a value: what each frame takes from the input and
// decides, and how a committed text becomes a setting. No drawing here
// (that is typing.cpp), so the rules are fuzzed on their own.
#include "app/widgets/typing.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/widgets/slider.hpp"

namespace app::widgets::typing {

namespace {

using window::Event;
using window::InputFrame;
using window::Key;
using window::KeyEvent;
using window::TextEvent;

// Three bytes in UTF-8, so it is matched as a substring and never as a single char.
constexpr std::string_view MINUS = "\u2212";

::window::Id typing_id() { return ::window::id_of("typing"); }
::window::Id typed_id() { return ::window::id_of("typed"); }
::window::Id targets_id() { return ::window::id_of("typing-targets"); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trimmed, "," as ".", "−" as "-", no "+".
std::string cleaned(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end substr just returns fewer bytes, which cannot match. For example " −1,5 "
        // becomes "-1.5" and "+3" becomes "3".
        if (text.substr(i, MINUS.size()) == MINUS) {
            out += '-';
            // The loop's own ++i skips the last byte of the sign.
            i += MINUS.size() - 1;
        } else if (text[i] == ',') {
            out += '.';
        } else if (text[i] != '+') {
            out += text[i];
        }
    }
    return out;
}

// A plain press (no Command or Control) of the key.
bool plain_press(const Event& e, Key key) {
    // Releases do not match and stay in the input.
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !k->modifiers.ctrl && !k->modifiers.super;
}

// Removes every matching press of the frame but reports only whether there was one, so two presses
// count as one.
bool take_presses(InputFrame& input, Key key) {
    return input.consume_if([&](const Event& e) { return plain_press(e, key); }) > 0;
}

// Removes the last character (a whole UTF-8 sequence).
void pop_char(std::string& text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Bytes of the form 10xxxxxx continue a sequence; popping goes on until its first byte is
        // gone. "−" takes three rounds, a digit one.
        if ((c & 0xC0) != 0x80) return;
    }
}

bool has_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Rule rule_of(const settings::Spec& row) {
    if (std::holds_alternative<settings::Slider>(row.kind) || std::holds_alternative<settings::Number>(row.kind))
        return Rule::Typed;
    // One digit must be able to express the whole range: -9..9 gives OneDigit, while -10..9 or
    // 0..12 needs Enter.
    if (const auto* whole = std::get_if<settings::Int>(&row.kind))
        return whole->min > -10 && whole->max <= 9 ? Rule::OneDigit : Rule::Typed;
    return Rule::None;
}

// Judges characters, not numbers: "1.2.3" passes and is left to the parsing in put(). One bad
// character refuses the whole event, so "5-" adds nothing, not even the 5.
bool allowed(std::string_view event_text, bool empty_so_far) {
    for (std::size_t i = 0; i < event_text.size();) {
        const char c = event_text[i];
        const bool sign_allowed = empty_so_far && i == 0;
        if ((c >= '0' && c <= '9') || c == ',' || c == '.') {
            ++i;
        } else if (sign_allowed && (c == '+' || c == '-')) {
            ++i;
        } else if (sign_allowed && event_text.substr(i, MINUS.size()) == MINUS) {
            i += MINUS.size();
        } else {
            return false;
        }
    }
    return true;
}

// Gathers text first and looks at the keys afterwards, so "5" and Enter arriving in the same frame
// commit "5".
Step step(Rule rule, std::string text, InputFrame& input) {
    Step out;
    if (rule == Rule::None) return out;
    // Each event is judged against the text gathered before it: "-" then "5" gives "-5", but after
    // "5" a "-" is refused and stays in the input for others.
    std::erase_if(input.events, [&](const Event& e) {
        const auto* t = std::get_if<TextEvent>(&e);
        if (t == nullptr) return false;
        if (!allowed(t->text, text.empty())) return false;
        text += t->text;
        return true;
    });
    // With nothing typed, Enter, Escape and Backspace keep their usual meaning elsewhere, so they
    // must not be consumed here.
    if (text.empty()) return out;
    // All three keys are taken before any is weighed, so the one that loses does not stay behind
    // and trigger something else.
    const bool backspace = take_presses(input, Key::Backspace);
    const bool enter = take_presses(input, Key::Enter);
    const bool escape = take_presses(input, Key::Escape);
    // Several Backspace presses in one frame arrive over several frames
    // (the shell trickles repeated keys), so one press is one character.
    if (backspace) pop_char(text);
    // Escape beats Enter, and Backspace has already been applied: Backspace with Enter on "5"
    // leaves an empty text and discards.
    if (enter) {
        out.outcome = escape || text.empty() ? Outcome::Discard : Outcome::Commit;
    } else if (escape || text.empty()) {
        out.outcome = Outcome::Discard;
    } else if (rule == Rule::OneDigit && has_digit(text)) {
        out.outcome = Outcome::Commit;
    } else {
        out.outcome = Outcome::Keep;
    }
    out.text = std::move(text);
    return out;
}

::window::Rect caption_rect(const ::window::Rect& rect) {
    return {{rect.min.x, rect.min.y - 1.0f}, {rect.max.x, rect.max.y + 1.0f}};
}

void set_targets(::window::Memory& memory, std::vector<std::uint64_t> targets) {
    memory.insert(targets_id(), std::move(targets));
}

// Hands out a copy, so a caller may move its text and targets away without disturbing the stored
// typing.
std::optional<Typing> current(::window::Memory& memory) {
    const Typing* t = memory.get<Typing>(typing_id());
    return t == nullptr ? std::nullopt : std::optional<Typing>(*t);
}

// Removing the typing first keeps a later keys() call from committing it a second time.
void commit(::window::Memory& memory, Typed typed) {
    memory.remove(typing_id());
    memory.insert(typed_id(), std::move(typed));
}

// Taking also removes the value, so one commit is applied once.
std::optional<Typed> take(::window::Memory& memory) { return memory.take<Typed>(typed_id()); }

// Chooses the parser by the row's kind and writes only after a successful read, so a text that
// cannot be read leaves a slider as it was.
bool put(const settings::Spec& row, film::params::FilmParams& params, std::string_view text) {
    if (std::holds_alternative<settings::Number>(row.kind) || std::holds_alternative<settings::Int>(row.kind))
        return bool(row.set(params, row.key, cleaned(text)));
    const auto* slider = std::get_if<settings::Slider>(&row.kind);
    // Kinds without typing end here, as does a slider that has no setter.
    if (slider == nullptr || slider->set == nullptr) return false;
    if (slider->iso_scale) {
        const std::optional<double> iso = slider::read_number(cleaned(text));
        if (!iso) return false;
        // Clamped before the logarithm, which has no finite result at zero: a typed 0 becomes 50.
        const double clamped = std::clamp(*iso, 50.0, 3200.0);
        // Each doubling of the ISO is 20 slider units, with 100 at zero: 50 gives -20, 200 gives
        // 20 and 3200 gives 100.
        slider->set(params, float(20.0 * std::log2(clamped / 100.0)));
        return true;
    }
    const std::optional<float> value = slider::read_in(std::uint8_t(slider->read_out), text);
    if (!value) return false;
    // The limit applies to the converted slider value, not to the number as typed: a result of 130
    // is stored as 100.
    slider->set(params, std::clamp(*value, 0.0f, 100.0f));
    return true;
}

}  // namespace app::widgets::typing
