#pragma once
// One row's choice among a few values as a strip of segments sunk into a
// dark track. The current value is optional: absent (the selected photos
// disagree) lights no segment. The control changes nothing: it reports the
// value clicked or stepped to with the arrows (`picked`) and, apart from
// that, the value under the pointer (`hovered`). To accessibility the
// track is a node under the row's parent and the segments are its items,
// the current one selected.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::widgets::segmented {

inline constexpr float LABEL_SIZE = 12.0f;  // points, proportional

// The widths of n segments from their labels' widths and the width W left
// in the row: the equal share of A = floor(W − 4 − 2(n − 1)), or each
// label's need (width + 6, rounded up) plus an equal part of the rest when
// some label needs more than the share and all fit; whole points left over
// go one each to the first segments. One element for an empty list.
std::vector<float> segment_widths(std::span<const float> label_widths, float available);

// Where the arrow steps lead from the current option (its index, or none
// when mixed): clamped, no wrap; from none the first option forward and the
// last backward. None for an empty list or no steps.
std::optional<std::size_t> step_target(std::optional<std::size_t> current, std::size_t count, int steps);

// What the control reports by option index.
struct Answer {
    std::uint64_t track = 0;  // the track's identity (the row's id with "track")
    ::window::Rect rect;      // the track
    std::optional<std::size_t> picked;
    std::optional<std::size_t> hovered;
};
Answer draw(::window::Context& ctx, std::optional<std::size_t> current, std::span<const std::string> labels);

// The record of one frame, by value.
template <class T>
struct Segmented {
    std::uint64_t track = 0;
    ::window::Rect rect;
    std::optional<T> picked;   // clicked, or stepped to with the arrows, this frame
    std::optional<T> hovered;  // under the pointer and not clicked
};

template <class T>
Segmented<T> mixed_segmented(::window::Context& ctx, const std::optional<T>& current,
                             const std::vector<std::pair<T, std::string>>& options) {
    std::optional<std::size_t> at;
    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!at && current && options[i].first == *current) at = i;
        labels.push_back(options[i].second);
    }
    const Answer a = draw(ctx, at, labels);
    Segmented<T> out{a.track, a.rect, std::nullopt, std::nullopt};
    if (a.picked) out.picked = options[*a.picked].first;
    if (a.hovered) out.hovered = options[*a.hovered].first;
    return out;
}

}  // namespace app::widgets::segmented
