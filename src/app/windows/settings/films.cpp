/*
 * Edits which films are hidden, kept as a list of the hidden ones, so an empty list shows them
 * all. groups() cuts the menu order into titled runs; pane() draws a folding header and check
 * boxes from them, and foot() counts and clears. Changes go straight into preferences through
 * set_hidden and set_group, which add a film at most once and leave Stock::None out. count_text
 * relies on that, as it subtracts the list's length.
 */
#include "app/windows/settings/films.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/text.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::settings_::films {

namespace {

constexpr float HEADER_BUTTON_SIZE = 12.0f;
constexpr float FOOT_TEXT = 12.0f;

// A film with no tag, or one other than these two, counts as negative; an empty optional simply
// compares unequal.
std::string_view group_key(std::optional<std::string_view> tag) {
    if (tag == "stock_tag.slide") return "settings.films.group_slide";
    if (tag == "stock_tag.bw") return "settings.films.group_bw";
    return "settings.films.group_negative";
}

// A frameless button of 12-point text; true when clicked.
bool text_button(window::Context& ctx, std::string_view label) {
    const widgets::text::Style small = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, HEADER_BUTTON_SIZE);
    const window::Vec2 size = widgets::text::measure(small, label);
    // The click area is 8 points wider than the text, which is painted 4 in: a 30-point label gets
    // 38.
    const window::Rect rect = widgets::allocate({size.x + 8.0f, widgets::interact_height()});
    const widgets::Response r = widgets::interact(ctx, widgets::id_of(label), rect, widgets::Sense::Click);
    const window::Color32 colour = r.hovered ? theme::PALETTE.hovered_text : theme::PALETTE.text;
    widgets::text::paint(*ImGui::GetWindowDrawList(), small, {rect.min.x + 4.0f, rect.center().y - size.y / 2.0f},
                         colour, label);
    return r.clicked;
}

}  // namespace

// Built once, at first use. Groups hold title keys, not texts, so they follow a change of
// language.
const std::vector<Group>& groups() {
    static const std::vector<Group> made = [] {
        std::vector<Group> out;
        std::optional<std::string_view> last;
        for (Stock s : film::stock::MENU_ORDER) {
            if (s == Stock::None) continue;
            const std::optional<std::string_view> tag = film::stock::tag(s);
            // A group starts where the tag changes, so tags A, A, B, A would give three groups.
            // The empty test is needed because `last` starts empty too: a first film without a tag
            // would match it and out.back() would have no group.
            if (out.empty() || tag != last) out.push_back({group_key(tag), {}});
            out.back().films.push_back(s);
            last = tag;
        }
        return out;
    }();
    return made;
}

// Erasing first keeps a film from being listed twice. Hiding A in {A, B} gives {B, A}; the counts
// do not depend on the order.
void set_hidden(std::vector<Stock>& hidden, Stock film, bool hide) {
    std::erase(hidden, film);
    if (hide && film != Stock::None) hidden.push_back(film);
}

void set_group(std::vector<Stock>& hidden, const Group& group, bool hide) {
    for (Stock s : group.films) std::erase(hidden, s);
    if (hide)
        for (Stock s : group.films) hidden.push_back(s);
}

std::size_t shown_in(const Group& group, std::span<const Stock> hidden) {
    return std::size_t(std::count_if(group.films.begin(), group.films.end(), [&](Stock s) {
        return std::find(hidden.begin(), hidden.end(), s) == hidden.end();
    }));
}

std::string count_text(std::span<const Stock> hidden) {
    // Stock::None is among the stocks but is no film to show, hence one less.
    constexpr long long ALL = static_cast<long long>(film::stock::COUNT) - 1;
    // Signed, since a difference of unsigned sizes would wrap below zero. With ALL at 30, 4 hidden
    // films give 26, and a list longer than ALL gives 0.
    const long long some = std::max(ALL - static_cast<long long>(hidden.size()), 0LL);
    return i18n::fill(i18n::text("settings.films.count"), {{"some", some}, {"all", ALL}});
}

std::string box_iso(Stock film) {
    return i18n::fill(i18n::text("settings.films.box_iso"), {{"iso", fmt::format("{}", film::stock::box_speed(film))}});
}

void pane(window::Context& ctx, preferences::Preferences& preferences) {
    std::vector<Stock>& hidden = preferences.hidden_films;
    for (const Group& group : groups()) {
        ImGui::Dummy({0.0f, 8.0f});
        // Made from the first film's slug and not the title, so the id stays the same in another
        // language. groups() leaves no group empty, so front() exists.
        const window::Id id = window::id_of(window::id_of("settings_films"), film::stock::slug(group.films.front()));
        section::Collapsing& state = section::collapsing(ctx.memory(), id);
        const std::string summary = i18n::fill(i18n::text("settings.films.group_count"),
                                               {{"some", static_cast<long long>(shown_in(group, hidden))},
                                                {"all", static_cast<long long>(group.films.size())}});
        // Empty means no click, true the none button, false the all button.
        std::optional<bool> hide;
        ImGui::PushID(film::stock::slug(group.films.front()).data());
        section::section_header(ctx, id, state, i18n::text(group.title_key),
                                state.open ? std::nullopt : std::optional<std::string_view>(summary),
                                [&] {
                                    if (text_button(ctx, i18n::text("settings.films.none"))) hide = true;
                                    ImGui::SameLine(0.0f, 2.0f);
                                    if (text_button(ctx, i18n::text("settings.films.all"))) hide = false;
                                },
                                section::WIDENING);
        // Applied before the rows, so the check boxes show it in this frame; the summary was made
        // earlier and follows in the next.
        if (hide) set_group(hidden, group, *hide);
        if (state.openness > 0.0f) {
            ImGui::Indent(section::CHEVRON_BUTTON);
            ImGui::Dummy({0.0f, 4.0f});
            for (Stock s : group.films) {
                // A tick means shown, the reverse of the list, so unticking leaves false here and
                // hides the film through !ticked.
                bool ticked = std::find(hidden.begin(), hidden.end(), s) == hidden.end();
                const std::string note = box_iso(s);
                ImGui::PushID(int(film::stock::index(s)));
                if (controls::check(ctx, ticked, film::stock::name(s), note)) set_hidden(hidden, s, !ticked);
                ImGui::PopID();
            }
            ImGui::Unindent(section::CHEVRON_BUTTON);
        }
        ImGui::PopID();
    }
}

void foot(window::Context& ctx, preferences::Preferences& preferences) {
    const widgets::text::Style small = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, FOOT_TEXT);
    const std::string count = count_text(preferences.hidden_films);
    const window::Vec2 size = widgets::text::measure(small, count);
    const float h = ImGui::GetFrameHeight();
    const window::Rect label = widgets::allocate({size.x, h});
    widgets::text::paint(*ImGui::GetWindowDrawList(), small, {label.min.x, label.center().y - size.y / 2.0f},
                         theme::PALETTE.text, count);
    const std::string show_all(i18n::text("settings.films.show_all"));
    // The button's width, text plus padding on both sides, is needed before it is drawn to work
    // out the gap in front.
    const float button = ImGui::CalcTextSize(show_all.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // The button at the row's right end.
    ImGui::SameLine(0.0f, std::max(widgets::available_width() - size.x - button, 8.0f));
    ImGui::BeginDisabled(preferences.hidden_films.empty());
    if (ImGui::Button(show_all.c_str())) preferences.hidden_films.clear();
    ImGui::EndDisabled();
}

}  // namespace app::settings_::films
