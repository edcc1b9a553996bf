#pragma once
// SIGTERM and SIGINT as a request to quit: a desktop session that logs out
// and Ctrl+C in a terminal end the window as its Quit does, so the session
// is written and the run mark removed. The handler only writes a byte to a
// pipe; a thread of its own ("signals") reads it and calls `on_signal`,
// where any call a thread may make is allowed.
//
//   platform::quit_signals::watch([] { platform::main_queue::post(window::request_close); });
#include <functional>

namespace platform::quit_signals {

// Installs the handlers and starts the thread; later calls only replace
// `on_signal`. False (and the signals keep their default) when the pipe or
// the thread cannot be made.
bool watch(std::function<void()> on_signal);

}  // namespace platform::quit_signals
