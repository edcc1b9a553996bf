#pragma once
// A value typed on a focused develop control, applied to one photo's
// settings. The typing itself (the caption, Enter and Escape) is drawn with
// the controls; this is the reading every typed value goes through.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "film/params.hpp"
#include "settings/settings.hpp"
#include "window/memory.hpp"

namespace app::widgets::typing {

// Applies `text` to `params` through the row; true when the setting was
// written. Numbers and whole numbers go through the row's own parser; a
// slider reads its display form, clamped to 0..100, and the ISO slider an
// ISO clamped to 50..3200. Choice and seed rows take no typing.
bool put(const settings::Spec& row, film::params::FilmParams& params, std::string_view text);

// A value typed and committed on a control: its setting key and the text.
using Typed = std::pair<std::string_view, std::string>;

// Keeps the committed value for the frame (replacing one not taken yet).
void commit(::window::Memory& memory, Typed typed);
// The committed value, removed; the frame takes it once a frame.
std::optional<Typed> take(::window::Memory& memory);

}  // namespace app::widgets::typing
