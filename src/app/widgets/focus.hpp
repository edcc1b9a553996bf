#pragma once
// Keyboard focus of the develop tab's controls, by setting key. Controls
// enter themselves into the frame's order as they are drawn (note_claimed),
// the frame's keyboard step takes that order for the Tab walk, and any part
// of the window may ask that a control take the focus (request): the
// control takes it the next time it is drawn. Everything lives in the
// interface's temporary memory; nothing is saved.
#include <optional>
#include <string_view>
#include <vector>

#include "window/memory.hpp"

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

// A request older than this (input time) is dropped.
inline constexpr double REQUEST_LIFE = 1.0;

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
