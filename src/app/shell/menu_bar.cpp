/*
 * Turns the frame's menu data into ImGui calls and keeps nothing between frames. The bar and its
 * top menus are opened first, then one recursive walk fills each open menu and its submenus. A
 * click is only written into the caller's Chosen, so no command runs while the menus are still
 * being built.
 */
#include "app/shell/menu_bar.hpp"

#include <imgui.h>

namespace app::menu_bar {

namespace {

void items(const std::vector<menu::Item>& list, Chosen& chosen) {
    for (const menu::Item& item : list) {
        switch (item.kind) {
            case menu::Item::Kind::Separator: ImGui::Separator(); break;
            case menu::Item::Kind::Submenu:
                if (ImGui::BeginMenu(item.title.c_str(), item.enabled)) {
                    items(item.items, chosen);
                    ImGui::EndMenu();
                }
                break;
            case menu::Item::Kind::Command:
            case menu::Item::Kind::Check:
            case menu::Item::Kind::Standard: {
                const char* shortcut = item.shortcut ? item.shortcut->c_str() : nullptr;
                // A mark needs both the Check kind and `checked`: a Command with `checked` set
                // still draws without one.
                const bool check = item.kind == menu::Item::Kind::Check;
                if (ImGui::MenuItem(item.title.c_str(), shortcut, check && item.checked, item.enabled)) {
                    if (item.kind == menu::Item::Kind::Standard) {
                        chosen.standard = item.standard;
                    } else if (item.action) {
                        chosen.action = *item.action;
                    }
                }
                break;
            }
        }
    }
}

}  // namespace

float draw(const std::vector<menu::Menu>& bar, Chosen& chosen) {
    float height = 0.0f;
    if (!ImGui::BeginMainMenuBar()) return height;
    // Must be read before EndMainMenuBar, while the bar is still ImGui's current window.
    height = ImGui::GetWindowSize().y;
    for (const menu::Menu& m : bar) {
        if (ImGui::BeginMenu(m.title.c_str())) {
            items(m.items, chosen);
            ImGui::EndMenu();
        }
    }
    ImGui::EndMainMenuBar();
    return height;
}

}  // namespace app::menu_bar
