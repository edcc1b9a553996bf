#include "app/widgets/alert.hpp"

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "i18n/i18n.hpp"

namespace app::widgets::alert {

namespace {

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

}  // namespace

Answer problem(::window::Fonts& fonts, const dialog::Problem& problem) {
    const char* id = "alert";
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSizeConstraints({260.0f, 0.0f}, {460.0f, 600.0f});
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        return Answer::None;
    }
    ImGui::PushTextWrapPos(440.0f);
    ImGui::PushFont(fonts.get(theme::BOLD, 13.0f));
    ImGui::TextUnformatted(problem.title.c_str());
    ImGui::PopFont();
    if (problem.detail) ImGui::TextUnformatted(problem.detail->c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    Answer answer = Answer::None;
    if (ImGui::Button(i18n::text("app.alert.ok").data()) || key_pressed(ImGuiKey_Enter) ||
        key_pressed(ImGuiKey_Escape)) {
        answer = Answer::Accept;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return answer;
}

Answer close_question(::window::Fonts& fonts) {
    const char* id = "closing";
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        return Answer::None;
    }
    ImGui::PushFont(fonts.get(theme::BOLD, 13.0f));
    ImGui::TextUnformatted(i18n::text("app.alert.close_title").data());
    ImGui::PopFont();
    ImGui::TextUnformatted(i18n::text("app.alert.close_body").data());
    ImGui::Spacing();
    const bool close = ImGui::Button(i18n::text("app.alert.close").data());
    ImGui::SameLine();
    const bool cancel = ImGui::Button(i18n::text("app.alert.cancel").data()) || key_pressed(ImGuiKey_Escape);
    Answer answer = Answer::None;
    if (close || cancel) {
        answer = close ? Answer::Accept : Answer::Cancel;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    return answer;
}

}  // namespace app::widgets::alert
