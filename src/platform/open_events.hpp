#pragma once
// Files handed to the window by the system, with the program that sent
// them. On Linux these are the photos and style files given to `kavrik` at
// launch: the launching process is the sender. They wait in a process-wide
// list until the window's next frame takes them; delivering wakes the
// window. Any thread may deliver, take or set the wake callback.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// What is known of a sending process.
struct Identity {
    std::optional<std::string> bundle_id;             // the application's identifier, when it has one
    std::optional<std::filesystem::path> executable;  // the process's executable
    bool operator==(const Identity&) const = default;
};

// Who sent files: the process itself and, when it was the system's "open"
// tool, the process that ran it.
struct Sender : Identity {
    std::optional<Identity> via;
    bool operator==(const Sender&) const = default;
};

// One file received.
struct Opened {
    std::filesystem::path path;
    Sender sender;
    bool operator==(const Opened&) const = default;
};

// Queues the paths, in order, each with a copy of the sender, then calls
// the wake callback (once, outside the list's lock). An empty list changes
// nothing and wakes nothing.
void deliver(const std::vector<std::filesystem::path>& paths, const Sender& sender);

// The files received since the last call, in arrival order; the list is
// emptied.
std::vector<Opened> take_opened();

// The callback that wakes the window; replaces (and drops) an earlier one.
// An empty function clears it.
void set_wake(std::function<void()> wake);

// The executable of a process (its /proc entry), invalid UTF-8 replaced;
// none when it cannot be read.
std::optional<std::filesystem::path> executable_of(pid_t pid);

// The sender of this run's launch paths: the parent process (no
// identifier; its executable when it can be read). None for the parent 1
// (nobody in particular launched us).
Sender launching_sender();

}  // namespace platform
