// The style menus as the window draws them: the More menu behind the
// header's three dots, and a row's menu.
#include <imgui.h>
#include <imgui_internal.h>

#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/icons.hpp"
#include "app/widgets/icon.hpp"
#include "app/styles_ui/list.hpp"
#include "app/styles_ui/lookups.hpp"
#include "app/styles_ui/style_actions.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/keycap.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::styles_ui {

namespace {

constexpr float MORE_WIDTH = 250.0f;
constexpr float ROW_MENU_WIDTH = 220.0f;
constexpr float MENU_PADDING = 6.0f;

// Draws the entries in order and appends the action of a clicked one. An item without an action
// can be clicked but adds nothing.
void items(window::Context& ctx, const std::vector<MenuItem>& list, std::vector<actions::Action>& actions,
           float min_width) {
    // An item without height that holds the popup open to at least this width, as the popup sizes
    // itself to its contents.
    ImGui::Dummy({min_width, 0.0f});
    for (const MenuItem& item : list) {
        if (item.separator) {
            ImGui::Separator();
            continue;
        }
        const std::optional<std::string_view> shortcut =
            item.shortcut ? std::optional<std::string_view>(*item.shortcut) : std::nullopt;
        if (widgets::keycap::menu_button(ctx, item.text, shortcut, item.enabled).clicked && item.action)
            actions.push_back(*item.action);
    }
}

}  // namespace

bool begin_menu(unsigned int popup) {
    // The menu's own spacing, not the rows' or the header's it opens from.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {theme::ITEM_GAP_X, theme::ITEM_GAP_Y});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {MENU_PADDING, MENU_PADDING});
    const bool open = ImGui::BeginPopupEx(ImGuiID(popup), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                              ImGuiWindowFlags_NoSavedSettings);
    // A closed popup gets its two style variables popped here, an open one in end_menu. Calling
    // end_menu after false would unbalance the toolkit's stacks.
    if (!open) ImGui::PopStyleVar(2);
    return open;
}

void end_menu() {
    ImGui::EndPopup();
    ImGui::PopStyleVar(2);
}

void more_menu(State& state, window::Context& ctx, std::vector<actions::Action>& actions) {
    StylesUi& styles = state.styles;
    // Computed once, so that opening and drawing use the same id whatever is on the id stack by
    // then.
    const ImGuiID popup = ImGui::GetID("styles-more-menu");
    const bool clicked = icons::icon_button(ctx, i18n::text("styles.more.alt"), i18n::text("styles.more.tip"),
                                            icon::DOTS_THREE, theme::PALETTE.text);
    // Read right after the button, while it is still the last item: the menu opens at its left
    // edge, 4 points below it.
    const ImVec2 below{ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4.0f};
    // A request waits out the window's first frame, whose new windows take
    // the focus and close what is open.
    const bool requested = styles.more_menu_request && ctx.frame_nr() > 0;
    // Cleared only when acted on, so a request made before the first frame stays set for the next
    // one.
    if (requested) styles.more_menu_request = false;
    if (clicked || requested) {
        // A click re-reads the styles before the items are built from them; a request opens the
        // menu with the library as it stands.
        if (clicked) refresh_styles(state);
        ImGui::OpenPopupEx(popup);
        // Applies to the next window begun, which is the popup in begin_menu, so no other window
        // may begin in between.
        ImGui::SetNextWindowPos(below);
    }
    if (!begin_menu(popup)) return;
    items(ctx, more_menu_items(state), actions, MORE_WIDTH);
    end_menu();
}

void row_menu(const State& state, window::Context& ctx, std::vector<actions::Action>& actions, std::size_t index,
              const std::filesystem::path& style) {
    // Looked up anew by path, so a style that has left the library gives no items and no stale
    // entry is used.
    if (const style::library::Entry* entry = styles::entry_at(state.styles.library, style))
        items(ctx, row_menu_items(state, index, *entry), actions, ROW_MENU_WIDTH);
}

}  // namespace app::styles_ui
