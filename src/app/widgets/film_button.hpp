#pragma once
// The closed face of the film stock dropdown: a tall frameless field with
// the film's name large in the display face, its kind as a small tag, the
// key cap of its shortcut, a chevron and one underline. It draws and senses
// input only; the dropdown opens the list and picks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/response.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::dropdown {

inline constexpr float FACE_TEXT_SIZE = 21.0f;  // points, "display", spacing −0.2
inline constexpr float TAG_SIZE = 10.5f;        // points, proportional, spacing 0.8

// The face's height: two interact heights and one item gap (43).
float film_face_height();

// The width reserved at the right for the chevron (21), the key cap
// (box + 8) and the tag (its width + 8).
float reserved_width(std::optional<float> key_text_width, std::optional<float> tag_width);

// Draws the face under `id` in the full available width; it is a combo box
// named `label` to accessibility.
widgets::Response film_button(::window::Context& ctx, std::uint64_t id, std::string_view label, std::string_view tag,
                              const std::optional<std::string>& key);

}  // namespace app::dropdown
