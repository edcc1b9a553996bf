#pragma once
// The frame's handling of worker messages: at the top of every frame,
// before anything is drawn, the UI thread takes every waiting message and
// applies each one completely, in arrival order. Textures are made here, on
// the UI thread, from the pixels the workers sent.
#include "app/commands/dispatcher_platform.hpp"
#include "app/workers/messages.hpp"
#include "window/textures.hpp"

namespace app {

struct State;

// Drains the channel; returns how many messages were handled. A dialog's
// answer (Picked) is carried out with the platform (dispatcher::picked).
std::size_t handle_messages(State& state, window::Textures& textures, Platform& platform);
// One message of the workers (a dialog's answer needs the platform, and is
// left to handle_messages).
void handle(State& state, window::Textures& textures, Message message);

}  // namespace app
