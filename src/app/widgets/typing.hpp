#pragma once
// A number typed straight on a focused develop control, without a text
// field: the characters gather in a small caption over the control, Enter
// commits them, Escape throws them away, and losing the focus commits. The
// frame takes a committed value once a frame and applies it, as one edit,
// to the photos the typing was started on.
//
//   claim() of a control, each frame:  keys(ctx, key, rect, focused)
//   the frame's keyboard step:         take(memory) -> TypeSetting
//
// The rules of one frame (what a text event may add, what Enter, Escape and
// Backspace do) are step(), which reads and consumes an input frame and
// touches nothing else, so the rules are tested (and fuzzed) on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "film/params.hpp"
#include "settings/settings.hpp"
#include "window/geometry.hpp"
#include "window/input.hpp"
#include "window/memory.hpp"

namespace window {
class Context;
}

namespace app::widgets::typing {

// How a setting takes typing, by its kind in the settings table.
enum class Rule : std::uint8_t {
    None,      // choices and the grain seed: nothing is typed
    Typed,     // sliders, numbers, whole numbers: Enter commits
    OneDigit,  // a whole number within -9..9: the first digit commits
};
Rule rule_of(const settings::Spec& row);

// The value being typed: at most one per window.
struct Typing {
    std::string_view key;                // the control's setting key
    std::string text;                    // typed so far
    std::vector<std::uint64_t> targets;  // the photos selected when the typing began
    bool operator==(const Typing&) const = default;
};

// A committed value waiting for the frame.
struct Typed {
    std::string_view key;
    std::string text;
    std::vector<std::uint64_t> targets{};  // the photos it was typed for (empty: none were known)
    bool operator==(const Typed&) const = default;
};

// What one frame of typing on a control decided.
enum class Outcome : std::uint8_t {
    Nothing,  // nothing typed: Enter, Escape and Backspace were left alone
    Keep,     // still typing: store `text` and paint the caption
    Commit,   // `text` is the value
    Discard,  // the typing ends without a value
};
struct Step {
    Outcome outcome = Outcome::Nothing;
    std::string text;
};

// Whether a text event may join a typing: digits, "," and "." always; a
// sign ("+", "-", "−") only while nothing is typed yet. Every character of
// the event must be allowed. `empty_so_far`: nothing typed before it.
bool allowed(std::string_view event_text, bool empty_so_far);

// One frame on a focused control of rule `rule` (not None) whose typing so
// far is `text`: takes the allowed text events and, once something is
// typed, the plain presses of Enter, Escape and Backspace out of `input`.
Step step(Rule rule, std::string text, ::window::InputFrame& input);

// The typing step of a claimed control. Not focused: a typing of this key
// is committed. Focused: step() on this frame's input, then the typing is
// stored, committed or dropped, and the caption painted over `rect`.
void keys(::window::Context& ctx, std::string_view key, const ::window::Rect& rect, bool focused);

// The caption over a control: `rect` grown 1 point up and down.
::window::Rect caption_rect(const ::window::Rect& rect);

// The photos a typing begun now is for: the frame sets them once a frame
// (the selected photos) before the controls are drawn.
void set_targets(::window::Memory& memory, std::vector<std::uint64_t> targets);

// The photos set by the frame's last set_targets, if any.
std::optional<std::vector<std::uint64_t>> targets_now(::window::Memory& memory);

// The typing under "typing", if any.
std::optional<Typing> current(::window::Memory& memory);
// Ends the typing and keeps its value for the frame (replacing one not yet
// taken).
void commit(::window::Memory& memory, Typed typed);
// The committed value, removed; the frame takes it once a frame.
std::optional<Typed> take(::window::Memory& memory);

// Applies `text` to `params` through the row; true when the setting was
// written. Numbers and whole numbers go through the row's own parser; a
// slider reads its display form, clamped to 0..100, and the ISO slider an
// ISO clamped to 50..3200. Choice and seed rows take no typing; nothing
// that is not a finite number is ever stored.
bool put(const settings::Spec& row, film::params::FilmParams& params, std::string_view text);

}  // namespace app::widgets::typing
