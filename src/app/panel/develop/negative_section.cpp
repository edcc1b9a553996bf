// The Negative section: the film format, the lens filter of black-and-white
// film, the in-camera exposure and the push, each row reaching only the
// photos it means something for.
#include <imgui.h>

#include "app/panel/develop/format_picker.hpp"
#include "app/panel/develop/sections.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/develop/summaries.hpp"
#include "app/panel/develop/value_menus.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "window/context.hpp"

namespace app::panel {

namespace {

using film::params::BwFilter;
using film::params::FilmFormat;
namespace table = settings::table;
namespace applies = settings::applies;


// Draws the rows in order inside section_inner. The format row and the push row reach the photos
// through edit and a settings::applies predicate, so a mixed selection keeps the values of photos
// a row does not concern.
void negative_body(::window::Context& ctx, Edit& edit) {
    ImGui::Dummy({0.0f, ROWS_SPACE});
    {
        const std::optional<std::string> key = key_cap("T");
        const Texts t = texts_of("panel.negative.format", "help.format");
        // The nullopt says the row has no reset, so r.reset is not read below.
        const format::Result r = format::format_picker(ctx, edit.common(applies::always, &FilmParams::format), t.label,
                                                       t.tip, std::nullopt, key);
        format::format_separator(ctx);
        // The picker only reports, so this line is what turns a click or a hovered frame into
        // something the edit knows about.
        edit.pick(applies::always, &FilmParams::format, r.picked);
        // Registers the block under the key "format", so a focus request for that setting can land
        // on it.
        widgets::focus::claim(ctx, "format", r.response.id, r.response.rect);
    }
    const std::size_t all = edit.params.size();
    const std::size_t mono = edit.count(applies::monochrome);
    // With no black-and-white photo selected the group is disabled and carries this text as the
    // reason; the row stays in place.
    widgets::enabled_group(ctx, mono > 0, i18n::text("panel.negative.filter_bw"), [&] {
        applies_to(ctx, mono, all);
        choice<BwFilter>(ctx, edit, texts_of("panel.negative.filter", "help.filter"), table::FILTER,
                         &FilmParams::filter,
                         {BwFilter::None, BwFilter::Yellow, BwFilter::Orange, BwFilter::Red, BwFilter::Green,
                          BwFilter::Blue});
    });
    // Exposure and push share one count and one group, as both need a photo on film.
    const std::size_t films = edit.count(applies::film);
    widgets::enabled_group(ctx, films > 0, i18n::text("panel.film.needs_film"), [&] {
        applies_to(ctx, films, all);
        ev_control(ctx, edit, EvRow{&table::SHOT_EV, &FilmParams::shot_ev,
                                    texts_of("panel.negative.shot_ev", "help.shot_ev"), -2.0f, 3.0f});
        const Texts t = texts_of("panel.negative.push", "help.push");
        // reset_row takes this flag by reference; the row has no reset (Changed::Absent), so it is
        // not read afterwards.
        bool reset = false;
        widgets::reset_row(ctx, t.label, widgets::Changed::Absent, reset, t.tip, [&] {
            // The escape takes exactly four hex digits, so the first label is the minus sign
            // U+2212 followed by 1. The values are std::int8_t to match the options' type.
            const std::vector<std::pair<std::int8_t, std::string>> options = {
                {std::int8_t(-1), "\u22121"}, {std::int8_t(0), "0"}, {std::int8_t(1), "+1"},
                {std::int8_t(2), "+2"},       {std::int8_t(3), "+3"}};
            bound_segments(ctx, edit, "push", applies::film, &FilmParams::push, options);
        });
    });
    ImGui::Dummy({0.0f, ROWS_SPACE});
}

}  // namespace

void negative_section(::window::Context& ctx, Edit& edit, const Look& look, std::optional<std::string_view> focus_key) {
    const std::string summary =
        folded_text(edit.common_text([](const FilmParams& p) { return styles::summary(style::Group::Negative, p); }));
    const std::string title(i18n::text("panel.section.negative"));
    // A true result means a reset was asked for. It is queued as one write for the whole group
    // after section_inner returns, not applied here.
    if (section::section_inner(ctx, "negative", title, summary, open_request("negative", look, focus_key),
                               edit.group_changed(style::Group::Negative), [&] { negative_body(ctx, edit); }))
        edit.writes.push_back(edit.reset_group(style::Group::Negative));
}

}  // namespace app::panel
