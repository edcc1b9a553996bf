/*
 * Works out what a photo's menu may offer, draws it with ImGui and applies the chosen item to the
 * session. Drawing only reports a choice; the session changes in carry_out(), which looks the
 * photo up and tests its place in the selection again instead of relying on the figures drawn.
 * Items for a selected photo go mostly through the dispatcher, while paste and remove on an
 * unselected photo edit the session directly and leave the selection to the other photos.
 */
#include "app/list/photo_menu.hpp"

#include <imgui.h>

#include "app/commands/command_table.hpp"
#include "app/commands/desktop_calls.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/document/edits.hpp"
#include "app/shell/state.hpp"
#include "i18n/i18n.hpp"

namespace app::photo_menu {

namespace {

namespace a = actions;

// The same count picks the plural form and fills the text's "n".
std::string counted(std::string_view key, std::uint64_t n) {
    const auto count = static_cast<long long>(n);
    return i18n::fill(i18n::plural_key(key, count), {{"n", count}});
}

std::optional<std::string> shortcut_of(const actions::Action& action) { return commands::of(action).shortcut.shown(); }

// Makes the photo the whole selection (revision, primary and anchor with it).
void select_alone(State& state, session::PhotoId id) {
    session::Session& s = state.session;
    ++s.revision;
    s.selected = {id};
    s.primary_id = id;
    s.anchor = id;
    state.after_selection();
}

}  // namespace

// With three photos selected, the menu on one of them counts 3, and on a fourth photo 1. An id
// that is not in the session gives a count of 1 and no variants.
Figures figures(const State& state, session::PhotoId id) {
    const session::Session& s = state.session;
    Figures f;
    f.has_clipboard = dispatcher::copied(state).has_value();
    if (s.is_selected(id)) {
        f.count = s.selection().size();
        f.can_vary = s.can_make_variants();
    } else {
        const session::Photo* photo = s.find(id);
        f.count = 1;
        f.can_vary = photo != nullptr && !photo->host;
    }
    return f;
}

// The variant entries carry their tip even while enabled; menu_items() shows it only when they are
// disabled. Paste without copied settings is disabled with no tip.
std::vector<Entry> entries(const Figures& f) {
    const std::string no_variants(i18n::text("browser.no_variants_handed_over"));
    std::vector<Entry> out;
    out.push_back({Item::CopySettings, std::string(i18n::text("menu.copy_settings")), shortcut_of(a::CopySettings{}),
                   std::nullopt, true, false});
    out.push_back({Item::PasteSettings, counted("browser.paste_settings", f.count), shortcut_of(a::PasteSettings{}),
                   std::nullopt, f.has_clipboard, false});
    out.push_back({Item::NewVariant, counted("browser.new_variant", f.count), shortcut_of(a::NewVariant{}),
                   no_variants, f.can_vary, true});
    out.push_back({Item::CloneVariant, counted("browser.clone_variant", f.count), shortcut_of(a::CloneVariant{}),
                   no_variants, f.can_vary, false});
    out.push_back({Item::Remove, counted("browser.remove", f.count), shortcut_of(a::RemoveSelected{}), std::nullopt,
                   true, true});
    out.push_back({Item::ShowInFolder, std::string(i18n::text("browser.show_in_finder")), std::nullopt, std::nullopt,
                   true, false});
    return out;
}

std::uint8_t menu_items(const Figures& figures) {
    std::uint8_t chosen = NONE;
    // An invisible item of no height that keeps the popup at least MIN_WIDTH wide, however short
    // the texts are.
    ImGui::Dummy({MIN_WIDTH, 0.0f});
    for (const Entry& e : entries(figures)) {
        if (e.separator_before) ImGui::Separator();
        const char* shortcut = e.shortcut ? e.shortcut->c_str() : nullptr;
        const bool clicked = ImGui::MenuItem(e.text.c_str(), shortcut, false, e.enabled);
        // ImGui reports a disabled item as not hovered unless this flag is given, so the tip would
        // never appear without it.
        if (!e.enabled && e.disabled_tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            // The text goes in as an argument, so a percent sign in a translation is not read as a
            // format.
            ImGui::SetTooltip("%s", e.disabled_tip->c_str());
        }
        // The first item clicked in table order wins.
        if (clicked && chosen == NONE) chosen = static_cast<std::uint8_t>(e.item);
    }
    return chosen;
}

// Without by_request this must directly follow the item it belongs to, since ImGui ties the
// context popup to the last item. With by_request the popup must already have been opened under
// the same id, as BeginPopup() does not open it.
std::optional<Item> attach(const char* popup_id, const Figures& figures, bool by_request, const window::Rect& below) {
    bool open = false;
    if (by_request) {
        ImGui::SetNextWindowPos({below.min.x, below.max.y}, ImGuiCond_Appearing);
        open = ImGui::BeginPopup(popup_id);
    } else {
        open = ImGui::BeginPopupContextItem(popup_id, ImGuiPopupFlags_MouseButtonRight);
    }
    // ImGui wants EndPopup() only after a begin that returned true, so a closed popup leaves here.
    if (!open) return std::nullopt;
    const std::uint8_t chosen = menu_items(figures);
    ImGui::EndPopup();
    if (chosen == NONE) return std::nullopt;
    return static_cast<Item>(chosen);
}

void carry_out(State& state, Platform& platform, session::PhotoId id, Item item) {
    session::Session& s = state.session;
    const session::Photo* photo = s.find(id);
    if (photo == nullptr) return;
    // Read before the switch because select_alone() below changes the selection.
    const bool in_selection = s.is_selected(id);
    switch (item) {
        case Item::CopySettings: dispatcher::copy_settings(state, id); return;
        case Item::PasteSettings: {
            const std::optional<CopiedSettings> clip = dispatcher::copied(state);
            if (!clip) return;
            if (in_selection) {
                dispatcher::paste_settings(state);
            } else if (session::Photo* target = s.photo_mut(id)) {
                // edits::paste() builds an edit from the copied settings and style, which is then
                // applied to this one photo.
                edits::paste(clip->params, clip->style)(*target);
            }
            return;
        }
        case Item::NewVariant:
        case Item::CloneVariant:
            // The variant actions take no photo id, so an unselected photo must become the
            // selection first. It remains selected afterwards, unlike with paste and remove.
            if (!in_selection) select_alone(state, id);
            if (item == Item::NewVariant) dispatcher::act(state, platform, a::NewVariant{});
            else dispatcher::act(state, platform, a::CloneVariant{});
            return;
        case Item::Remove:
            if (in_selection) {
                dispatcher::act(state, platform, a::RemoveSelected{});
            } else {
                // Removes just this photo, then lets the state catch up through after_selection(),
                // as select_alone() does.
                s.remove_one(id);
                state.after_selection();
            }
            return;
        case Item::ShowInFolder: desktop_calls::show_in_folder(state, platform, photo->path); return;
    }
}

}  // namespace app::photo_menu
