/*
 * Draws the General pane as two sections of rows, each row tied to one field of the preferences it
 * is given. The mark on a tick or swatch row is worked out from the value held before drawing; the
 * control may then write the field, and a reset raised during the call is applied last, so a reset
 * wins over a change made in the same frame. The folded summaries are built from the same fields
 * before the section's rows run.
 */
#include "app/windows/settings/general.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/styles_ui/texts.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/swatches.hpp"
#include "app/widgets/value_menu.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::settings_::general {

namespace {

using preferences::UpdateChannel;

// The ends of the slider's scale, the default of 5 and a few steps between, all inside the 0 to
// 100 clamp below.
constexpr std::array<int, 6> LIGHTNESS_ENTRIES = {0, 5, 25, 50, 75, 100};

std::string text_of(std::string_view key) { return std::string(i18n::text(key)); }

std::string whole(float value) { return fmt::format("{}", styles::rounded(value)); }

// A reset row around a check row; its reset sets `value` to `reset_to`.
void check_row(window::Context& ctx, std::string_view label_key, std::string_view tip_key, std::string_view box_key,
               bool& value, bool reset_to) {
    const std::string label = text_of(label_key);
    bool reset = false;
    // The mark compares with `reset_to` before the tick box runs, so a tick made now shows its
    // mark on the next frame.
    widgets::reset_row(ctx, label, value == reset_to ? widgets::Changed::No : widgets::Changed::Yes, reset,
                       i18n::text(tip_key), [&] { controls::check(ctx, value, i18n::text(box_key)); });
    if (reset) value = reset_to;
}

}  // namespace

// The number goes through the same `whole` as the value menu, so the summary and the row show the
// same figure.
std::string appearance_summary(const preferences::Preferences& preferences) {
    return i18n::fill(i18n::text("settings.general.summary"),
                      {{"background", whole(preferences.viewer_lightness)},
                       {"accent", std::string(theme::label(preferences.accent))}});
}

std::string updates_summary(UpdateChannel channel) {
    switch (channel) {
        case UpdateChannel::Stable: return text_of("settings.general.updates_stable");
        case UpdateChannel::Beta: return text_of("settings.general.updates_beta");
        case UpdateChannel::Alpha: return text_of("settings.general.updates_alpha");
    }
    // A value outside the three named channels reads as Stable.
    return text_of("settings.general.updates_stable");
}

// A tick box has two states, so Alpha is never a result here.
UpdateChannel channel_of(bool beta) { return beta ? UpdateChannel::Beta : UpdateChannel::Stable; }

void pane(window::Context& ctx, preferences::Preferences& preferences, bool has_updater) {
    section::section_inner(ctx, "settings_look", i18n::text("settings.general.section"), appearance_summary(preferences),
                           std::nullopt, false, [&] {
        ImGui::Dummy({0.0f, 6.0f});
        // The grey behind the photo, with a menu of round values.
        widgets::slider::MixState state{false, 2, false};
        const widgets::slider::SliderScale scale{0, 0.5, {0.0f, 100.0f}, widgets::slider::PLAIN, false};
        // The row works on a copy, so the preference changes only once the value has been checked
        // below.
        float lightness = preferences.viewer_lightness;
        std::optional<int> picked;
        widgets::slider::slider_row(ctx, text_of("settings.general.background"),
                                    i18n::text("settings.general.background_help"), lightness, DEFAULT_LIGHTNESS,
                                    scale,
                                    [&] {
                                        widgets::value_menu(ctx, whole(lightness), [&] {
                                            for (int v : LIGHTNESS_ENTRIES) {
                                                if (widgets::keycap::menu_button(ctx, fmt::format("{}", v),
                                                                                 std::nullopt, true)
                                                        .clicked)
                                                    picked = v;
                                            }
                                        });
                                    },
                                    state, std::nullopt);
        // Applied after the row returns, so a menu choice replaces whatever the slider left in the
        // copy: picking 25 stores 25.
        if (picked) lightness = float(*picked);
        // std::clamp would pass a NaN straight through, so a value that is not finite leaves the
        // old lightness in place; 130 is stored as 100.
        if (std::isfinite(lightness)) preferences.viewer_lightness = std::clamp(lightness, 0.0f, 100.0f);

        const std::string accent_label = text_of("settings.general.accent");
        bool reset = false;
        widgets::reset_row(ctx, accent_label,
                           preferences.accent == theme::Accent::White ? widgets::Changed::No : widgets::Changed::Yes,
                           reset, i18n::text("settings.general.accent_help"),
                           [&] { controls::swatches(ctx, preferences.accent); });
        if (reset) preferences.accent = theme::Accent::White;

        check_row(ctx, "settings.general.keys", "settings.general.keys_help", "settings.general.keys_show",
                  preferences.show_keys, true);
        check_row(ctx, "settings.general.shot", "settings.general.shot_help", "settings.general.shot_show",
                  preferences.show_shot, true);
        ImGui::Dummy({0.0f, 6.0f});
    });
    // Drawn outside the Appearance section's body, so it does not depend on that section being
    // unfolded.
    if (has_updater) updates(ctx, preferences);
}

void updates(window::Context& ctx, preferences::Preferences& preferences) {
    section::section_inner(ctx, "settings_updates", i18n::text("settings.general.updates"),
                           updates_summary(preferences.update_channel), std::nullopt, false, [&] {
        ImGui::Dummy({0.0f, 6.0f});
        const std::string label = text_of("settings.general.versions");
        bool reset = false;
        const bool stable = preferences.update_channel == UpdateChannel::Stable;
        widgets::reset_row(ctx, label, stable ? widgets::Changed::No : widgets::Changed::Yes, reset,
                           i18n::text("settings.general.beta_help"), [&] {
            // The box is ticked for Alpha as well as Beta. Alpha stays untouched until the check
            // reports a change; unticking then gives Stable, and ticking again gives Beta, so this
            // row cannot bring Alpha back.
            bool beta = !stable;
            if (controls::check(ctx, beta, i18n::text("settings.general.beta"))) preferences.update_channel = channel_of(beta);
        });
        if (reset) preferences.update_channel = UpdateChannel::Stable;
        ImGui::Dummy({0.0f, 6.0f});
    });
}

}  // namespace app::settings_::general
