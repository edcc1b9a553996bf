#pragma once
// The window link: a unix stream socket through which another process of the
// same user (the MCP server, a second `kavrik photo.jpg`) drives the open
// window. One connection carries one command line and one answer line.
//
//   window:  listen(path, wake) -> Receiver<Incoming>        (once, at start)
//            "window-link" thread: accept, peer check, <= 8 at once
//            "window-link-conn" thread per connection: read, parse, hand over,
//            wake the UI, wait for the reply, write it
//            UI thread, each pass: while (auto in = rx.try_recv())
//                if (auto started = std::move(*in).start()) carry it out,
//                started->reply.send(result)   (now or in a later pass)
//   client:  window_link::ask(command)                       (client.hpp)
//
// The link is private to its user: the socket's folder must be the user's
// own and closed to everybody else, the socket is bound with mode 0600, and
// both ends check that the process at the other end runs as the same user.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/channel.hpp"
#include "util/result.hpp"
#include "window_link/wire.hpp"

namespace window_link {

// Connections served at once; the next one is refused with the busy answer.
inline constexpr int MAX_CONNECTIONS = 8;
// Longest command line the window reads, its line feed included.
inline constexpr std::size_t MAX_COMMAND = 1'048'576;
// Longest answer line the client reads, its line feed included.
inline constexpr std::size_t MAX_ANSWER = std::size_t(64) << 20;

// The waits of both ends; tests shorten them.
struct Timings {
    std::chrono::milliseconds command_read{5'000};   // window: each read of the command line
    std::chrono::milliseconds start{10'000};         // window: for the UI thread to start a command
    std::chrono::milliseconds answer{15'000};        // client: each read of the answer, but for Open
    std::chrono::milliseconds open_answer{600'000};  // client: each read of the answer to Open
};

// Where both ends find the socket: KAVRIK_SOCKET when set, as it is; else
// kavrik/kavrik.sock in $XDG_RUNTIME_DIR (an absolute path); else
// Window/kavrik.sock in the program's state folder; else in the system's
// temporary folder.
std::filesystem::path socket_path();

// Makes the socket's folder (missing folders with mode 0700) and checks that
// it belongs to this user and is closed to group and others. The error says
// what is wrong.
util::Result<void, std::string> private_folder(const std::filesystem::path& socket);

// The sending end of one command's reply channel.
using ReplySender = util::Sender<Reply>;

// One command handed from a connection to the UI thread.
struct Incoming {
    enum State : std::uint8_t {
        Waiting = 0,  // not yet looked at
        Started = 1,  // the UI thread carries it out
        GivenUp = 2,  // the connection answered that nothing was changed
    };

    Command command;
    ReplySender reply;                             // exactly one Reply, or dropped
    std::shared_ptr<std::atomic<std::uint8_t>> state;  // shared with the connection

    struct Begun {
        Command command;
        ReplySender reply;
    };
    // On the UI thread: moves the state from Waiting to Started and gives the
    // command with its reply sender; none (both dropped) when the connection
    // has given up on it, and the command must then be skipped.
    std::optional<Begun> start() &&;
};

// Binds the window's socket at `path` and starts the "window-link" thread
// for the rest of the process. `wake` runs on connection threads, one at a
// time, after each command is queued: it should make the UI thread run a
// pass. Refuses a path too long for a socket, a folder that is not private,
// a file at the path that is not a socket, and a socket that answers (a live
// window: it is never removed); a socket nobody listens on is replaced.
// The lock file `path`.lock, held while the socket is checked and bound,
// makes windows that start together take turns.
util::Result<util::Receiver<Incoming>, std::string> listen(const std::filesystem::path& path,
                                                           std::function<void()> wake, Timings timings = {});

}  // namespace window_link
