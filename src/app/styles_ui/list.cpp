// The styles section: header, body, search field, empty state, the note on
// unreadable files, and dragging rows to a new place.
#include "app/styles_ui/list.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/commands/dispatcher.hpp"
#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/icons.hpp"
#include "app/styles_ui/lookups.hpp"
#include "app/styles_ui/style_actions.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/section.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "window/context.hpp"

namespace app::styles_ui {

namespace {

namespace a = actions;
namespace lib = style::library;

constexpr float HEADER_SPACING = 2.0f;
constexpr std::string_view ELLIPSIS = "\u2026";

void space(float height) { ImGui::Dummy({0.0f, height}); }

// Wraps at the right edge of the window's content. The text is passed as a begin and end pair, so
// it needs no terminating zero and a percent sign in it is shown as it stands.
void weak_label(window::Context& ctx, std::string_view text, float size) {
    ImGui::PushFont(ctx.fonts().get(window::PROPORTIONAL, size));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme::packed(theme::PALETTE.weak_text)));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The toolkit grows the string as it is typed; the name's rules apply to
// every edit, so a "/" never shows even for a frame.
int name_edit(ImGuiInputTextCallbackData* data) {
    // UserData is the string name_field passes in, the same one whose buffer the toolkit edits.
    auto* text = static_cast<std::string*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        // Resizing may move the string's storage, so Buf must be pointed at the new place before
        // returning; the toolkit would otherwise write to freed memory.
        text->resize(std::size_t(data->BufTextLen));
        data->Buf = text->data();
        return 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        std::string edited(data->Buf, std::size_t(data->BufTextLen));
        std::string cleaned = edited;
        styles::clean_name(cleaned);
        // Replacing the whole text leaves the cursor at its end, so it is done only when the rules
        // changed something: "a/b" becomes "ab" with the cursor after the b, while an accepted
        // edit keeps the cursor where it was.
        if (cleaned != edited) {
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, cleaned.data(), cleaned.data() + cleaned.size());
        }
    }
    return 0;
}

// Edits state.styles.search in place. style_list calls this before it filters, so a typed
// character narrows the rows in the same frame.
void search_field(State& state, window::Context& ctx) {
    const window::Rect glass = widgets::allocate({icons::SIZE, ImGui::GetFrameHeight()});
    icon::paint(ctx, *ImGui::GetWindowDrawList(), icon::MAGNIFYING_GLASS,
                window::Rect::from_center_size(glass.center(), {icons::SIZE, icons::SIZE}), theme::PALETTE.weak_text);
    ImGui::SameLine();
    const std::string hint(i18n::text("styles.search"));
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    std::string& text = state.styles.search;
    // The same resize contract as in name_edit, without the name rules: a search text may hold any
    // character.
    auto grow = [](ImGuiInputTextCallbackData* data) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(std::size_t(data->BufTextLen));
        data->Buf = s->data();
        return 0;
    };
    // The size passed counts the terminating zero, which a std::string keeps beyond its capacity,
    // hence the one added.
    ImGui::InputTextWithHint("##styles-search", hint.c_str(), text.data(), text.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, grow, &text);
    (void)ctx;
}

// Draws the framed invitation shown for a library without styles. The buttons only append to
// `actions`; nothing is carried out while drawing. The frame's height is known only after the
// wrapped texts are laid out, which is why the contents are drawn before it.
void empty_state(State&, window::Context& ctx, std::vector<a::Action>& actions) {
    constexpr float MARGIN = 10.0f;
    const theme::Palette& p = theme::PALETTE;
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The frame goes under what it holds: painted last, on the lower layer.
    painter.ChannelsSplit(2);
    // Channel 1 takes the contents and channel 0 the fill; the merge puts channel 0 underneath.
    // The split and the merge must stay paired on this draw list.
    painter.ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos({top.x + MARGIN, top.y + MARGIN});
    ImGui::BeginGroup();
    {
        const widgets::RightEdge edge(top.x + width - MARGIN);
        const std::string_view title = i18n::text("styles.empty.title");
        ImGui::PushFont(ctx.fonts().get(theme::BOLD, window::Fonts::DEFAULT_SIZE));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme::packed(p.strong_text)));
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(title.data(), title.data() + title.size());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
        space(2.0f);
        weak_label(ctx, i18n::text("styles.empty.body"), 12.0f);
        space(6.0f);
        if (widgets::icon_button(ctx, icon::PLUS, i18n::text("styles.empty.save")))
            actions.push_back(a::NewStyle{});
        const std::string import(i18n::text("styles.empty.import"));
        const float import_width = ImGui::CalcTextSize(import.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
        // The two buttons share a line while it holds them.
        const float left_over = top.x + width - MARGIN - ImGui::GetItemRectMax().x - ImGui::GetStyle().ItemSpacing.x;
        if (left_over >= import_width) ImGui::SameLine();
        if (ImGui::Button(import.c_str())) actions.push_back(a::ImportStyles{});
        if (ImGui::IsItemHovered()) {
            const std::string_view tip = i18n::text("styles.empty.import_tip");
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
            ImGui::EndTooltip();
        }
    }
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + MARGIN;
    painter.ChannelsSetCurrent(0);
    painter.AddRectFilled(top, {top.x + width, bottom}, theme::packed(p.faint_fill), 6.0f);
    painter.ChannelsMerge();
    // The cursor goes back to the top and one item of the frame's full size is laid out, so that
    // what follows starts below the bottom margin and not right under the buttons.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({width, bottom - top.y});
}

void broken_note(State& state, window::Context& ctx) {
    const auto& problems = state.styles.library.problems;
    const std::string text = i18n::fill(i18n::plural_key("styles.broken", problems.size()), {{"n", problems.size()}});
    ImGui::PushFont(ctx.fonts().get(window::PROPORTIONAL, 11.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(theme::packed(WARNING)));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // This asks about the last item, the line of text above, so the tooltip's list is built only
    // while the pointer is on it.
    if (!ImGui::IsItemHovered()) return;
    std::string tip;
    for (const auto& [path, error] : problems) {
        if (!tip.empty()) tip += '\n';
        tip += session::file_name(path) + ": " + error.message();
    }
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.c_str());
    ImGui::EndTooltip();
}

// The rows, and the drop of a dragged one.
void rows(State& state, window::Context& ctx, const std::vector<styles::Row>& shown, bool can_drag,
          std::vector<a::Action>& actions) {
    StylesUi& styles = state.styles;
    // The toolkit's own vertical gap is removed between rows, because style_list counts each row
    // as ROW_HEIGHT plus ROW_GAP when it sizes the scrolling area.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    std::optional<fs::path> hovered;
    std::vector<window::Rect> drawn;
    for (const auto& [index, entry] : shown) {
        const fs::path path = entry->path;  // the row may change the library (a rename)
        const RowOutcome out = style_row(state, ctx, path, index, can_drag, actions);
        if (out.hovered) hovered = path;
        drawn.push_back(out.rect);
    }
    ImGui::PopStyleVar();
    // Written afresh each frame, so the hover ends once no row reports the pointer; a pinned hover
    // overrides whatever the rows say.
    styles.hovered = styles.pinned_hover ? styles.pinned_hover : hovered;

    const std::optional<window::Vec2> pointer = ctx.input().pointer;
    if (!can_drag || !styles.dragged || !pointer || drawn.empty()) return;
    std::vector<float> middles;
    for (const window::Rect& r : drawn) middles.push_back((r.min.y + r.max.y) / 2.0f);
    const std::size_t at = insertion_at(middles, pointer->y);
    // `at` is a gap between rows, counted from 0 above the first. For rows spanning 0 to 22, 24 to
    // 46 and 48 to 70, gap 1 draws the line at 24, and gap 3, past the last row, at 70.
    const float y = at < drawn.size() ? drawn[at].min.y : drawn.back().max.y;
    ImGui::GetWindowDrawList()->AddLine({drawn.front().min.x, y}, {drawn.front().max.x, y},
                                        theme::packed(theme::accent_color()), 2.0f);
    ctx.request_repaint();
    bool released = false;
    // Releasing any of the pointer's buttons ends the drag.
    for (std::size_t b = 0; b < window::POINTER_BUTTONS; ++b)
        released = released || ctx.input().button_released(window::PointerButton(b));
    if (!released) return;
    const fs::path dragged = *styles.dragged;
    // The drag is over even when the style has left the library meanwhile or the drop changes
    // nothing. The path is copied first, since the reset destroys it.
    styles.dragged.reset();
    const auto& entries = styles.library.entries;
    for (std::size_t d = 0; d < entries.size(); ++d) {
        if (!file::same_path(entries[d].path, dragged)) continue;
        // Both `d` and `at` count in library order, which holds because dragging is allowed only
        // while no search filters the rows. Without a target the row stays where it is.
        if (std::optional<std::size_t> target = drop_target(d, at)) actions.push_back(a::MoveStyle{StyleId{dragged}, *target});
        return;
    }
}

}  // namespace

bool name_field(const char* id, std::string& text, float width, int flags, const char* hint) {
    ImGui::SetNextItemWidth(width);
    const ImGuiInputTextFlags all =
        flags | ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit;
    // The callback sees only edits, so a text that was set from elsewhere is brought under the
    // same rules before it is shown.
    styles::clean_name(text);
    if (hint != nullptr) return ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, all, name_edit, &text);
    return ImGui::InputText(id, text.data(), text.capacity() + 1, all, name_edit, &text);
}

// Tries ever shorter starts, measuring each with its ellipsis, and returns the first that fits.
// For "abcde" these are four, three and then two characters; the last is returned even if it is
// still too wide.
std::string truncated(const widgets::text::Style& style, std::string_view text, float width) {
    if (widgets::text::measure(style, text).x <= width) return std::string(text);
    std::vector<std::size_t> starts;  // where each character begins
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. Leaving those out gives
    // the places where the text can be cut without splitting a character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() < 3) return std::string(text);
    std::string candidate;
    // starts[n] is the byte offset just after n characters. Stopping at 2 also keeps the unsigned
    // counter from passing below zero.
    for (std::size_t n = starts.size() - 1; n >= 2; --n) {
        // Only trailing white space goes: the start stays as written.
        candidate = std::string(text.substr(0, starts[n]));
        while (!candidate.empty() && (candidate.back() == ' ' || candidate.back() == '\t')) candidate.pop_back();
        candidate += ELLIPSIS;
        if (widgets::text::measure(style, candidate).x <= width) break;
    }
    return candidate;
}

void style_list(State& state, window::Context& ctx, std::vector<a::Action>& actions) {
    StylesUi& styles = state.styles;
    const std::size_t n = styles.library.entries.size();
    if (n == 0) {
        empty_state(state, ctx, actions);
        space(6.0f);
        // Below SEARCH_FROM styles no search field is drawn, so a leftover text would filter rows
        // with nothing on screen to clear it. The branch for fewer styles clears it for the same
        // reason.
        styles.search.clear();
    } else if (n >= SEARCH_FROM) {
        search_field(state, ctx);
        space(4.0f);
    } else {
        styles.search.clear();
    }
    const std::vector<styles::Row> shown = styles::shown(styles.library, styles.search);
    if (shown.empty()) {
        if (!styles.search.empty()) weak_label(ctx, i18n::text("styles.no_match"), window::Fonts::DEFAULT_SIZE);
        return;
    }
    // With a filter on, a gap between visible rows would not match a place in the library's order.
    // A lone row has nowhere to go.
    const bool can_drag = shown.size() != 1 && styles.search.empty();
    if (shown.size() < SCROLL_FROM) {
        rows(state, ctx, shown, can_drag, actions);
    } else {
        // Each row counts 24 points, so eight rows are drawn in full at 192, while nine would need
        // 216 and scroll within 187.
        const float full = float(shown.size()) * (ROW_HEIGHT + ROW_GAP);
        ImGui::BeginChild("styles-list", {0.0f, std::min(LIST_HEIGHT, full)}, false, ImGuiWindowFlags_NoBackground);
        rows(state, ctx, shown, can_drag, actions);
        ImGui::EndChild();
    }
    // Dropped once the rows have been drawn, so a request to show a style lasts for one drawing of
    // the list and does not hold the scroll position after that.
    styles.to_show.reset();
    if (!styles.library.problems.empty()) {
        space(2.0f);
        broken_note(state, ctx);
    }
}

// Settles whether the section is open, then draws the header and the body, and carries out the
// collected actions last.
void styles_section(State& state, window::Context& ctx, Platform& platform) {
    StylesUi& styles = state.styles;
    std::vector<a::Action> actions;
    window::Memory& memory = ctx.memory();
    const window::Id id = section::section_id(ImGui::GetCurrentWindow()->IDStack.back(), "styles-section");
    section::Collapsing& folding = section::collapsing(memory, id);
    // A row to bring into view, or a name being typed in a row, needs the
    // section open.
    if (styles.to_show || styles.rename) section::set_open(memory, folding, true);
    // The request is taken and cleared in one step, so it acts once and the user can fold or
    // unfold freely afterwards. Coming after the check above, it wins in a frame where both apply.
    if (std::optional<bool> fold = std::exchange(state.panel.fold_styles, std::nullopt))
        section::set_open(memory, folding, !*fold);

    std::string summary;
    // The header names the applied style only while folded; a bullet after the name marks settings
    // changed since.
    if (!folding.open) {
        if (std::optional<AppliedState> applied = applied_state(state))
            summary = applied->name + (applied->changed ? " \u2022" : "");
    }
    const std::string title(i18n::text("styles.title"));
    section::section_header(
        ctx, id, folding, title, summary.empty() ? std::nullopt : std::optional<std::string_view>(summary),
        [&] {
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {HEADER_SPACING, ImGui::GetStyle().ItemSpacing.y});
            more_menu(state, ctx, actions);
            ImGui::SameLine();
            if (icons::icon_button(ctx, i18n::text("styles.new"), i18n::text("styles.new_tip"), icon::PLUS,
                                   theme::PALETTE.text))
                actions.push_back(a::NewStyle{});
            ImGui::PopStyleVar();
        },
        section::WIDENING);
    section::collapsible_body(ctx, folding, [&] { style_list(state, ctx, actions); });

    // Run only after all drawing, because an action may change the library while the rows being
    // drawn still point at its entries.
    for (a::Action& action : actions) dispatcher::act(state, platform, std::move(action));
}

}  // namespace app::styles_ui
