#pragma once
// The window's calls on the desktop's other programs: the file manager, the
// default handlers of addresses and the file dialogs. On this desktop none
// of them is sure to be there, and the finder layer only logs a failure:
// here the window says so, a notice naming the folder or the address when
// nothing answered, an alert naming what is missing when the dialogs cannot
// be shown. UI thread only; answers from other threads come back as
// message::Unanswered.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/commands/dispatcher_platform.hpp"
#include "app/shell/state.hpp"

namespace app::desktop_calls {

// Seconds a notice of something unanswered stays: time to read a path.
inline constexpr double UNANSWERED_SECONDS = 8.0;

// Shows the file (or folder) in the file manager.
void show_in_folder(State& app, Platform& platform, const std::filesystem::path& path);

// Opens a web or mail address with its handler.
void open_address(State& app, Platform& platform, std::string_view address);

// Whether the file dialogs can be shown; when not, an alert says what is
// missing and the caller asks for nothing.
bool file_dialogs(State& app, Platform& platform);

// The notices' texts: the folder shown instead of the file (the folder
// itself for a folder), and the address (a mail address without its
// "mailto:" and query).
std::string unanswered_folder(const std::filesystem::path& path);
std::string unanswered_address(std::string_view address);

}  // namespace app::desktop_calls
