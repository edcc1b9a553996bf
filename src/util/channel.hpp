#pragma once
// The one channel between threads: unbounded, first in first out, with any
// number of senders and one receiver.
//
//   auto [tx, rx] = util::channel<Message>();
//   std::thread([tx] { if (!tx.send(work())) return; /* receiver gone */ }).detach();
//   while (auto m = rx.recv()) handle(*m);     // ends once every sender is gone
//
// A Sender is copied to get another sender; the last copy dropped closes the
// sending side, and the receiver then drains what is queued and sees the
// end. Dropping the Receiver makes every later send fail (and throws away
// what was queued), so a worker learns that nobody listens any more.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver = true;
};

}  // namespace detail

// What try_recv() found.
enum class RecvStatus {
    Value,         // a value was taken
    Empty,         // nothing queued, senders remain
    Disconnected,  // nothing queued and every sender is gone
};

template <class T>
class Sender {
public:
    Sender(const Sender& other) : m_state(other.m_state) { attach(); }
    Sender(Sender&& other) noexcept : m_state(std::move(other.m_state)) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            detach();
            m_state = other.m_state;
            attach();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // Queues the value; false (the value dropped) when the receiver is gone.
    bool send(T value) const {
        if (!m_state) return false;
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->receiver) return false;
            m_state->queue.push_back(std::move(value));
        }
        m_state->ready.notify_one();
        return true;
    }

    // Whether the receiver still exists (a send may still fail right after).
    bool connected() const {
        if (!m_state) return false;
        std::lock_guard lock(m_state->mutex);
        return m_state->receiver;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) { attach(); }

    void attach() {
        if (!m_state) return;
        std::lock_guard lock(m_state->mutex);
        ++m_state->senders;
    }
    void detach() {
        if (!m_state) return;
        bool last = false;
        {
            std::lock_guard lock(m_state->mutex);
            last = --m_state->senders == 0;
        }
        if (last) m_state->ready.notify_all();
        m_state.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&& other) noexcept : m_state(std::move(other.m_state)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Waits for the next value; none once the queue is empty and every sender is gone.
    std::optional<T> recv() {
        std::unique_lock lock(m_state->mutex);
        m_state->ready.wait(lock, [&] { return !m_state->queue.empty() || m_state->senders == 0; });
        return take(lock);
    }

    // As recv(), giving up after `timeout` (none then too; try_recv tells why).
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(m_state->mutex);
        m_state->ready.wait_for(lock, timeout,
                                [&] { return !m_state->queue.empty() || m_state->senders == 0; });
        return take(lock);
    }

    // Takes a value without waiting; `status` says what happened.
    std::optional<T> try_recv(RecvStatus* status = nullptr) {
        std::unique_lock lock(m_state->mutex);
        std::optional<T> value = take(lock);
        if (status) {
            *status = value ? RecvStatus::Value
                            : (m_state->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty);
        }
        return value;
    }

    // True when every sender is gone (values may still be queued).
    bool disconnected() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->senders == 0;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}

    std::optional<T> take(std::unique_lock<std::mutex>&) {
        if (m_state->queue.empty()) return std::nullopt;
        std::optional<T> value(std::move(m_state->queue.front()));
        m_state->queue.pop_front();
        return value;
    }

    void close() {
        if (!m_state) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->receiver = false;
            dropped.swap(m_state->queue);
        }
        m_state.reset();
        // `dropped` is destroyed outside the lock: a value's destructor may send.
    }

    std::shared_ptr<detail::ChannelState<T>> m_state;
};

// A new channel: its first sender and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace util
