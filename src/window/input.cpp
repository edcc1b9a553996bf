/*
 * Turns the raw events of a frame into the state that widgets read, and answers and consumes key
 * presses. InputFrame::next starts from the previous frame's held keys, buttons, modifiers and
 * pointer and applies the new events in order. The pressed and released questions search the event
 * list instead, so consuming an event changes their answers but not the held state. trickle splits
 * a list of events beforehand, so that no key or button changes twice within a frame.
 */
#include "window/input.hpp"

#include <algorithm>
#include <bitset>

namespace window {

namespace {

// Indexed by Key, so the order must follow the enum. The assertion below checks only the number of
// names and would miss two that are swapped.
constexpr std::string_view KEY_NAMES[] = {
    "",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Esc", "Enter", "Tab", "Backspace", "Insert", "Delete", "Home", "End", "Page Up", "Page Down",
    "Left", "Right", "Up", "Down", "Space",
    "-", "=", "+", ",", ".", "/", "\\", ";", "'",
    "[", "]", "`",
    "Shift", "Shift", "Ctrl", "Ctrl", "Alt", "Alt", "Super", "Super",
};
static_assert(std::size(KEY_NAMES) == std::size_t(Key::Count), "one name per key");

// Repeats match too, as they arrive with pressed set.
bool is_press_of(const Event& e, Key key, Modifiers mods) {
    const auto* k = std::get_if<KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && k->modifiers.matches_logically(mods);
}

}  // namespace

// Key::None gives an empty name, and so does a value past the table, such as Key::Count.
std::string_view key_name(Key key) {
    auto i = std::size_t(key);
    return i < std::size(KEY_NAMES) ? KEY_NAMES[i] : std::string_view{};
}

Key key_of_char(char c) {
    if (c >= 'a' && c <= 'z') return Key(std::size_t(Key::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return Key(std::size_t(Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return Key(std::size_t(Key::Num0) + (c - '0'));
    return Key::None;
}

// Held Ctrl+Shift matches the pattern Ctrl, but held Ctrl does not match Ctrl+Shift. Where both
// Ctrl+Z and Ctrl+Shift+Z are shortcuts, the one with Shift must be consumed first, or the plain
// one takes its press.
bool Modifiers::matches_logically(Modifiers pattern) const {
    if (pattern.alt && !alt) return false;
    if (pattern.shift && !shift) return false;
    return ctrl == pattern.ctrl && super == pattern.super;
}

InputFrame InputFrame::next(const InputFrame& previous, RawInput raw, double max_dt) {
    InputFrame f;
    f.screen = raw.screen;
    f.pixels_per_point = raw.pixels_per_point;
    f.time = raw.time;
    // A clock that steps back counts as no time. After a gap of 0.5 s unstable_dt is 0.5, while dt
    // stops at the default limit of 0.1.
    f.unstable_dt = std::max(0.0, raw.time - previous.time);
    f.dt = float(std::min(f.unstable_dt, max_dt));
    f.focused = raw.focused;
    f.close_requested = raw.close_requested;
    f.dropped_files = std::move(raw.dropped_files);
    f.hovered_files = std::move(raw.hovered_files);
    // Held state carries over, since events report only changes.
    f.pointer = previous.pointer;
    f.modifiers = previous.modifiers;
    f.buttons_down = previous.buttons_down;
    f.keys_down = previous.keys_down;
    std::optional<Vec2> start = previous.pointer;
    for (const Event& e : raw.events) {
        if (const auto* k = std::get_if<KeyEvent>(&e)) {
            f.keys_down[std::size_t(k->key)] = k->pressed;
            f.modifiers = k->modifiers;
        } else if (const auto* m = std::get_if<PointerMoved>(&e)) {
            f.pointer = m->pos;
        } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
            f.buttons_down[std::size_t(b->button)] = b->pressed;
            f.modifiers = b->modifiers;
        } else if (std::holds_alternative<PointerGone>(e)) {
            f.pointer.reset();
        } else if (const auto* focus = std::get_if<FocusEvent>(&e)) {
            // Keys released while another window had the focus never arrive.
            if (!focus->focused) {
                f.keys_down.fill(false);
                f.modifiers = {};
            }
        }
    }
    // All unknown keys share this slot, so it could not tell which of them is held.
    f.keys_down[std::size_t(Key::None)] = false;
    // The net way from the last frame's position to the final one, not the length of the path
    // between. It is zero when either end is unknown.
    f.pointer_delta = (start && f.pointer) ? *f.pointer - *start : Vec2{};
    f.events = std::move(raw.events);
    return f;
}

namespace {

template <class T, class Pred>
bool any_event(const std::vector<Event>& events, Pred pred) {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) {
        const auto* t = std::get_if<T>(&e);
        return t != nullptr && pred(*t);
    });
}

}  // namespace

bool InputFrame::key_pressed(Key key) const {
    return any_event<KeyEvent>(events, [&](const KeyEvent& k) { return k.pressed && k.key == key; });
}

bool InputFrame::key_released(Key key) const {
    return any_event<KeyEvent>(events, [&](const KeyEvent& k) { return !k.pressed && k.key == key; });
}

bool InputFrame::button_pressed(PointerButton button) const {
    return any_event<PointerButtonEvent>(events, [&](const PointerButtonEvent& b) { return b.pressed && b.button == button; });
}

bool InputFrame::button_released(PointerButton button) const {
    return any_event<PointerButtonEvent>(events,
                                         [&](const PointerButtonEvent& b) { return !b.pressed && b.button == button; });
}

bool InputFrame::gained_focus() const {
    return any_event<FocusEvent>(events, [](const FocusEvent& f) { return f.focused; });
}

// Takes one press per call, so two presses in a frame need two calls. keys_down is left alone, so
// key_down still reports the key as held.
bool InputFrame::consume_key(Modifiers mods, Key key) {
    auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) { return is_press_of(e, key, mods); });
    if (it == events.end()) return false;
    events.erase(it);
    return true;
}

std::size_t InputFrame::count_and_consume_key(Modifiers mods, Key key) {
    return consume_if([&](const Event& e) { return is_press_of(e, key, mods); });
}

// Finds the first event that must wait and splits there, keeping the order. Press, release, move
// of one button takes three frames: the release waits as a second change, then the move waits
// because it follows a click. The first event never waits, so each call on a non-empty list hands
// out at least one and a backlog drains.
Trickled trickle(std::vector<Event> events) {
    std::bitset<POINTER_BUTTONS> buttons;
    std::bitset<std::size_t(Key::Count)> keys;
    bool clicked = false;
    bool typed = false;
    // The list's size means no cut, and the loop runs only while that holds.
    std::size_t cut = events.size();
    for (std::size_t i = 0; i < events.size() && cut == events.size(); ++i) {
        const Event& e = events[i];
        if (const auto* k = std::get_if<KeyEvent>(&e)) {
            // A repeat leaves the key held as it was, so it is no second change.
            if (k->repeat) continue;
            auto index = std::size_t(k->key);
            if (keys.test(index)) cut = i;
            keys.set(index);
        } else if (std::holds_alternative<TextEvent>(e)) {
            typed = true;
        } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
            auto index = std::size_t(b->button);
            // A press after typing: the text field it may end has taken the
            // text first.
            if (buttons.test(index) || (typed && b->pressed)) cut = i;
            buttons.set(index);
            clicked = true;
        } else if (std::holds_alternative<PointerMoved>(e) || std::holds_alternative<PointerGone>(e)) {
            // Moving on in the same frame would make the click appear at the later position.
            if (clicked) cut = i;
        }
    }
    Trickled out;
    // The tail is moved out before resize drops what is left of it.
    out.later.assign(std::make_move_iterator(events.begin() + std::ptrdiff_t(cut)),
                     std::make_move_iterator(events.end()));
    events.resize(cut);
    out.now = std::move(events);
    return out;
}

}  // namespace window
