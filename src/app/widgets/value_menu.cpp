/*
 * Shows a value as a compact button and opens a popup filled by the caller's function. Each frame
 * the button is laid out, hit-tested and reported for accessibility, then painted if it is in
 * view; the popup is handled after that in either case. A second helper can fill such a popup with
 * buttons of equal width and reports which one was clicked or hovered.
 */
#include "app/widgets/value_menu.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/popup.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::widgets {

// The 26 points cover the 15.5 on the right that hold the icon and at least 10.5 on the left. A
// text of 40.2 gives 67; one of 20 gives the minimum of 54.
float value_menu_width(float text_width) { return std::max(std::ceil(text_width + 26.0f), 54.0f); }

MenuColours menu_colours(MenuLook look) {
    switch (look) {
        case MenuLook::Idle: return {{46, 46, 46, 255}, {215, 215, 215, 255}};
        case MenuLook::Hovered: return {{56, 56, 56, 255}, {245, 245, 245, 255}};
        case MenuLook::Pressed: return {{64, 64, 64, 255}, {255, 255, 255, 255}};
    }
    // Reached only by a value outside the enum, which gets the idle colours.
    return {{46, 46, 46, 255}, {215, 215, 215, 255}};
}

void value_menu(::window::Context& ctx, std::string_view face, const std::function<void()>& body) {
    const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, VALUE_MENU_TEXT);
    const ::window::Vec2 size = text::measure(font, face);
    const float h = interact_height();
    const std::uint64_t id = id_of("value-menu");
    const ::window::Rect rect = allocate({value_menu_width(size.x), h});
    const Response r = interact(ctx, id, rect, Sense::ClickAndFocus);
    access::node(ctx, r, ::window::Role::ComboBox, face);
    // The toolkit's ids have 32 bits, so the upper half is dropped. Deriving it from the button's
    // id ties the menu to this button.
    const std::uint64_t menu_id = ::window::id_of(id, "menu") & 0xFFFFFFFFu;
    popup::toggle_on_click(ctx, menu_id, r);

    const ::window::Rect clip = clip_rect();
    // Only painting depends on this; the popup below still runs, so an open menu does not depend
    // on its button being in view.
    const bool visible = !(rect.max.x < clip.min.x || rect.min.x > clip.max.x || rect.max.y < clip.min.y ||
                           rect.min.y > clip.max.y);
    if (visible) {
        // Keyboard focus shares the pressed look and is tested before hovering, so a focused
        // button does not change under the pointer.
        const MenuLook look = (r.held || r.focused || r.clicked) ? MenuLook::Pressed
                              : r.hovered                        ? MenuLook::Hovered
                                                                 : MenuLook::Idle;
        const MenuColours c = menu_colours(look);
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        painter.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, theme::packed(c.fill), 6.0f);
        const float cy = rect.center().y;
        // A 7 by 3.5 icon centred 8 points from the right edge. With that edge at 100 it spans
        // 88.5 to 95.5, and the text ends at 84.5, 4 points before it.
        const ::window::Rect icon{{rect.max.x - 8.0f - 3.5f, cy - 1.75f}, {rect.max.x - 8.0f + 3.5f, cy + 1.75f}};
        theme::combo_icon(painter, icon, c.text);
        text::paint(painter, font, {rect.max.x - 15.5f - size.x, cy - size.y / 2.0f}, c.text, face);
    }
    // The body runs only while the menu is open, and end() is called only after a begin() that
    // returned true.
    if (popup::begin(ctx, menu_id, rect, 0.0f)) {
        body();
        popup::end(ctx, menu_id);
    }
}

EntryPick value_menu_entries(::window::Context& ctx, const std::vector<std::string>& texts) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = 0.0f;
    // The widest text sets the width of all the buttons, so it must be known before the first is
    // drawn.
    for (const std::string& t : texts) width = std::max(width, ImGui::CalcTextSize(t.c_str()).x);
    width = std::ceil(width + style.FramePadding.x * 2.0f);
    EntryPick out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The index keeps entries with the same text apart.
        ImGui::PushID(int(i));
        const bool clicked = ImGui::Button(texts[i].c_str(), {width, 0.0f});
        // This and the accessibility call refer to the item drawn last, so both must come before
        // another item is drawn.
        const bool hovered = ImGui::IsItemHovered();
        access::last_item(ctx, ::window::Role::Button, texts[i]);
        ImGui::PopID();
        if (clicked) {
            out.chosen = i;
            ImGui::CloseCurrentPopup();
        } else if (!out.hovered && hovered) {
            out.hovered = i;
        }
    }
    // An entry met before the clicked one may have been noted as hovered; clearing it means the
    // caller gets a choice or a hover, never both.
    if (out.chosen) out.hovered.reset();
    return out;
}

}  // namespace app::widgets
