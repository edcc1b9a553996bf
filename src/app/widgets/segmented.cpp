/*
 * Lays out a strip of segments, draws it, and reports arrow steps, clicks and hover by option
 * index. Arrow steps are turned into a pick first; then the labels are measured, their widths
 * shared out, and the segments drawn from left to right. A click found on the way replaces a pick
 * made with the arrows in the same frame. No choice is stored: the caller has to apply the pick
 * and pass the new index in the next frame.
 */
#include "app/widgets/segmented.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/arrow_steps.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets::segmented {

namespace {

constexpr ::window::Color32 TRACK{15, 15, 15, 255};
constexpr ::window::Color32 SELECTED_TEXT{24, 24, 24, 255};

}  // namespace

// Works in whole points. For labels 20, 30 and 40 wide and 130 available, 122 remain after margins
// and gaps and the share is 40. The needs 26, 36 and 46 sum to 108, and the last exceeds the
// share, so each gets 4 extra: 30, 40 and 50. The 2 points left go to the first two: 31, 41 and
// 50.
std::vector<float> segment_widths(std::span<const float> label_widths, float available) {
    const std::size_t n = label_widths.size();
    // At least one, so that an empty list does not divide by zero below.
    const std::size_t c = std::max<std::size_t>(n, 1);
    double a = std::floor(double(available) - 4.0 - 2.0 * double(n > 0 ? n - 1 : 0));
    // Written as a negation so that NaN becomes 0 too.
    if (!(a > 0.0)) a = 0.0;
    const double share = std::floor(a / double(c));
    std::vector<double> need(n);
    double sum = 0.0;
    bool over = false;
    for (std::size_t i = 0; i < n; ++i) {
        need[i] = std::ceil(double(label_widths[i]) + 6.0);
        if (std::isnan(need[i])) need[i] = 0.0;
        sum += need[i];
        over = over || need[i] > share;
    }
    std::vector<double> widths(c, share);
    // When the needs do not all fit, the equal shares stand and draw settles who gets the room.
    if (over && sum <= a) {
        const double extra = std::floor((a - sum) / double(c));
        for (std::size_t i = 0; i < n; ++i) widths[i] = need[i] + extra;
    }
    double used = 0.0;
    for (double w : widths) used += w;
    const auto left = std::size_t(std::max(std::trunc(a - used), 0.0));
    for (std::size_t i = 0; i < std::min(left, c); ++i) widths[i] += 1.0;
    return std::vector<float>(widths.begin(), widths.end());
}

// At an end the current index itself comes back, not none: from 2 of 4 options, 5 steps forward
// give 3, and another step gives 3 again. An index past the list counts as none.
std::optional<std::size_t> step_target(std::optional<std::size_t> current, std::size_t count, int steps) {
    if (count == 0 || steps == 0) return std::nullopt;
    if (!current || *current >= count) return steps > 0 ? 0 : count - 1;
    // Signed, because a step back from the first option would wrap around in an unsigned type.
    const auto target = std::int64_t(*current) + steps;
    return std::size_t(std::clamp<std::int64_t>(target, 0, std::int64_t(count) - 1));
}

Answer draw(::window::Context& ctx, std::optional<std::size_t> current, std::span<const std::string> labels) {
    Answer out;
    const float h = interact_height();
    const float width = std::max(available_width(), 0.0f);
    out.track = id_of("track");
    if (const std::optional<std::size_t> to = step_target(current, labels.size(), arrow_steps(ctx, out.track)))
        out.picked = to;

    const ::window::Rect track = allocate({width, h});
    out.rect = track;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The sunken track first, under the segments.
    painter.AddRectFilled({track.min.x, track.min.y}, {track.max.x, track.max.y}, theme::packed(TRACK), 4.0f);
    // Takes colours with premultiplied alpha and converts them before packing: {18, 18, 18, 18} is
    // white at low opacity. The ends stay 4 points inside, clear of the rounded corners.
    auto line = [&](float y, ::window::Color32 premultiplied) {
        painter.AddLine({track.min.x + 4.0f, y}, {track.max.x - 4.0f, y}, theme::packed(theme::straight(premultiplied)), 1.0f);
    };
    line(track.min.y + 0.5f, {0, 0, 0, 230});
    line(track.min.y + 1.5f, {0, 0, 0, 115});
    line(track.max.y - 0.5f, {18, 18, 18, 18});

    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, LABEL_SIZE);
    std::vector<float> label_widths;
    for (const std::string& l : labels) label_widths.push_back(text::measure(font, l).x);
    const std::vector<float> widths = segment_widths(label_widths, width);
    const theme::Palette& p = theme::PALETTE;
    float x = track.min.x + 2.0f;
    const float right = track.max.x - 2.0f;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const float need = std::ceil(label_widths[i] + 6.0f);
        // A segment takes at least its label's need, even above the equal share; the later ones
        // then get what is left, down to 0.
        const float w = std::max(0.0f, std::min(std::max(widths[i], need), right - x));
        const ::window::Rect seg{{x, track.min.y + 2.0f}, {x + w, track.max.y - 2.0f}};
        // Every segment uses the same name, so the index has to tell their ids apart.
        ImGui::PushID(int(i));
        const Response r = interact(ctx, id_of("segment"), seg, Sense::Click);
        ImGui::PopID();
        const bool selected = current && *current == i;
        // The segments are the items of their track, not of the row.
        ::window::AccessNode& node = access::node(ctx, r, ::window::Role::Item, labels[i]);
        node.parent = out.track;
        node.selected = selected;
        ::window::Color32 text_colour = p.inactive_text;
        if (selected) {
            painter.AddRectFilled({seg.min.x, seg.min.y}, {seg.max.x, seg.max.y}, theme::packed(theme::accent_color()), 3.0f);
            text_colour = SELECTED_TEXT;
        } else if (r.held || r.hovered) {
            const ::window::Color32 fill = r.held ? p.active_weak_fill : p.hovered_weak_fill;
            painter.AddRectFilled({seg.min.x, seg.min.y}, {seg.max.x, seg.max.y}, theme::packed(fill), 3.0f);
            text_colour = r.held ? p.active_text : p.hovered_text;
        }
        const std::string shown = text::elided(font, labels[i], w - 4.0f);
        const ::window::Vec2 size = text::measure(font, shown);
        // The selected segment keeps its dark text when disabled, because its accent fill is still
        // painted.
        text::paint(painter, font, {seg.center().x - size.x / 2.0f, seg.center().y - size.y / 2.0f},
                    r.enabled || selected ? text_colour : p.weak_text, shown);
        if (r.clicked) out.picked = i;
        else if (r.hovered) out.hovered = i;
        // The gap of 2, like the margin of 2 at both ends, is what segment_widths subtracts
        // beforehand; change them together.
        x += w + 2.0f;
    }
    // The track itself takes the keyboard focus (from the focus order), never clicks.
    // It sits under the row's parent in the accessibility record.
    access::node(ctx, interact(ctx, out.track, track, Sense::Focus), ::window::Role::Track, {});
    return out;
}

}  // namespace app::widgets::segmented
