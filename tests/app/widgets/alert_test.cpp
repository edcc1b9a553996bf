// Alerts and sheets drawn in a window without a display, answered by
// clicks and keys as a user would.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/widgets/alert.hpp"
#include "app/widgets/dialog_icon.hpp"
#include "app/widgets/modal.hpp"
#include "app/widgets/sheet.hpp"
#include "window/headless.hpp"

namespace app::dialog {
namespace {

using window::Key;

// Makes a single event with no release after it; an alert that takes the key is expected to answer
// in the frame of the press.
window::Event press(Key key, window::Modifiers mods = {}) { return window::KeyEvent{key, true, false, mods}; }

// The pointer moves first, so that it is already at the place when the button goes down. The tests
// send these events one a frame, as a real click spreads over several.
std::vector<window::Event> click_at(window::Vec2 p) {
    return {window::PointerMoved{p}, window::PointerButtonEvent{p, window::PointerButton::Primary, true, {}},
            window::PointerButtonEvent{p, window::PointerButton::Primary, false, {}}};
}

// One alert drawn every frame until it answers, as the frame draws its
// dialogs.
struct Shown {
    window::Headless h;
    Buttons buttons;
    std::optional<std::string> detail;
    std::function<void()> body;
    std::optional<std::size_t> answer;
    bool drawn = true;

    // A frame; true when the alert answered in it.
    bool frame(std::vector<window::Event> events = {}) {
        // Cleared first, so that the return value speaks of this frame alone and not of an answer
        // given earlier.
        answer.reset();
        h.frame(
            [&](window::Context& c) {
                if (drawn) answer = alert(c, "error", "Couldn’t export storm.jpg.", detail, body, buttons);
                // Runs whether or not the alert was drawn, because this is where a modal that its
                // caller has dropped gets closed. It must come after the frame's dialogs.
                end_frame(c);
                // The card is an ImGui window named by the alert's id and "##dialog". The lookup
                // gives null until it has been drawn once, and last_card then keeps its old value.
                if (ImGuiWindow* w = ImGui::FindWindowByName("error##dialog"))
                    last_card = {{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
                // Read inside the frame and after end_frame, so the fields show the state that the
                // frame leaves behind.
                open = ImGui::IsPopupOpen("error##dialog");
                topmost = ImGui::GetTopMostPopupModal();
            },
            std::move(events));
        return answer.has_value();
    }
    window::Rect last_card;      // the card's rectangle after the last frame
    bool open = false;           // its modal is open after the last frame
    ImGuiWindow* topmost = nullptr;  // the topmost modal after it
    window::Rect card() const { return last_card; }
    // Frames until the card has its size.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
};

TEST(Alert, OneOkIsDismissedByEnterEscapeCtrlPeriodOrItsButton) {
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    const std::vector<std::vector<window::Event>> ways = {{press(Key::Enter)}, {press(Key::Escape)},
                                                          {press(Key::Period, ctrl)}};
    for (const auto& way : ways) {
        // A fresh window for each way, so that one key's answer can't carry over to the next.
        Shown s;
        s.buttons = {{ButtonRole::Default, "OK"}};
        s.settle();
        EXPECT_TRUE(s.frame(way));
        EXPECT_EQ(s.answer, 0u);
    }
    Shown s;
    s.buttons = {{ButtonRole::Default, "OK"}};
    s.settle();
    const window::Rect card = s.card();
    ASSERT_GT(card.width(), 248.0f);
    bool answered = false;
    // The button is found from the card's bottom edge: up by the card's margin and then 14 points
    // into the button. Its three events go in separate frames, any of which may bring the answer.
    for (const auto& e : click_at({card.center().x, card.max.y - MODAL_MARGIN - 14.0f})) answered |= s.frame({e});
    // Gives the click up to two more frames to take effect, and stops at the first answer.
    for (int i = 0; i < 2 && !answered; ++i) answered = s.frame();
    EXPECT_TRUE(answered) << "a click on OK";
}

TEST(Alert, TheCloseQuestionHasNoDefaultAndTheBackdropNeverAnswers) {
    Shown s;
    // No button has the Default role, so Enter has nothing to press. The answer is an index into
    // this list, which makes Cancel 1.
    s.buttons = {{ButtonRole::Plain, "Close"}, {ButtonRole::Cancel, "Cancel"}};
    s.detail = "The remaining photos won’t be exported.";
    s.settle();
    EXPECT_FALSE(s.frame({press(Key::Enter)})) << "Enter does nothing";
    // (5, 5) lies in the window's corner, outside the card. The empty frame after it would catch
    // an answer that comes a frame late.
    for (const auto& e : click_at({5.0f, 5.0f})) EXPECT_FALSE(s.frame({e})) << "a click on the darkened window";
    EXPECT_FALSE(s.frame());
    EXPECT_TRUE(s.frame({press(Key::Escape)}));
    EXPECT_EQ(s.answer, 1u) << "Escape is Cancel";
}

TEST(Alert, KeysWaitWhileAPopupIsOpenOverIt) {
    Shown s;
    s.buttons = {{ButtonRole::Default, "OK"}};
    bool list_open = true;
    // The body opens a popup of its own over the alert. While it is open, Enter, Escape and Ctrl
    // with the period must not reach the buttons below, or a key meant for the list would dismiss
    // the alert.
    s.body = [&] {
        if (list_open && !ImGui::IsPopupOpen("list")) ImGui::OpenPopup("list");
        if (ImGui::BeginPopup("list")) {
            ImGui::TextUnformatted("Portra 400");
            // A popup can be closed from inside its own Begin and End, so the flag is read here
            // and the list goes away in the next frame drawn.
            if (!list_open) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    };
    s.settle();
    window::Modifiers ctrl;
    ctrl.ctrl = true;
    EXPECT_FALSE(s.frame({press(Key::Enter), press(Key::Escape), press(Key::Period, ctrl)}));
    list_open = false;
    s.frame();
    s.frame();
    EXPECT_TRUE(s.frame({press(Key::Enter)})) << "once the list is closed";
}

TEST(Alert, ALongDetailScrollsAfter140PointsAndTheButtonsStay) {
    Shown without;
    without.buttons = {{ButtonRole::Default, "OK"}};
    without.settle();
    Shown with;
    with.buttons = without.buttons;
    std::string detail;
    // Forty lines are far taller than the space a detail gets, so its height has to be cut.
    for (int i = 0; i < 40; ++i) detail += "Couldn’t import “Style " + std::to_string(i) + "”: bad file.\n";
    with.detail = detail;
    with.settle();
    // Both cards have the same message and button, so the difference is the detail alone: a gap of
    // 6 points and the capped height.
    EXPECT_FLOAT_EQ(with.card().height() - without.card().height(), 6.0f + ALERT_DETAIL_HEIGHT);
    EXPECT_LT(with.card().max.y, 900.0f) << "the card stays on the screen";
}

TEST(Alert, AnAlertItsCallerStopsDrawingClosesAndFreesTheWindow) {
    Shown s;
    s.buttons = {{ButtonRole::Default, "OK"}};
    s.settle();
    EXPECT_TRUE(s.open);
    // From here the caller draws nothing more, as if it had dropped the alert without an answer. A
    // modal left open would go on blocking the window, so one frame must be enough to close it.
    s.drawn = false;
    s.frame();
    EXPECT_FALSE(s.open);
    EXPECT_EQ(s.topmost, nullptr) << "no modal left to take the window's input";
}

// Two callers show their alerts in the same frames (an error at start and
// the question after a crash): the one on screen first keeps it until it is
// answered, the other waits and then shows.
TEST(Alert, ASecondAlertWaitsForTheOneOnScreen) {
    window::Headless h;
    const Buttons ok{{ButtonRole::Default, "OK"}};
    const Buttons report{{ButtonRole::Default, "Report…"}, {ButtonRole::Cancel, "Not Now"}};
    bool error_shown = true;
    bool question_shown = true;
    std::optional<std::size_t> error;
    std::optional<std::size_t> question;
    bool error_open = false;
    bool question_open = false;
    auto frame = [&](std::vector<window::Event> events) {
        error.reset();
        question.reset();
        h.frame(
            [&](window::Context& c) {
                // The question is drawn before the error and so takes the screen in the first
                // frame. The error is asked for in the same frames but has to report itself closed
                // until the question is gone.
                if (question_shown) question = alert(c, "report-crash", "Kavrik quit unexpectedly", {}, {}, report);
                if (error_shown) error = alert(c, "error", "Couldn’t open a.cr2.", {}, {}, ok);
                end_frame(c);
                error_open = ImGui::IsPopupOpen("error##dialog");
                question_open = ImGui::IsPopupOpen("report-crash##dialog");
            },
            std::move(events));
    };
    for (int i = 0; i < 4; ++i) {
        frame({});
        EXPECT_TRUE(question_open) << "frame " << i;
        EXPECT_FALSE(error_open) << "frame " << i;
    }
    // Escape picks the button with the Cancel role, index 1 in the question's list. The error must
    // not answer too, although its caller draws it in this frame.
    frame({press(Key::Escape)});
    EXPECT_EQ(question, 1u) << "the question on screen takes the keys";
    EXPECT_FALSE(error);
    question_shown = false;
    // The first alert has to close before the second can open, so the change is given a few
    // frames.
    for (int i = 0; i < 3; ++i) frame({});
    EXPECT_TRUE(error_open) << "then the waiting alert shows";
    frame({press(Key::Enter)});
    EXPECT_EQ(error, 0u);
}

TEST(Sheet, EnterConfirmsOnlyWhenTheFormAllowsIt) {
    window::Headless h;
    bool can = false;
    // Three outcomes: empty while the sheet is open, true when it is confirmed and false when it
    // is cancelled.
    std::optional<bool> answer;
    auto frame = [&](std::vector<window::Event> events) {
        answer.reset();
        h.frame(
            [&](window::Context& c) {
                answer = sheet(c, "save-style", "Save as Style", 400.0f, [&] {
                    ImGui::TextUnformatted("Name");
                    // The form returns its state anew each frame, with the confirm button's label
                    // and whether confirming is allowed, so changing can between frames takes
                    // effect in the next one.
                    return FormState{"Save", can};
                });
                end_frame(c);
            },
            std::move(events));
        return answer;
    };
    for (int i = 0; i < 3; ++i) frame({});
    EXPECT_EQ(frame({press(Key::Enter)}), std::nullopt);
    can = true;
    EXPECT_EQ(frame({press(Key::Enter)}), true);
    // The caller goes on drawing the sheet after the confirmation, so it is there again to take
    // Escape.
    for (int i = 0; i < 3; ++i) frame({});
    EXPECT_EQ(frame({press(Key::Escape)}), false);
}

TEST(AlertIcon, DecodedOnceThenTheSameTexture) {
    window::Headless h;
    void* first = nullptr;
    void* second = nullptr;
    h.frame([&](window::Context& c) { first = app_icon(c); });
    // Counted after the first frame has made the icon's texture. An equal count after the second
    // shows that no further texture was made, which the equal pointers alone wouldn't prove.
    const std::size_t alive = h.ctx().textures().alive();
    h.frame([&](window::Context& c) { second = app_icon(c); });
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(h.ctx().textures().alive(), alive);
    EXPECT_EQ(app_icon_png().size() > 0, true);
}

}  // namespace
}  // namespace app::dialog
