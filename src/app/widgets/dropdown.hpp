#pragma once
// The one picker for enumerated values: a closed face showing the current
// value ("–" when the selected photos disagree), a list of the options
// under it, the entry nearest the pointer while the pointer is over the
// open list (previewed by the caller) and the entry chosen this frame by a
// click or an arrow key (committed by the caller). The plain face is a
// combo box (so it reports itself, named by its text); the film face (the
// stock menu) is film_button().
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/response.hpp"

namespace window {
class Context;
}

namespace app::dropdown {

// The arrow steps from the current option (index, or none when mixed or
// not listed): from none, forward starts before the first and backward
// after the last; clamped to the list, no wrap. None for an empty list or
// no steps; an end stepped against is picked again.
std::optional<std::size_t> step_index(std::optional<std::size_t> current, std::size_t count, int steps);

// A row's vertical extent in the open list.
struct RowSpan {
    float top = 0.0f;
    float bottom = 0.0f;
};
// The row nearest the pointer's height: distance max(top − y, y − bottom, 0),
// the earlier row on a tie; none for no rows.
std::optional<std::size_t> nearest_row(std::span<const RowSpan> rows, float y);

// What one call reports, by option index.
struct Answer {
    widgets::Response response;  // the closed face
    std::optional<std::size_t> hovered;
    std::optional<std::size_t> picked;
};

struct Options {
    std::vector<std::string> labels;  // in display order
    std::vector<std::string> tags;    // empty or one per option; "" is no tag
};

// The face's identity (from `id_salt` in the current id stack) and the
// list's, for opening it from outside after a focus claim.
std::uint64_t face_id(std::string_view id_salt);
std::uint64_t list_id(std::uint64_t face);

// The face's texts: the current value's label and tag, "–" and no tag when
// it is absent.
struct Face {
    std::string label = "\u2013";
    std::string tag;
};

// `current`: the current value's index when it is listed.
Answer draw(::window::Context& ctx, std::string_view id_salt, const Face& face, std::optional<std::size_t> current,
            const Options& options, bool film, const std::optional<std::string>& key);

// The rows of the open list (inside it only): separators where the tag
// changes, the current row selected, the tag at the right, the nearest row
// lit and picked by a click anywhere in the list.
struct Rows {
    std::optional<std::size_t> hovered;
    std::optional<std::size_t> picked;
};
Rows list_rows(::window::Context& ctx, std::uint64_t list, std::optional<std::size_t> current, const Options& options,
               bool film);

template <class T>
struct Picked {
    widgets::Response response;
    std::optional<T> hovered;
    std::optional<T> picked;
};

template <class T>
Picked<T> dropdown(::window::Context& ctx, std::string_view id_salt, const std::optional<T>& current,
                   const std::vector<T>& options, const std::function<std::string(const T&)>& label, bool film,
                   const std::function<std::string(const T&)>& tag, const std::optional<std::string>& key) {
    Options o;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!at && current && options[i] == *current) at = i;
        o.labels.push_back(label(options[i]));
        o.tags.push_back(tag ? tag(options[i]) : std::string());
    }
    Face face;
    if (current) face = {label(*current), tag ? tag(*current) : std::string()};
    const Answer a = draw(ctx, id_salt, face, at, o, film, key);
    Picked<T> out{a.response, std::nullopt, std::nullopt};
    if (a.hovered && *a.hovered < options.size()) out.hovered = options[*a.hovered];
    if (a.picked && *a.picked < options.size()) out.picked = options[*a.picked];
    return out;
}

}  // namespace app::dropdown
