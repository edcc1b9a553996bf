#pragma once
// The two modal questions of the frame, drawn over the window: the problem
// at the front of the alert queue, and the question asked when the window is
// closed while an export runs. They draw what they are given and say what
// the user answered; the frame changes the state.
#include <cstdint>

#include "app/widgets/dialog.hpp"
#include "window/fonts.hpp"

namespace app::widgets::alert {

enum class Answer : std::uint8_t {
    None,    // still open
    Accept,  // OK, or Close for the close question
    Cancel,  // the close question's Cancel (or Escape)
};

// The problem, until OK, Enter or Escape acknowledges it (Accept).
Answer problem(::window::Fonts& fonts, const dialog::Problem& problem);

// "Close anyway?" while an export runs: Accept closes, Cancel (or Escape)
// keeps the window.
Answer close_question(::window::Fonts& fonts);

}  // namespace app::widgets::alert
