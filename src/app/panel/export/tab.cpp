/*
 * Draws the export panel once per frame and turns clicks and edits into changes of the app state.
 * export_tab first decides whether the disk cache is stale, gathers name parts and clashes for the
 * primary photo, then draws the preset list, result card, button and settings in that order. The
 * settings rows work on a copy of the selected preset's options, compared with the original at the
 * end. Starting an export is left to the caller through the returned flag, while cancelling acts
 * on the run directly. Folder choice spans frames: choose_folder notes the preset's name, the
 * answer is posted as a message, and folder_chosen uses up that name.
 */
#include "app/panel/export/tab.hpp"

#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/commands/command_table.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "app/panel/export/card.hpp"
#include "app/widgets/icon.hpp"
#include "app/panel/export/list.hpp"
#include "app/panel/export/settings.hpp"
#include "app/panel/export/texts.hpp"
#include "app/panel/export/tooltip.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/text.hpp"
// After the widgets: its window part names a namespace of its own.
#include "app/shell/state.hpp"
#include "app/workers/document_actions.hpp"
#include "app/workers/export_queue/from_window.hpp"
#include "app/workers/messages.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::export_tab {

namespace {

namespace fs = std::filesystem;
using ::window::Color32;
using ::window::Rect;

constexpr float BUTTON_HEIGHT = 34.0f;
constexpr float BUTTON_TEXT = 15.0f;
constexpr float BUTTON_ICON = 16.0f;
constexpr Color32 KEY_TEXT{165, 165, 165, 255};
constexpr Color32 KEY_LINE{72, 72, 72, 255};

// Two sets of options as the user edits them: the folder compared as a
// path, everything else exactly.
bool same_options(const ExportOptions& a, const ExportOptions& b) {
    // Copies, because the folders are cleared below before the remaining fields are compared with
    // ==.
    ExportOptions x = a;
    ExportOptions y = b;
    // Two unset folders count as equal. The has_value test comes first, so once x.folder is set,
    // y.folder is known to be set too and both can be dereferenced.
    const bool folders = x.folder.has_value() == y.folder.has_value() &&
                         (!x.folder || ::file::same_path(fs::path(*x.folder), fs::path(*y.folder)));
    x.folder.reset();
    y.folder.reset();
    return folders && x == y;
}

// The big button: its label centred (after the icon when there is one),
// 34 points high across the width; true when clicked.
widgets::Response big_button(::window::Context& ctx, std::string_view label, bool icon, bool enabled) {
    const theme::Palette& pal = theme::PALETTE;
    ImGui::BeginDisabled(!enabled);
    const Rect r = widgets::allocate({widgets::available_width(), BUTTON_HEIGHT});
    const widgets::Response out = widgets::interact(ctx, widgets::id_of("export-button"), r, widgets::Sense::ClickAndFocus);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // Held is tested before hovered because a pressed button is normally under the pointer as
    // well.
    const Color32 fill = out.held ? pal.active_weak_fill : out.hovered ? pal.hovered_weak_fill : pal.inactive_weak_fill;
    painter.AddRectFilled({r.min.x, r.min.y}, {r.max.x, r.max.y}, theme::packed(fill), 6.0f);
    const widgets::text::Style look = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, BUTTON_TEXT);
    const ::window::Vec2 size = widgets::text::measure(look, label);
    // Icon and gap add 22 points to the text. An 80 point label makes 102, so in a 300 point wide
    // button the icon starts at 99 and the text at 121, and the pair is centred as one.
    const float whole = size.x + (icon ? BUTTON_ICON + 6.0f : 0.0f);
    float x = r.center().x - whole / 2.0f;
    const Color32 ink = out.hovered ? pal.hovered_text : pal.inactive_text;
    if (icon) {
        icon::paint(ctx, painter, icon::DOWNLOAD_SIMPLE,
                    Rect::from_min_size({x, r.center().y - BUTTON_ICON / 2.0f}, {BUTTON_ICON, BUTTON_ICON}), ink);
        x += BUTTON_ICON + 6.0f;
    }
    widgets::text::paint(painter, look, {x, r.center().y - size.y / 2.0f}, ink, label);
    ImGui::EndDisabled();
    return out;
}

}  // namespace

Asked export_button(::window::Context& ctx, State& state, std::size_t photos, std::size_t ticked) {
    Asked asked;
    // A running export takes over the button and returns early with an empty answer, so this
    // button cannot ask for a second export meanwhile. Once the cancel flag is set the button is
    // disabled, which stops repeated cancels.
    if (auto& run = state.writing.export_run) {
        // Relaxed order is enough: the flag only picks the label and the enabled state, and no
        // other data is read on the strength of it.
        const bool cancelling = run->cancel->load(std::memory_order_relaxed);
        const widgets::Response r = big_button(ctx, cancel_label(run->done, run->total, cancelling), false, !cancelling);
        if (r.clicked) {
            cancel_export(state);
            ctx.request_repaint();
        }
        return asked;
    }
    const bool enabled = photos >= 1 && ticked >= 1;
    const widgets::Response r = big_button(ctx, export_label(photos, ticked), true, enabled);
    if (enabled) {
        const auto n = static_cast<long long>(ticked);
        if (r.hovered) tooltip(i18n::fill(i18n::plural_key("export_tab.export_tip", n), {{"n", n}}));
    } else {
        // A second, hover-only item over the same rectangle, with its own id and outside the
        // disabled block, lets the greyed button still explain itself. With neither photo nor
        // tick, the missing photo is the reason given.
        const widgets::Response off = widgets::interact(ctx, widgets::id_of("export-off"), r.rect, widgets::Sense::Hover);
        if (off.hovered) tooltip(i18n::text(photos == 0 ? "export_tab.export_no_photo" : "export_tab.export_none_ticked"));
    }
    if (widgets::keycap::VISIBLE) {
        if (auto key = commands::of(actions::Export{}).shortcut.shown()) {
            // big_button has closed its disabled block by now, so the key is dimmed by hand.
            // Colour and alpha are scaled together: with a DisabledAlpha of 0.6, KEY_TEXT goes
            // from 165 with alpha 255 to 99 with alpha 153.
            const float alpha = enabled ? 1.0f : ImGui::GetStyle().DisabledAlpha;
            const auto fade = [&](Color32 c) {
                return Color32{std::uint8_t(c[0] * alpha), std::uint8_t(c[1] * alpha), std::uint8_t(c[2] * alpha),
                               std::uint8_t(c[3] * alpha)};
            };
            widgets::keycap::paint_key_lined(ctx, *key, fade(KEY_TEXT), KEY_LINE, r.rect.max.x - 8.0f, r.rect.center().y);
        }
    }
    if (r.clicked && enabled) asked.export_ = true;
    return asked;
}

Asked export_tab(::window::Context& ctx, State& state, Platform& platform) {
    Asked asked;
    ExportUi& ui = state.panel.export_ui;
    const std::uint64_t frame = ctx.frame_nr();
    // A gap in frame numbers means the tab was hidden: last drawn in 41 and now 42 keeps the
    // cache, now 60 refreshes it. The test must come before `drawn` is overwritten on the next
    // line.
    if (ctx.input().gained_focus() || !ui.drawn || *ui.drawn + 1 != frame) ui.disk.refresh();
    ui.drawn = frame;

    const session::Session& session = state.session;
    const session::Photo* primary = session.primary();
    std::optional<export_::options::NameParts> parts;
    std::optional<fs::path> folder;
    // Without a primary photo, parts and folder stay empty, and the clash check below is skipped.
    if (primary) {
        parts = name_parts(state, state.session, state.persisted, state.styles.library.entries);
        folder = ui.disk.canonical_folder(primary->path);
    }
    // Taken before the list is drawn: the clash check, the card and the button count of this frame
    // share this one set.
    const std::vector<Preset> ticked = state.persisted.ticked_presets();
    std::map<std::string, std::string> clashes;
    if (parts) clashes = same_files(ticked, *parts, folder);

    ImGui::Dummy({0.0f, 8.0f});
    list::presets_section(ctx, state, clashes);

    // Read after the list, so a selection changed there already counts. It is a copy, which keeps
    // the old options for the comparison at the end.
    const Preset selected = state.persisted.selected_preset();
    ImGui::Dummy({0.0f, 10.0f});
    card::CardInput card;
    card.preset = &selected;
    card.ticked = ticked;
    card.parts = parts;
    card.photo_folder = folder;
    card.photos = session.selection().size();
    card.disk = &ui.disk;
    if (primary) {
        card.space_name = ui.disk.profile_name(primary->path);
        // A photo with no thumbnail entry yet leaves the card's field at its default.
        if (auto it = state.thumbs.entries().find(primary->path); it != state.thumbs.entries().end())
            card.thumbnail = it->second.small_texture;
    }
    if (auto it = clashes.find(selected.name); it != clashes.end()) card.same_file = it->second;
    card::result_card(ctx, card);
    ImGui::Dummy({0.0f, 8.0f});

    asked = export_button(ctx, state, card.photos, ticked.size());
    ImGui::Dummy({0.0f, 14.0f});

    ExportOptions copy = selected.options;
    SettingsPlace place;
    place.long_side = &ui.long_side;
    place.photo_folder = folder;
    place.disk = &ui.disk;
    place.choosing = ui.choosing.has_value();
    // The preset's name is captured by value, so the chooser stays tied to the preset these rows
    // were drawn for.
    place.choose = [&state, &platform, name = selected.name](const std::optional<fs::path>& start) {
        choose_folder(state, platform, name, start);
    };
    const std::string title = i18n::fill(i18n::text("export_tab.preset_settings"), {{"name", selected.name}});
    section::section_inner(ctx, "export-preset", title, short_summary(copy), std::nullopt, false, [&] {
        ImGui::Dummy({0.0f, 6.0f});
        settings(ctx, copy, place);
        widgets::subheading(ctx, i18n::text("export_tab.name"));
        name_section(ctx, copy, parts);
        ImGui::Dummy({0.0f, 6.0f});
    });
    // Unchanged options are not written back. After a change, a repaint is needed because the list
    // and the card above were already drawn with the old options.
    if (!same_options(copy, selected.options)) {
        state.persisted.selected_preset().options = copy;
        ctx.request_repaint();
    }
    return asked;
}

void choose_folder(State& state, Platform& platform, const std::string& preset, const std::optional<fs::path>& start) {
    // Set before the chooser opens, so the name is in place whenever the answer arrives.
    state.panel.export_ui.choosing = preset;
    platform.pick_folder(std::string(i18n::text("export_tab.location_choose_title")), start,
                         [outbox = state.mail.outbox](std::optional<fs::path> chosen) {
                             // A cancelled chooser sends no list at all, rather than an empty one.
                             // The callback holds just a copy of the outbox, and the state is
                             // changed later, when the message is handled.
                             std::optional<std::vector<fs::path>> paths;
                             if (chosen) paths = std::vector<fs::path>{std::move(*chosen)};
                             outbox.send(message::Picked{message::Picking::PresetFolder, std::move(paths)});
                         });
}

void folder_chosen(State& state, const std::optional<fs::path>& folder) {
    ExportUi& ui = state.panel.export_ui;
    // Taking the name out clears `choosing` on every answer, cancelled ones included. Otherwise
    // the folder button would go on waiting.
    const std::optional<std::string> name = std::exchange(ui.choosing, std::nullopt);
    if (!name || !folder || !state.persisted.export_presets) return;
    for (Preset& p : *state.persisted.export_presets) {
        // The preset is found by name again because the list may have changed while the chooser
        // was open. If no name matches, the answer is dropped.
        if (p.name != *name) continue;
        std::error_code ec;
        // The error_code overload reports failure without throwing. The folder is then stored as
        // it was chosen.
        const fs::path absolute = fs::absolute(*folder, ec);
        p.options.folder = (ec ? *folder : absolute).string();
        ui.disk.refresh();
        return;
    }
}

}  // namespace app::export_tab
