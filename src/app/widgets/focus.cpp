#include "app/widgets/focus.hpp"

#include <utility>

namespace app::widgets::focus {

namespace {

::window::Id order_id() { return ::window::id_of("focus-order"); }
::window::Id pending_id() { return ::window::id_of("focus-pending"); }
::window::Id reset_id() { return ::window::id_of("focus-reset"); }

}  // namespace

void request(::window::Memory& memory, std::string_view key, bool quiet, double now) {
    memory.insert(pending_id(), Pending{key, now, quiet});
}

std::optional<Pending> pending_request(::window::Memory& memory, double now) {
    const Pending* waiting = memory.get<Pending>(pending_id());
    if (waiting == nullptr) return std::nullopt;
    if (now - waiting->time > REQUEST_LIFE) {
        cancel(memory);
        return std::nullopt;
    }
    return *waiting;
}

void cancel(::window::Memory& memory) { memory.remove(pending_id()); }

Order take_order(::window::Memory& memory) { return memory.take<Order>(order_id()).value_or(Order{}); }

std::optional<std::string_view> take_reset(::window::Memory& memory) {
    return memory.take<std::string_view>(reset_id());
}

void note_claimed(::window::Memory& memory, std::string_view key, bool focused) {
    Order order = memory.take<Order>(order_id()).value_or(Order{});
    order.keys.push_back(key);
    if (focused) order.focused = key;
    memory.insert(order_id(), std::move(order));
}

void note_reset(::window::Memory& memory, std::string_view key) { memory.insert(reset_id(), key); }

}  // namespace app::widgets::focus
