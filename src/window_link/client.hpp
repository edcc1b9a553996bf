#pragma once
// The client end of the window link: one command to the open window, one
// answer back. Used by the agent's window tools and by a second `kavrik`
// that hands its photos to the window already open.
//
//   auto reply = window_link::ask(window_link::Command::open({"/photos/a.jpg"}));
//   if (!reply) ...            // no window, another user's socket, a timeout...
//   else if (!*reply) ...      // the window's own error text
//   else use(**reply);         // the window's JSON value
#include <filesystem>
#include <string>

#include "util/result.hpp"
#include "window_link/link.hpp"
#include "window_link/wire.hpp"

namespace window_link {

// The error when nothing is at the socket path or nobody listens there.
inline constexpr std::string_view NO_WINDOW =
    "no Kavrik window is open: ask the user to open the app. The tools that work on files (render, contact_sheet\u2026) "
    "do not need it";

// Sends `command` to the window at socket_path() and waits for its answer:
// the window's reply, or the client's own error text. Before anything is
// sent the process at the other end must run as this user. Each read of the
// answer waits at most `timings.answer` (`timings.open_answer` for Open),
// and at most MAX_ANSWER bytes are read. Blocks the calling thread.
util::Result<Reply, std::string> ask(const Command& command, const Timings& timings = {});

// The same at a given socket path.
util::Result<Reply, std::string> ask_at(const std::filesystem::path& path, const Command& command,
                                        const Timings& timings = {});

}  // namespace window_link
