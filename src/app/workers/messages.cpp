/*
 * Counts the bytes a photo's images hold and carries worker messages to the UI thread through a
 * channel.
 */
#include "app/workers/messages.hpp"

namespace app {

std::uint64_t held_bytes(const image_buf::SharedImage& full, const image_buf::SharedImage& view) {
    std::uint64_t samples = 0;
    if (full) samples += std::uint64_t(full->data.size());
    if (view) samples += std::uint64_t(view->data.size());
    return samples * 4;
}

// The message is queued before the repaint is asked for, so the frame it wakes finds it.
bool Outbox::send(Message message) const {
    if (!sender.send(std::move(message))) return false;
    repaint.request();
    return true;
}

Mailbox Mailbox::open(window::Repainter repaint) {
    auto [tx, rx] = util::channel<Message>();
    return Mailbox{Outbox{std::move(tx), std::move(repaint)}, std::move(rx)};
}

}  // namespace app
