#pragma once
// Showing files and web pages with the desktop's file manager and default
// handlers. Nothing here waits for the program it starts, and nothing goes
// through a shell.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace finder {

// A prepared "open" command: the address to hand to the desktop's default
// handler (a file:// address for a folder or file, an https:// address).
struct Command {
    std::string uri;
};

// The command that opens `path` (a file or folder) with its default handler.
Command open_path(const std::filesystem::path& path);

// Told when nothing answered, with the error as logged: the desktop has no
// file manager or handler for it. The caller says so in its window, since
// on this desktop nothing else would. Called on the thread that found out
// (reveal's own for reveal), at most once.
using Unanswered = std::function<void(const std::string& error)>;

// Starts `command` without waiting; when it cannot start, logs
// "cannot show {path} in the Finder: {error}".
void run(const Command& command, const std::filesystem::path& path, const Unanswered& unanswered = {});

// Shows `path` selected in the desktop's file manager, without waiting
// (show_items.hpp); when no file manager can be asked, its folder is opened
// instead (the folder itself when it is one), logged as run() logs.
void reveal(const std::filesystem::path& path, Unanswered unanswered = {});

// Opens a web address in the default browser; when that cannot start, logs
// "cannot open {address}: {error}".
void open_url(std::string_view address, const Unanswered& unanswered = {});

}  // namespace finder
