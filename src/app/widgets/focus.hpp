#pragma once
// Keyboard focus of the develop tab's controls, by setting key. Controls
// enter themselves into the frame's order as they are drawn (note_claimed),
// the frame's keyboard step takes that order for the Tab walk, and any part
// of the window may ask that a control take the focus (request): the
// control takes it the next time it is drawn. Everything lives in the
// interface's temporary memory; nothing is saved.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "window/geometry.hpp"
#include "window/memory.hpp"

namespace window {
class Context;
}

namespace app::widgets::focus {

// The controls drawn since the order was last taken.
struct Order {
    std::vector<std::string_view> keys;      // setting keys in drawing order (a key may repeat)
    std::optional<std::string_view> focused; // the last one that had the focus when drawn
    bool operator==(const Order&) const = default;
};

// The one waiting request.
struct Pending {
    std::string_view key;  // the control asked for
    double time = 0.0;     // input time of the request, seconds
    bool quiet = false;    // the Tab walk's: no flash, least scrolling
    bool operator==(const Pending&) const = default;
};

// The highlight of the control that last took the focus by a request that
// was not quiet; it paints for FLASH_LIFE seconds after `start`.
struct Flash {
    std::string_view key;
    double start = 0.0;  // input time, seconds
    bool operator==(const Flash&) const = default;
};

// A request older than this (input time) is dropped.
inline constexpr double REQUEST_LIFE = 1.0;
inline constexpr double FLASH_LIFE = 0.9;

// The flash's white alpha at `now` (0..40, fading), none once it is over.
std::optional<std::uint8_t> flash_alpha(double start, double now);

// Enters a control into the frame's keyboard order under `key` after it
// was drawn, with the identity and rectangle of its interactive part: a
// waiting request for the key gives it the focus (scrolled into view;
// flashed unless quiet); it runs typing on it, Backspace asks to reset its
// setting, Enter and Escape leave it, and the focus ring is painted. True
// only in the frame in which a request that was not quiet gave it the
// focus (dropdowns then open their list). Controls drawn in a secondary
// window take no part and get false.
bool claim(::window::Context& ctx, std::string_view key, std::uint64_t id, const ::window::Rect& rect);

// Marks the drawing of a secondary window: claims made meanwhile do nothing.
class Secondary {
public:
    explicit Secondary(::window::Context& ctx);
    ~Secondary();
    Secondary(const Secondary&) = delete;
    Secondary& operator=(const Secondary&) = delete;

private:
    ::window::Memory& m_memory;
};

// Stores the request (replacing any other). The caller asks for a repaint.
void request(::window::Memory& memory, std::string_view key, bool quiet, double now);
// The waiting request; one more than REQUEST_LIFE seconds old is cancelled
// and not returned.
std::optional<Pending> pending_request(::window::Memory& memory, double now);
void cancel(::window::Memory& memory);
// The order, removed (empty when none was recorded).
Order take_order(::window::Memory& memory);
// The key Backspace asked to reset, removed.
std::optional<std::string_view> take_reset(::window::Memory& memory);

// A control's bookkeeping when it is drawn: its key enters the order,
// as the focused one when `focused`.
void note_claimed(::window::Memory& memory, std::string_view key, bool focused);
// Backspace on a focused control: its key is kept for take_reset.
void note_reset(::window::Memory& memory, std::string_view key);

}  // namespace app::widgets::focus
