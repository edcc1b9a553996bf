// The typing step of a claimed control as the frame runs it: the rules of
// typing_rules.cpp on this frame's input, the typing kept in the window's
// memory, and the caption painted over the control.
#include "app/widgets/typing.hpp"

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets::typing {

namespace {

::window::Id typing_id() { return ::window::id_of("typing"); }
::window::Id targets_id() { return ::window::id_of("typing-targets"); }

}  // namespace

// Returns a copy. An empty list that was set comes back as an empty list, while nullopt means that
// none was set.
std::optional<std::vector<std::uint64_t>> targets_now(::window::Memory& memory) {
    if (const auto* t = memory.get<std::vector<std::uint64_t>>(targets_id())) return *t;
    return std::nullopt;
}

// Runs for one control each frame. It loads the stored typing, commits it if the control has lost
// the focus, and otherwise lets step() decide from the input. An unknown key or a row with rule
// None returns before input or memory is touched.
void keys(::window::Context& ctx, std::string_view key, const ::window::Rect& rect, bool focused) {
    const settings::Spec* row = settings::find(key);
    if (row == nullptr) return;
    const Rule rule = rule_of(*row);
    if (rule == Rule::None) return;
    ::window::Memory& memory = ctx.memory();
    std::optional<Typing> mine = current(memory);
    // Only the local copy is dropped; this control then starts from an empty text.
    if (mine && mine->key != key) mine.reset();  // another control's: left for it
    if (!focused) {
        if (mine) {
            commit(memory, Typed{mine->key, std::move(mine->text), std::move(mine->targets)});
            // Asks for another frame, so the committed value need not wait for further input to be
            // taken.
            ctx.request_repaint();
        }
        return;
    }
    // Events that step() uses are removed from the frame's input, so controls handled later do not
    // see them.
    Step s = step(rule, mine ? mine->text : std::string(), ctx.input_mut());
    switch (s.outcome) {
        case Outcome::Nothing: return;
        case Outcome::Discard: memory.remove(typing_id()); return;
        case Outcome::Commit: {
            std::vector<std::uint64_t> targets;
            // Targets stored with the typing win, so selecting other photos midway does not
            // redirect the value. A typing that begins and commits in one frame, such as "3" on a
            // OneDigit row, was never stored and takes the current targets.
            if (mine) targets = std::move(mine->targets);
            else if (const auto* t = memory.get<std::vector<std::uint64_t>>(targets_id())) targets = *t;
            commit(memory, Typed{key, std::move(s.text), std::move(targets)});
            ctx.request_repaint();
            return;
        }
        case Outcome::Keep: break;
    }
    // The text is copied, not moved, because the caption below still prints it.
    Typing kept{key, s.text, {}};
    if (mine) kept.targets = std::move(mine->targets);
    else if (const auto* t = memory.get<std::vector<std::uint64_t>>(targets_id())) kept.targets = *t;
    memory.insert(typing_id(), std::move(kept));

    const ::window::Rect r = caption_rect(rect);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const theme::Palette& p = theme::PALETTE;
    painter.AddRectFilled({r.min.x, r.min.y}, {r.max.x, r.max.y}, theme::packed({20, 20, 20, 255}), 3.0f);
    // The selection stroke inside the rectangle.
    painter.AddRect({r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f},
                    theme::packed(p.selection_stroke), 3.0f, 0, 1.0f);
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
    const std::string shown = fmt::format("{}|", s.text);
    const ::window::Vec2 size = text::measure(font, shown);
    // Right-aligned with a 6-point margin, so the number grows to the left: with the right edge at
    // 200 and a width of 30, the text starts at 164.
    text::paint(painter, font, {r.max.x - 6.0f - size.x, r.center().y - size.y / 2.0f}, p.text, shown);
}

}  // namespace app::widgets::typing
