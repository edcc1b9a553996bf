#include "app/widgets/popup.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "window/context.hpp"

namespace app::widgets::popup {

namespace {

struct Seen {
    std::uint64_t frame = 0;  // the last frame it was drawn open
    ::window::Rect rect;      // its window then
};

::window::Id seen_id(std::uint64_t popup_id) { return ::window::id_of(popup_id, "seen"); }
::window::Id pressed_open_id(std::uint64_t popup_id) { return ::window::id_of(popup_id, "open-at-press"); }

bool open_last_frame(::window::Context& ctx, std::uint64_t popup_id) {
    const Seen* seen = ctx.memory().get<Seen>(seen_id(popup_id));
    return seen != nullptr && seen->frame + 1 == ctx.frame_nr();
}

}  // namespace

bool is_open(std::uint64_t popup_id) { return ImGui::IsPopupOpen(ImGuiID(popup_id), ImGuiPopupFlags_None); }

void open(std::uint64_t popup_id) {
    if (!is_open(popup_id)) ImGui::OpenPopupEx(ImGuiID(popup_id));
}

void close(std::uint64_t popup_id) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
        if (g.OpenPopupStack[i].PopupId == ImGuiID(popup_id)) {
            ImGui::ClosePopupToLevel(i, true);
            return;
        }
    }
}

void toggle_on_click(::window::Context& ctx, std::uint64_t popup_id, const Response& anchor) {
    ::window::Memory& memory = ctx.memory();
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
    ImGui::SetNextWindowPos({anchor.min.x, anchor.max.y + 2.0f});
    ImGui::SetNextWindowSizeConstraints({min_width, 0.0f}, {FLT_MAX, FLT_MAX});
    return ImGui::BeginPopupEx(ImGuiID(popup_id), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
}

void end(::window::Context& ctx, std::uint64_t popup_id) {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    ctx.memory().insert(seen_id(popup_id), Seen{ctx.frame_nr(),
                                                 {{window->Pos.x, window->Pos.y},
                                                  {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y}}});
    ImGui::EndPopup();
}

bool last_rect(::window::Context& ctx, std::uint64_t popup_id, ::window::Rect& out) {
    const Seen* seen = ctx.memory().get<Seen>(seen_id(popup_id));
    if (seen == nullptr) return false;
    out = seen->rect;
    return true;
}

}  // namespace app::widgets::popup
