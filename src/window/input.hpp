#pragma once
// The input of one frame: the window's events in the order they happened
// (keys with repeat and modifiers, text, pointer, wheel, focus), the files
// dropped on the window, and the state they leave (pointer, buttons, keys
// held). The shell fills it from the window system's callbacks, lets the
// application's raw-input hook change the events, derives the state and
// passes the same events on to the GUI toolkit. Widgets and shortcuts read
// it and may consume events so that later readers do not see them again.
//
//   if (ctx.input_mut().consume_key({.ctrl = true}, Key::O)) open_picker();
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "window/geometry.hpp"

namespace window {

// Keys by their meaning on the user's layout (a letter key is the letter it
// types), so shortcuts follow the layout.
enum class Key : std::uint8_t {
    None,  // a key the shell does not know
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Enter, Tab, Backspace, Insert, Delete, Home, End, PageUp, PageDown,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Space,
    Minus, Equals, Plus, Comma, Period, Slash, Backslash, Semicolon, Quote,
    OpenBracket, CloseBracket, Backtick,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftSuper, RightSuper,
    Count,  // number of keys, not a key
};

// The key's name as shortcut texts show it ("O", "3", "Tab", "Left", "/").
std::string_view key_name(Key key);
// The letter or digit key whose name is `c` (either case), or Key::None.
Key key_of_char(char c);

struct Modifiers {
    bool alt = false;    // Alt (Option)
    bool ctrl = false;   // Control, which is also the command key on Linux
    bool shift = false;  // Shift
    bool super = false;  // the logo key

    // Command is Ctrl on Linux.
    bool command() const { return ctrl; }
    bool any() const { return alt || ctrl || shift || super; }
    bool none() const { return !any(); }
    // Every modifier of `pattern` is held and no other one.
    bool matches_exactly(Modifiers pattern) const { return *this == pattern; }
    // The modifiers of `pattern` are held; Ctrl and the logo key must match
    // exactly, while an extra Shift or Alt is allowed (a key typed through
    // Shift on some layouts still matches).
    bool matches_logically(Modifiers pattern) const;
    friend bool operator==(Modifiers, Modifiers) = default;
};

enum class PointerButton : std::uint8_t {
    Primary,    // left
    Secondary,  // right
    Middle,     // wheel button
    Extra1,     // back
    Extra2,     // forward
};
inline constexpr std::size_t POINTER_BUTTONS = 5;

// The unit of a wheel event's delta.
enum class WheelUnit : std::uint8_t {
    Point,  // precise scrolling, in points
    Line,   // a mouse wheel's notches
    Page,   // whole pages
};

// What the pointer device was, as far as the window system tells.
enum class WheelSource : std::uint8_t {
    Unknown,   // a mouse wheel or anything the system does not name
    Mouse,     // a notched mouse wheel
    Trackpad,  // a two-finger gesture
    Inertial,  // the momentum after a trackpad gesture
};

struct KeyEvent {
    Key key = Key::None;
    bool pressed = true;   // false for a release
    bool repeat = false;   // a repeat of a held key (pressed is true)
    Modifiers modifiers;   // held at the time of the event
};
struct TextEvent {
    std::string text;  // UTF-8, no control characters
};
struct PointerMoved {
    Vec2 pos;  // points in the window
};
struct PointerButtonEvent {
    Vec2 pos;  // where the pointer was
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
};
struct PointerGone {};  // the pointer left the window
struct WheelEvent {
    WheelUnit unit = WheelUnit::Line;
    Vec2 delta;  // positive y scrolls up (content moves down)
    Modifiers modifiers;
    WheelSource source = WheelSource::Unknown;
};
struct ZoomEvent {
    float factor = 1.0f;  // a pinch: > 1 zooms in
};
struct FocusEvent {
    bool focused = true;  // the window gained (true) or lost the keyboard focus
};

using Event = std::variant<KeyEvent, TextEvent, PointerMoved, PointerButtonEvent, PointerGone, WheelEvent, ZoomEvent,
                           FocusEvent>;

// A file dragged over or dropped on the window.
struct DroppedFile {
    std::filesystem::path path;  // empty when the system gave none
};

// What the window system delivered for one frame, before the application's
// raw-input hook sees it.
struct RawInput {
    std::vector<Event> events;
    std::vector<DroppedFile> dropped_files;  // dropped this frame
    std::vector<DroppedFile> hovered_files;  // being dragged over the window now
    Rect screen;                             // the window's inner area, points, from (0, 0)
    float pixels_per_point = 1.0f;
    double time = 0.0;                       // seconds since the event loop started
    bool focused = true;                     // the window has the keyboard focus
    bool close_requested = false;            // the user asked to close the window
};

// The input of one frame with the state the events leave. `events` is the
// list the toolkit saw; consuming removes from it.
class InputFrame {
public:
    // The state at the end of the previous frame, then this frame's input.
    // `previous` may be a default frame (the first frame).
    static InputFrame next(const InputFrame& previous, RawInput raw, double max_dt = 0.1);

    std::vector<Event> events;
    std::vector<DroppedFile> dropped_files;
    std::vector<DroppedFile> hovered_files;
    Rect screen;
    float pixels_per_point = 1.0f;
    double time = 0.0;
    float dt = 0.0f;            // seconds since the previous frame, at most max_dt
    double unstable_dt = 0.0;   // the same without the limit
    bool focused = true;
    bool close_requested = false;

    std::optional<Vec2> pointer;  // none while the pointer is outside the window
    Vec2 pointer_delta;           // moved this frame (0 when it appeared or left)
    Modifiers modifiers;          // held at the end of the frame
    std::array<bool, POINTER_BUTTONS> buttons_down{};
    std::array<bool, std::size_t(Key::Count)> keys_down{};

    bool key_down(Key key) const { return keys_down[std::size_t(key)]; }
    // A press (or repeat) of the key is among this frame's events.
    bool key_pressed(Key key) const;
    bool key_released(Key key) const;
    bool button_down(PointerButton b) const { return buttons_down[std::size_t(b)]; }
    bool button_pressed(PointerButton b) const;
    bool button_released(PointerButton b) const;
    // The window gained the keyboard focus this frame.
    bool gained_focus() const;

    // Removes the first press (or repeat) of `key` whose modifiers match
    // `mods` logically; true when there was one.
    bool consume_key(Modifiers mods, Key key);
    // Removes every such press and returns how many there were.
    std::size_t count_and_consume_key(Modifiers mods, Key key);
    // Removes the events for which `pred` is true; returns how many.
    template <class Pred>
    std::size_t consume_if(Pred pred) {
        std::size_t before = events.size();
        std::erase_if(events, pred);
        return before - events.size();
    }
};

// The events the frame may take now, and those that wait for the next frame.
// A button or key that changes twice in one frame would look as if nothing
// happened to a toolkit that reads state, so the second change (and every
// event after it, also pointer moves after a click) waits for the next
// frame; so does a pointer press after text, which the text field it ends
// must take first.
struct Trickled {
    std::vector<Event> now;
    std::vector<Event> later;
};
Trickled trickle(std::vector<Event> events);
// Whether the events a frame takes (`split.now`) all came from the `held`
// an earlier frame held back (they lead the list trickle was given): they
// arrived together with that frame's, however long the frames between took.
inline bool only_held_back(std::size_t held, const Trickled& split) { return held > 0 && split.now.size() <= held; }

}  // namespace window
