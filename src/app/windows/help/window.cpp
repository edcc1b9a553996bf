#include "app/windows/help/window.hpp"

#include <string>

#include <imgui.h>

#include "app/panel/panel_frame.hpp"
#include "app/windows/help/blocks.hpp"
#include "app/windows/help/fit.hpp"
#include "app/windows/help/tabs.hpp"
#include "i18n/i18n.hpp"

namespace app::help {

namespace {

constexpr float SCROLLBAR = 8.0f;
constexpr std::string_view LABELS[] = {"guide.tab_start", "guide.tab_glossary", "guide.tab_films",
                                       "guide.tab_shortcuts", "guide.tab_agents"};

// The body's content height of the tab as measured last frame, kept by the
// toolkit beside its scroll offset.
ImGuiID measured_id(HelpTab tab) { return ImGui::GetID(reinterpret_cast<const void*>(std::uintptr_t(tab) + 1000)); }

}  // namespace

Drawn contents(window::Context& ctx, const Shown& shown) {
    window::Fonts& fonts = ctx.fonts();
    Drawn drawn;
    HelpTab tab = shown.tab;
    const bool escape = !shown.busy && shown.focused && ctx.input_mut().consume_key({}, window::Key::Escape);
    const float window_top = ImGui::GetCursorScreenPos().y;

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    // The window's title bar (the window manager's, or the floating
    // window's) carries the title: no band of its own above the tabs.
    std::vector<std::pair<HelpTab, std::string>> tabs;
    for (std::size_t i = 0; i < std::size(LABELS); ++i) tabs.emplace_back(HelpTab(i), std::string(i18n::text(LABELS[i])));
    panel_frame::panel_tabs(ctx, tab, tabs, std::nullopt);

    ImGui::Indent(MARGIN);
    space(14.0f);
    const float top = ImGui::GetCursorScreenPos().y - window_top;
    const float avail = ImGui::GetContentRegionAvail().y;
    const float max_height = shown.embedded ? inner_scroll_height(shown.main_height) : std::max(avail - MARGIN, 1.0f);

    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float last = storage->GetFloat(measured_id(tab), max_height);
    const float height = std::min(last, max_height);
    ImGui::PushID(static_cast<int>(tab));
    // The scroll bar sits in the right margin, beside the cards.
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, SCROLLBAR);
    ImGui::BeginChild("body", ImVec2(CONTENT_WIDTH + SCROLLBAR + 2.0f, std::max(height, 1.0f)), false,
                      ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    switch (tab) {
        case HelpTab::Start: start::tab(fonts); break;
        case HelpTab::Glossary: glossary::tab(fonts); break;
        case HelpTab::Films: films::tab(fonts); break;
        case HelpTab::Shortcuts: shortcuts::tab(fonts); break;
        case HelpTab::Agents: drawn.action = agents::tab(fonts, shown.copied, shown.installed); break;
    }
    ImGui::PopStyleVar();
    const float content = ImGui::GetCursorPosY();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopID();
    storage->SetFloat(measured_id(tab), content);
    space(MARGIN);
    ImGui::Unindent(MARGIN);
    ImGui::PopStyleVar();

    // Posed, the window shrinks to its scroll area; else it grows with its
    // content up to the main window's height less 90 points.
    const float needed = shown.embedded ? needed_height(top, std::min(content, max_height), std::nullopt)
                                        : needed_height(top, content, shown.main_height);
    if (refits(shown.kept_height, needed)) {
        drawn.height = needed;
        ctx.request_repaint();
    }
    if (content != last) ctx.request_repaint();
    drawn.tab = (shown.close_asked || escape) ? std::nullopt : std::optional<HelpTab>(tab);
    return drawn;
}

}  // namespace app::help
