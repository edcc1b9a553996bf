/*
 * Opens, places and closes popups on the toolkit's popup stack, and keeps two records for each
 * popup id in the context's memory. end() stores the size and frame of what was drawn; begin()
 * places the next frame's popup from it, as the size is not known before the contents are laid
 * out. toggle_on_click() stores on the press whether the popup was open and acts on that at the
 * click.
 */
#include "app/widgets/popup.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "window/context.hpp"

namespace app::widgets::popup {

namespace {

struct Seen {
    std::uint64_t frame = 0;  // the last frame it was drawn open
    ::window::Rect rect;      // its window then
    float full_height = 0.0f; // the height its whole contents want
};

::window::Id seen_id(std::uint64_t popup_id) { return ::window::id_of(popup_id, "seen"); }
::window::Id pressed_open_id(std::uint64_t popup_id) { return ::window::id_of(popup_id, "open-at-press"); }

// The record outlives the popup, so its frame number decides. Once end() has run in this frame
// this is false, which is why toggle_on_click asks is_open as well.
bool open_last_frame(::window::Context& ctx, std::uint64_t popup_id) {
    const Seen* seen = ctx.memory().get<Seen>(seen_id(popup_id));
    return seen != nullptr && seen->frame + 1 == ctx.frame_nr();
}

}  // namespace

// With a display 600 high, a face from 500 to 520 and a list of 200, there is 74 below and 494
// above, so the list goes above with its bottom edge at 498.
Place placement(const ::window::Rect& display, const ::window::Rect& anchor, float width, float height) {
    Place out;
    const float below = display.max.y - EDGE - (anchor.max.y + GAP);
    const float above = (anchor.min.y - GAP) - (display.min.y + EDGE);
    // Under the face while it fits there, else on the side with more room.
    out.above = height > below && above > below;
    out.y = out.above ? anchor.min.y - GAP : anchor.max.y + GAP;
    out.max_height = std::max(out.above ? above : below, MIN_HEIGHT);
    out.x = anchor.min.x;
    if (width > 0.0f) out.x = std::min(out.x, display.max.x - EDGE - width);
    // The left edge is applied last and wins when the popup is wider than the display.
    out.x = std::max(out.x, display.min.x + EDGE);
    return out;
}

bool is_open(std::uint64_t popup_id) { return ImGui::IsPopupOpen(ImGuiID(popup_id), ImGuiPopupFlags_None); }

void open(std::uint64_t popup_id) {
    if (!is_open(popup_id)) ImGui::OpenPopupEx(ImGuiID(popup_id));
}

void close(std::uint64_t popup_id) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == ImGuiID(popup_id)) {
            // Closes the popups stacked on top of this one too, such as a submenu, and gives the
            // focus back to the window beneath.
            ImGui::ClosePopupToLevel(i, true);
            return;
        }
    }
}

void toggle_on_click(::window::Context& ctx, std::uint64_t popup_id, const Response& anchor) {
    ::window::Memory& memory = ctx.memory();
    // By now the toolkit may already have closed the popup on this very press, so having been
    // drawn last frame counts as open.
    if (anchor.pressed) memory.insert(pressed_open_id(popup_id), open_last_frame(ctx, popup_id) || is_open(popup_id));
    if (!anchor.clicked) return;
    const bool was_open = memory.take<bool>(pressed_open_id(popup_id)).value_or(false);
    if (was_open || is_open(popup_id)) close(popup_id);
    else open(popup_id);
}

bool begin(::window::Context& ctx, std::uint64_t popup_id, const ::window::Rect& anchor, float min_width) {
    if (!is_open(popup_id)) return false;
    // Escape closes the open list (the toolkit's own Escape is part of its
    // keyboard navigation, which is off).
    if (ctx.input_mut().consume_if([](const ::window::Event& e) {
            const auto* k = std::get_if<::window::KeyEvent>(&e);
            return k != nullptr && k->pressed && k->key == ::window::Key::Escape && !k->modifiers.ctrl;
        }) > 0) {
        close(popup_id);
        return false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const Seen* seen = ctx.memory().get<Seen>(seen_id(popup_id));
    // The full height is passed, not the drawn one: a list of 200 cut to 74 below would seem to
    // fit there and never move above.
    const Place place = placement({{0.0f, 0.0f}, {display.x, display.y}}, anchor,
                                  seen != nullptr ? seen->rect.width() : 0.0f,
                                  seen != nullptr ? seen->full_height : 0.0f);
    // A vertical pivot of 1 puts the window's bottom edge at place.y, so a list above the face
    // grows upwards.
    ImGui::SetNextWindowPos({place.x, place.y}, ImGuiCond_Always, {0.0f, place.above ? 1.0f : 0.0f});
    ImGui::SetNextWindowSizeConstraints({min_width, 0.0f}, {FLT_MAX, place.max_height});
    return ImGui::BeginPopupEx(ImGuiID(popup_id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
}

// The record is taken before EndPopup, while the popup is still the current window.
void end(::window::Context& ctx, std::uint64_t popup_id) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    ctx.memory().insert(seen_id(popup_id), Seen{ctx.frame_nr(),
                                                 {{window->Pos.x, window->Pos.y},
                                                  {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y}},
                                                 window->ContentSizeIdeal.y + window->WindowPadding.y * 2.0f});
    ImGui::EndPopup();
}

// True does not mean the popup is open now; `out` is left untouched when it was never drawn.
bool last_rect(::window::Context& ctx, std::uint64_t popup_id, ::window::Rect& out) {
    const Seen* seen = ctx.memory().get<Seen>(seen_id(popup_id));
    if (seen == nullptr) return false;
    out = seen->rect;
    return true;
}

}  // namespace app::widgets::popup
