/*
 * Draws the problem report's form for one frame and collects what the user asked for in Asked,
 * sending and closing nothing itself. The fields write straight into ReportUi, whose in_flight(),
 * can_send(), server and outcome decide what is disabled and which notices appear. The keys are
 * read after the buttons and set the same flags, so the caller has one result to act on. The
 * height is measured from what was drawn, notices included.
 */
#include "app/windows/report/draw.hpp"

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/alert_buttons.hpp"
#include "app/widgets/check.hpp"
#include "app/windows/help/blocks.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app::report_ui {

namespace {

constexpr float WIDTH = 420.0f;
constexpr float MARGIN = 20.0f;

// The toolkit grows the string as the user types; a text over `max`
// characters is refused (the field keeps what it had).
struct Field {
    std::string* text;
    std::size_t max;
    std::string before;
};

// ImGui calls this when the text's length changes. Resizing may move the string's storage, so
// `Buf` must be pointed at the new data before ImGui goes on writing.
int grow(ImGuiInputTextCallbackData* data) {
    auto* field = static_cast<Field*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        field->text->resize(std::size_t(data->BufTextLen));
        data->Buf = field->text->data();
    }
    return 0;
}

// The buffer size passed is the capacity plus one, for the terminating zero that a string keeps
// beyond its capacity. `height` counts for the multi-line field only. The result reports an edit
// by the user, even one whose text was put back for being too long.
bool text_field(const char* id, std::string& text, std::size_t max, const char* hint, bool multiline, float height) {
    Field field{&text, max, text};
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    bool changed = false;
    if (multiline) {
        changed = ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, ImVec2(WIDTH, height), flags, grow, &field);
        // The multi-line call is given no hint, so it is painted over the empty field at the
        // frame's padding, and left out while the user is in the field.
        if (text.empty() && !ImGui::IsItemActive()) {
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 pad = ImGui::GetStyle().FramePadding;
            ImGui::GetWindowDrawList()->AddText(ImVec2(min.x + pad.x, min.y + pad.y),
                                                theme::packed(theme::PALETTE.weak_text), hint);
        }
    } else {
        ImGui::SetNextItemWidth(WIDTH);
        changed = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1, flags, grow, &field);
    }
    // The limit counts characters, not bytes, so accented letters use up no more of it than plain
    // ones.
    if (util::text::characters(text) > max) text = field.before;
    return changed;
}

}  // namespace

Asked contents(window::Context& ctx, ReportUi& ui, bool titled, bool keys) {
    Asked asked;
    window::Fonts& fonts = ctx.fonts();
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    // Untitled, the window's own title bar stands above the form.
    if (titled) help::title_band(fonts, std::optional<std::string_view>(i18n::text("report.title")));
    ImGui::PopStyleVar();

    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The margin is added by moving the cursor, and the group then gives the form's size as one
    // rectangle, from which the height is taken at the end.
    ImGui::SetCursorScreenPos(ImVec2(start.x + MARGIN, start.y + MARGIN));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::PushItemWidth(WIDTH);
    ImGui::Dummy(ImVec2(WIDTH, 0.0f));

    const bool in_flight = ui.in_flight();
    ImGui::BeginDisabled(in_flight);
    ImGui::TextUnformatted(std::string(i18n::text("report.what")).c_str());
    // The focus call applies to the next widget, so it must stand directly before the text field.
    // Clearing the flag makes it happen once; otherwise the field would take the keyboard back on
    // each frame.
    if (ui.focus_what) {
        ImGui::SetKeyboardFocusHere();
        ui.focus_what = false;
    }
    const std::string what_hint(i18n::text("report.what_hint"));
    text_field("##what", ui.what, WHAT_MAX, what_hint.c_str(), true, ImGui::GetTextLineHeight() * 7.0f + 8.0f);
    help::space(6.0f);
    ImGui::TextUnformatted(std::string(i18n::text("report.email")).c_str());
    const std::string email_hint(i18n::text("report.email_hint"));
    // Cleaning after each edit also covers pasted text, which may hold line breaks or other
    // control characters.
    if (text_field("##email", ui.email, EMAIL_MAX, email_hint.c_str(), false, 0.0f)) ui.email = cleaned_email(ui.email);
    help::space(6.0f);
    controls::check(ctx, ui.include_log, i18n::text("report.include_log"));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::text("report.include_log_tip")).c_str());
    ImGui::EndDisabled();

    if (!ui.server) {
        // Said in place of a Send that could only fail.
        help::space(4.0f);
        ImGui::PushFont(fonts.get(window::PROPORTIONAL, 12.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::PALETTE.weak_text));
        // The wrap position is relative to the window, hence the cursor's x plus the form's width.
        // Without it the text would run on into the right margin.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + WIDTH);
        ImGui::TextWrapped("%s", std::string(i18n::text("report.no_server")).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    if (ui.outcome) {
        help::space(4.0f);
        ImGui::PushFont(fonts.get(window::PROPORTIONAL, 12.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::PALETTE.error_text));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + WIDTH);
        ImGui::TextWrapped("%s", std::string(i18n::text(report::problem_key(*ui.outcome))).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    help::space(14.0f);

    const window::Vec2 min_size{80.0f, 28.0f};
    const float row_y = ImGui::GetCursorScreenPos().y;
    const float left = ImGui::GetCursorScreenPos().x;
    if (dialog::plain_button(i18n::text("report.show_log"), {0.0f, 28.0f})) asked.show_log = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(i18n::text("report.show_log_tip")).c_str());
    const std::string_view send = i18n::text("report.send");
    const std::string_view cancel = i18n::text("styles.cancel");
    // The larger of 80 points and the label with its padding on both sides, so that long
    // translations move the buttons apart.
    auto width_of = [&](std::string_view s) {
        return std::max(min_size.x, ImGui::CalcTextSize(s.data(), s.data() + s.size()).x + 2.0f * ImGui::GetStyle().FramePadding.x);
    };
    // The buttons are placed from the right edge inwards. If both are 80 wide, Send starts at 420
    // - 80 = 340 and Cancel at 340 - 8 - 80 = 252 from the left.
    float x = left + WIDTH - width_of(send);
    ImGui::SetCursorScreenPos(ImVec2(x, row_y));
    if (dialog::default_button(send, min_size, ui.can_send())) asked.send = true;
    x -= 8.0f + width_of(cancel);
    ImGui::SetCursorScreenPos(ImVec2(x, row_y));
    if (dialog::plain_button(cancel, min_size)) asked.cancel = true;
    if (in_flight) {
        // A small turning arc while the report is on its way.
        const float r = 7.0f;
        // The centre lies 15 points left of Cancel, at half the row's height of 28. The angle
        // grows by 6 radians a second, nearly one turn, and repaints are requested 30 times a
        // second to keep it moving without input.
        const ImVec2 c(x - 8.0f - r, row_y + 14.0f);
        const float a = float(ctx.time()) * 6.0f;
        ImGui::GetWindowDrawList()->PathArcTo(c, r, a, a + 4.5f, 16);
        ImGui::GetWindowDrawList()->PathStroke(theme::packed(theme::PALETTE.text), 0, 2.0f);
        ctx.request_repaint_after(1.0 / 30.0);
    }
    // Reserves the whole row, so the group's rectangle does not depend on where the last button
    // ended.
    ImGui::SetCursorScreenPos(ImVec2(left, row_y));
    ImGui::Dummy(ImVec2(WIDTH, 28.0f));
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + MARGIN;
    ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));

    if (keys) {
        window::Modifiers ctrl;
        ctrl.ctrl = true;
        window::InputFrame& input = ctx.input_mut();
        // The key is consumed before can_send() is asked, so Ctrl+Return is used up even when
        // nothing can be sent.
        if (input.consume_key(ctrl, window::Key::Enter) && ui.can_send()) asked.send = true;
        if (input.consume_key({}, window::Key::Escape) || input.consume_key(ctrl, window::Key::Period)) asked.cancel = true;
    }
    asked.height = bottom - top;
    return asked;
}

}  // namespace app::report_ui
