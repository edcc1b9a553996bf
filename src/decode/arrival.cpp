#include "decode/arrival.hpp"

#include <new>
#include <utility>

#include "decode/decode.hpp"
#include "i18n/i18n.hpp"

namespace decode {

Arrival::Arrival(std::uint32_t height, Decoding decoding) : m_height(height) {
    m_thread = std::thread([this, decoding = std::move(decoding)] {
        std::optional<std::string> failure;
        try {
            failure = decoding([this](std::uint32_t rows) { return written(rows); });
        } catch (const std::bad_alloc&) {
            failure = std::string(i18n::text(too_large_key));
        }
        ended(std::move(failure));
    });
}

Arrival::~Arrival() {
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable()) m_thread.join();
}

bool Arrival::written(std::uint32_t rows) {
    // Either a reader about to sleep sees these rows, or this sees what it
    // wants (both sequentially consistent); the lock orders the wake after
    // its check.
    m_ready.store(rows, std::memory_order_seq_cst);
    if (rows >= m_wanted.load(std::memory_order_seq_cst)) {
        {
            std::lock_guard lock(m_mutex);
            m_wanted.store(UINT64_MAX, std::memory_order_relaxed);
        }
        m_changed.notify_all();
    }
    return !m_stop.load(std::memory_order_relaxed);
}

void Arrival::ended(std::optional<std::string> failure) {
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // Rows that never came are a failure even when the decoder said none.
        if (!failure && m_ready.load(std::memory_order_relaxed) < m_height) failure = std::string(i18n::text(damaged_key));
        m_failure = std::move(failure);
    }
    m_changed.notify_all();
}

bool Arrival::wait(std::size_t end) const {
    if (m_ready.load(std::memory_order_acquire) >= end) return true;
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        if (m_ready.load(std::memory_order_seq_cst) >= end || m_ended) return true;
        // Asked again before each sleep: a wake for another reader's rows
        // leaves none asked for.
        std::uint64_t wanted = m_wanted.load(std::memory_order_relaxed);
        while (end < wanted && !m_wanted.compare_exchange_weak(wanted, end, std::memory_order_seq_cst)) {
        }
        return m_ready.load(std::memory_order_seq_cst) >= end;
    });
    return m_ready.load(std::memory_order_acquire) >= end;
}

std::optional<std::string> Arrival::failure() const {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ended; });
    return m_failure;
}

Banded::Banded() = default;
Banded::Banded(Banded&& other) noexcept = default;

Banded& Banded::operator=(Banded&& other) noexcept {
    // The decoder writes into the samples: it stops before they go.
    arrival.reset();
    pixels = std::move(other.pixels);
    linearize = std::move(other.linearize);
    byte_table = std::move(other.byte_table);
    arrival = std::move(other.arrival);
    return *this;
}

Banded::~Banded() { arrival.reset(); }

bool Banded::wait(std::size_t end) const { return !arrival || arrival->wait(end); }

util::Result<void, std::string> Banded::decoded() const {
    if (!arrival) return {};
    if (auto failure = arrival->failure()) return util::fail(std::move(*failure));
    return {};
}

}  // namespace decode
