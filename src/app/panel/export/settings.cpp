/*
 * Draws the export settings in immediate mode: each frame the rows read the ExportOptions they are
 * given, draw their controls and write changes straight back. settings() draws the file rows,
 * greyed while the Instagram layout is on, then the Instagram part and the folder. name_section()
 * draws the file name template with a button per key. Two things outlive a frame besides the
 * options: the remembered long side, held by the caller through SettingsPlace, and the cursor
 * position waiting to be applied to the template field, held in the ImGui window's storage.
 */
#include "app/panel/export/settings.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/panel/export/instagram.hpp"
#include "app/panel/export/texts.hpp"
#include "app/panel/export/ui_state.hpp"
#include "app/panel/export/tooltip.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/value_menu.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "util/text.hpp"
#include "window/context.hpp"

namespace app::export_tab {

namespace {

namespace fs = std::filesystem;
using export_::ExportFormat;
using export_::options::ExportOptions;
using widgets::Changed;

constexpr ::window::Color32 WARNING{255, 143, 0, 255};
constexpr std::uint32_t DPI_DEFAULT = 300;
constexpr float QUALITY_DEFAULT = 95.0f;
constexpr float LONG_SIDE_DEFAULT = 2048.0f;
// Quick picks for the menu; they all lie within the long side slider's 256 to 8192 range.
constexpr std::uint32_t LONG_SIDES[] = {1080, 1600, 2048, 2160, 3000, 4096};
constexpr std::uint32_t RESOLUTIONS[] = {72, 150, 240, 300, 360};
// Used both to draw the folder button and to reserve its room beside the field, so the two stay in
// step.
constexpr float CHOOSE_WIDTH = 22.0f;

// Gives an owned string, so c_str() is terminated, which a string_view does not promise.
std::string t(std::string_view key) { return std::string(i18n::text(key)); }

// Rounds to nearest and raises negatives to 0 before the cast, since converting a negative float
// to unsigned is undefined: 2047.6 gives 2048, -3 gives 0.
std::uint32_t whole(float v) { return std::uint32_t(std::max(0.0f, std::round(v))); }

// One entry per value; the chosen one, if any (the menu then closes).
template <class T>
std::optional<T> menu_entries(::window::Context& ctx, const std::vector<std::pair<T, std::string>>& list) {
    // The texts keep the list's order, so the index picked in the menu also finds the value.
    std::vector<std::string> texts;
    for (const auto& [v, text] : list) texts.push_back(text);
    const widgets::EntryPick pick = widgets::value_menu_entries(ctx, texts);
    if (pick.chosen) return list[*pick.chosen].first;
    return std::nullopt;
}

void format_row(::window::Context& ctx, ExportOptions& options) {
    bool reset = false;
    widgets::reset_row(ctx, t("export_tab.format"), Changed::Absent, reset, t("export_tab.format_help"), [&] {
        const std::vector<std::pair<ExportFormat, std::string>> formats{{ExportFormat::Jpeg, "JPEG"},
                                                                       {ExportFormat::Tiff16, t("export_tab.tiff16")}};
        auto picked = widgets::segmented::mixed_segmented(ctx, std::optional(options.format), formats);
        if (picked.picked) options.format = *picked.picked;
    });
    // Runs every frame, not just after a pick, so the rows drawn next work with options already
    // settled for the current format.
    settle_format(options);
}

void quality_row(::window::Context& ctx, ExportOptions& options) {
    widgets::enabled_group(ctx, options.format == ExportFormat::Jpeg, i18n::text("export_tab.quality_tiff"), [&] {
        float q = float(options.quality);
        widgets::slider::MixState state{false, 2, false};
        const widgets::slider::SliderScale scale{0, 0.5, {60.0f, 100.0f}, widgets::slider::PLAIN, false};
        widgets::slider::slider_row(ctx, t("export_tab.quality"), t("export_tab.quality_help"), q, QUALITY_DEFAULT, scale,
                                    {}, state, std::nullopt);
        // The cap comes before the narrowing cast: 300 would otherwise wrap to 44 in eight bits
        // instead of stopping at 255.
        options.quality = std::uint8_t(std::min<std::uint32_t>(255, whole(q)));
    });
}

void color_space_row(::window::Context& ctx, ExportOptions& options) {
    // The shown space can differ from the stored one. The reset mark follows what is shown, and
    // the stored value changes only on a reset or a pick, never by drawing alone.
    const ColorSpace shown = shown_space(options);
    bool reset = false;
    std::optional<ColorSpace> picked;
    widgets::reset_row(ctx, t("export_tab.color_space"), shown != ColorSpace::Srgb ? Changed::Yes : Changed::No, reset,
                       t("export_tab.color_space_help"), [&] {
                           picked = dropdown::dropdown<ColorSpace>(ctx, "export-color-space", shown,
                                                                   offered_spaces(options.format), space_text, false,
                                                                   nullptr, std::nullopt)
                                        .picked;
                       });
    if (reset) options.color_space = ColorSpace::Srgb;
    else if (picked) options.color_space = *picked;
}

void size_rows(::window::Context& ctx, ExportOptions& options, std::uint32_t& long_side) {
    // Taken before the buttons are drawn, so picking Resize restores the last size. With 3000 in
    // use, the remembered side is also 3000; Full clears the option, and a later Resize finds 3000
    // again. Picking Resize while already reduced changes nothing.
    const std::uint32_t before = options.long_side.value_or(long_side);
    bool reset = false;
    std::optional<Size> picked;
    widgets::reset_row(ctx, t("export_tab.size"), Changed::Absent, reset, t("export_tab.size_help"), [&] {
        const std::vector<std::pair<Size, std::string>> sizes{{Size::Full, t("export_tab.original")},
                                                              {Size::Reduced, t("export_tab.resize")}};
        const Size current = options.long_side ? Size::Reduced : Size::Full;
        picked = widgets::segmented::mixed_segmented(ctx, std::optional(current), sizes).picked;
    });
    if (picked == Size::Reduced) options.long_side = before;
    else if (picked == Size::Full) options.long_side.reset();

    const bool reduced = options.long_side.has_value();
    widgets::enabled_group(ctx, reduced, i18n::text("export_tab.long_side_off"), [&] {
        float value = float(options.long_side.value_or(long_side));
        widgets::slider::MixState state{false, 2, false};
        const widgets::slider::SliderScale scale{0, 4.0, {256.0f, 8192.0f}, widgets::slider::PLAIN, true};
        // Made before the slider runs, so a drag shows in this text from the next frame on.
        const std::string face = std::to_string(std::uint32_t(std::max(0.0f, value)));
        std::vector<std::pair<std::uint32_t, std::string>> list;
        for (std::uint32_t v : LONG_SIDES) list.emplace_back(v, fmt::format("{} px", v));
        std::optional<std::uint32_t> chosen;
        const widgets::slider::OwnCell cell = [&] {
            const widgets::text::Style font =
                widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::VALUE_MENU_TEXT);
            const float width = widgets::value_menu_width(widgets::text::measure(font, face).x);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // Aligns the menu to the right edge of the value cell: with a width of 30 in a cell of
            // 50 it starts 20 further right.
            ImGui::SetCursorScreenPos({at.x + widgets::slider::VALUE_WIDTH - width, at.y});
            widgets::value_menu(ctx, face, [&] { chosen = menu_entries(ctx, list); });
        };
        widgets::slider::slider_row(ctx, t("export_tab.long_side"), t("export_tab.long_side_help"), value,
                                    LONG_SIDE_DEFAULT, scale, cell, state, std::nullopt);
        // Applied after the slider row, so a menu pick wins over the value the slider left.
        if (chosen) value = float(*chosen);
        // Without this check, drawing the row under Full would set long_side and so switch
        // resizing on. While reduced, the option and the remembered side are written together and
        // stay equal.
        if (reduced) {
            const std::uint32_t n = whole(value);
            options.long_side = n;
            long_side = n;
        }
    });
}

void resolution_row(::window::Context& ctx, ExportOptions& options) {
    bool reset = false;
    std::optional<std::uint32_t> chosen;
    auto face = [](std::uint32_t dpi) { return i18n::fill(i18n::text("export_tab.resolution_value"), {{"n", dpi}}); };
    widgets::reset_row(ctx, t("export_tab.resolution"), options.dpi != DPI_DEFAULT ? Changed::Yes : Changed::No, reset,
                       t("export_tab.resolution_help"), [&] {
                           ImGui::PushID("resolution");
                           std::vector<std::pair<std::uint32_t, std::string>> list;
                           for (std::uint32_t v : RESOLUTIONS) list.emplace_back(v, face(v));
                           widgets::value_menu(ctx, face(options.dpi), [&] { chosen = menu_entries(ctx, list); });
                           ImGui::PopID();
                       });
    // A reset wins over a menu pick made in the same frame.
    if (reset) options.dpi = DPI_DEFAULT;
    else if (chosen) options.dpi = *chosen;
}

void clean_exif_row(::window::Context& ctx, ExportOptions& options) {
    bool reset = false;
    widgets::reset_row(ctx, t("export_tab.clean_exif"), Changed::Absent, reset, t("export_tab.clean_exif_help"), [&] {
        const std::vector<std::pair<bool, std::string>> answers{{false, t("export_tab.no")}, {true, t("export_tab.yes")}};
        auto picked = widgets::segmented::mixed_segmented(ctx, std::optional(options.clean_exif), answers);
        if (picked.picked) options.clean_exif = *picked.picked;
    });
}

// The folder field and its "…" button.
void location_row(ExportOptions& options, const SettingsPlace& place) {
    // Rebuilt from the option each frame in its tilde form; the option itself keeps the expanded
    // path, which the tooltips show.
    std::string text = options.folder ? folders::tilde(fs::path(*options.folder)) : std::string();
    const std::optional<fs::path> folder = options.folder_path();
    // Without a disk to ask, a folder is never reported as missing.
    const bool missing = folder && place.disk && !place.disk->is_folder(*folder);

    const float width = widgets::available_width() - CHOOSE_WIDTH - ImGui::GetStyle().ItemSpacing.x - 8.0f;
    ImGui::SetNextItemWidth(std::max(1.0f, width));
    if (missing) ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(WARNING));
    const std::string hint = t("export_tab.location_original");
    const bool edited = ImGui::InputTextWithHint("##export-location", hint.c_str(), &text);
    if (missing) ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        if (missing) {
            tooltip(i18n::fill(i18n::text("export_tab.where_missing"), {{"folder", *options.folder}}));
        } else if (options.folder) {
            tooltip(*options.folder);
        } else {
            std::string tip = t("export_tab.location_original_tip");
            if (place.photo_folder) tip += "\n" + util::text::lossy_utf8(place.photo_folder->string());
            tooltip(tip);
        }
    }
    if (edited) {
        // Blank text means no folder of its own, so the option is cleared rather than set to
        // spaces, and the hint shows again.
        if (::style::text::trim(text).empty()) options.folder.reset();
        else options.folder = folders::untilde(text).string();
    }

    ImGui::SameLine();
    ImGui::BeginDisabled(!place.choose || place.choosing);
    const bool clicked = ImGui::Button("\u2026", {CHOOSE_WIDTH, 0.0f});
    ImGui::EndDisabled();
    // The hover flag is needed because the button may be disabled, and ImGui otherwise reports a
    // disabled item as not hovered.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(i18n::text("export_tab.location_choose"));
    if (clicked && place.choose) {
        std::optional<fs::path> start;
        // The chooser opens at the set folder only if the disk confirms it exists; otherwise it
        // gets the photo's folder, which may be empty.
        if (folder && place.disk && place.disk->is_folder(*folder)) start = folder;
        else start = place.photo_folder;
        place.choose(start);
    }
}

// The template's edits that the field itself makes: pasted control
// characters go at once, and a key picked with a button lands at the
// cursor the field had (kept in the field's own state between frames).
struct TemplateEdit {
    int pending_cursor = -1;  // a character position to put the cursor at, once active
};

// Turns a character position into a byte offset in UTF-8 by skipping continuation bytes
// (10xxxxxx). In "é{", position 1 gives byte 2, because "é" takes two bytes. A position at or past
// the end gives the length.
std::size_t byte_of_character(const char* buf, int length, std::size_t n) {
    std::size_t seen = 0;
    for (int at = 0; at < length; ++at) {
        if ((static_cast<unsigned char>(buf[at]) & 0xC0) == 0x80) continue;
        if (seen == n) return std::size_t(at);
        ++seen;
    }
    return std::size_t(length);
}

int template_callback(ImGuiInputTextCallbackData* data) {
    auto* edit = static_cast<TemplateEdit*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        std::string text(data->Buf, std::size_t(data->BufTextLen));
        // ImGui's cursor here is a byte offset, while strip_controls and byte_of_character count
        // characters, so it is converted on the way in and back again on the way out.
        const std::size_t cursor = util::text::characters(std::string_view(data->Buf, std::size_t(data->CursorPos)));
        std::string cleaned = text;
        const std::size_t at = strip_controls(cleaned, cursor);
        if (cleaned != text) {
            // The buffer is changed only through ImGui's own calls, which keep its length and
            // edited state right. The selection is then collapsed onto the cursor, as its old ends
            // may no longer fit the shorter text.
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, cleaned.data(), cleaned.data() + cleaned.size());
            data->CursorPos = data->SelectionStart = data->SelectionEnd =
                int(byte_of_character(data->Buf, data->BufTextLen, at));
        }
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && edit->pending_cursor >= 0) {
        // ImGui makes this call only while the field is active, so the position waits until focus
        // has arrived. Setting it back to -1 makes it apply once; otherwise the cursor would be
        // pinned there every frame.
        data->CursorPos = data->SelectionStart = data->SelectionEnd =
            int(byte_of_character(data->Buf, data->BufTextLen, std::size_t(edit->pending_cursor)));
        edit->pending_cursor = -1;
    }
    return 0;
}

}  // namespace

void file_rows(::window::Context& ctx, ExportOptions& options, std::uint32_t& long_side) {
    // The format comes first because the quality and color space rows depend on it and should see
    // this frame's choice.
    format_row(ctx, options);
    quality_row(ctx, options);
    color_space_row(ctx, options);
    size_rows(ctx, options, long_side);
    resolution_row(ctx, options);
    clean_exif_row(ctx, options);
}

void settings(::window::Context& ctx, ExportOptions& options, const SettingsPlace& place) {
    // Stands in when the caller remembers no long side. It starts at 2048 every frame, so a size
    // dropped by picking Full is then not restored.
    std::uint32_t spare = 2048;
    std::uint32_t& long_side = place.long_side ? *place.long_side : spare;
    widgets::enabled_group(ctx, !options.instagram, i18n::text("export_tab.instagram_decides"),
                           [&] { file_rows(ctx, options, long_side); });
    instagram::instagram_box(ctx, options.instagram);
    if (options.instagram) instagram::instagram_rows(ctx, options);
    bool reset = false;
    widgets::reset_row(ctx, t("export_tab.location"), options.folder ? Changed::Yes : Changed::No, reset,
                       t("export_tab.location_help"), [&] { location_row(options, place); });
    // Comes after the row is drawn, so a reset also overrides text typed in the same frame.
    if (reset) options.folder.reset();
}

void name_section(::window::Context& ctx, ExportOptions& options,
                  const std::optional<export_::options::NameParts>& parts) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The field's id is its label's: the key buttons find its cursor by it.
    constexpr const char* FIELD = "##export-template";
    const ImGuiID field = ImGui::GetID(FIELD);
    // The pending cursor lives in the area's own storage, beside the field.
    int* pending = window->StateStorage.GetIntRef(ImGui::GetID("export-template-cursor"), -1);
    TemplateEdit edit{*pending};
    // Focus is asked for just before the field, since it goes to the next widget, and again each
    // frame until the field is active.
    if (edit.pending_cursor >= 0 && GImGui->ActiveId != field) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(widgets::available_width());
    ImGui::InputText(FIELD, &options.template_,
                     ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways, template_callback, &edit);
    widgets::access::last_item(ctx, ::window::Role::TextField, t("export_tab.name")).value = options.template_;
    if (ImGui::IsItemHovered()) tooltip(i18n::text("export_tab.name_help"));
    *pending = edit.pending_cursor;

    ImGui::Dummy({0.0f, 2.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, 4.0f});
    const widgets::text::Style small = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, 12.0f);
    const float right = window->WorkRect.Max.x;
    std::optional<export_::options::Key> picked;
    for (std::size_t i = 0; i < export_::options::ALL_KEYS.size(); ++i) {
        const export_::options::Key key = export_::options::ALL_KEYS[i];
        const std::string label = export_::options::label(key);
        // Measured in the small font the button is drawn with, plus padding on both sides, to
        // match the width ImGui gives it.
        const float w = widgets::text::measure(small, label).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        if (i > 0) {
            ImGui::SameLine();
            // SameLine comes first to learn where the button would start. With the right edge at
            // 300, a start at 270 and a width of 40 would end at 310, so it moves to a new line.
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        if (small.font) ImGui::PushFont(small.font);
        ImGui::PushID(int(i));
        const bool clicked = ImGui::Button(label.c_str(), {0.0f, std::max(19.0f, ImGui::GetFrameHeight())});
        widgets::access::last_item(ctx, ::window::Role::Button, label);
        ImGui::PopID();
        if (small.font) ImGui::PopFont();
        // Comes after PopFont, so the tooltip does not use the small font; the button is still the
        // last item.
        if (ImGui::IsItemHovered()) tooltip(key_tip(key, parts, options));
        if (clicked) picked = key;
    }
    ImGui::PopStyleVar();

    if (picked) {
        // ImGui keeps the state of the last edited text field after it loses focus, so the cursor
        // survives the click on a key button. It is null if another field was edited since or none
        // was, and insert_at then gets no cursor.
        const ImGuiInputTextState* state = ImGui::GetInputTextState(field);
        std::optional<std::size_t> cursor;
        if (state) cursor = std::size_t(state->Stb.cursor);
        // The doubled braces are literal ones: the word size becomes {size}.
        const std::string inserted = fmt::format("{{{}}}", export_::options::word(*picked));
        *pending = int(insert_at(options.template_, cursor, inserted));
        // The new cursor position is applied in a later frame, so one is requested even if no
        // input follows.
        ctx.request_repaint();
    }
}

}  // namespace app::export_tab
