/*
 * Hands thumbnail requests from the store to two background threads and sends their results to the
 * outbox. The queue's mutex guards both the requests and the closed flag, and the copying itself
 * runs outside it.
 */
#include "app/workers/thumbs/workers.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "app/workers/busy_threads.hpp"
#include "app/workers/thumbs/cache.hpp"
#include "decode/decode.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"

namespace app::thumbs {

void Queue::enqueue(const fs::path& path, bool mid) {
    {
        std::lock_guard lock(mutex);
        // The new flag replaces the old one and is not merged with it: a waiting mid request
        // followed by a small-only one leaves small-only.
        std::erase_if(requests, [&](const auto& r) { return file::same_path(r.first, path); });
        requests.emplace_front(path, mid);
    }
    wake.notify_one();
}

void Queue::forget(const std::function<bool(const fs::path&)>& gone) {
    std::lock_guard lock(mutex);
    // `gone` runs with the mutex held, so it must not call back into the queue.
    std::erase_if(requests, [&](const auto& r) { return gone(r.first); });
}

void Queue::close() {
    {
        std::lock_guard lock(mutex);
        closed = true;
        requests.clear();
    }
    wake.notify_all();
}

void worker(std::shared_ptr<Queue> queue, Outbox outbox, CopyFn copy) {
    for (;;) {
        std::pair<fs::path, bool> request;
        // Declared outside the locked block so that the turn lasts through the copying and the
        // send.
        std::optional<busy_threads::Turn> busy;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->closed || !queue->requests.empty(); });
            if (queue->closed) return;
            busy.emplace();  // under the lock the close is made under
            request = std::move(queue->requests.front());
            queue->requests.pop_front();
        }
        const auto& [path, mid] = request;
        ++diag::THUMBS_RUNNING;
        // Captured by name: clang 14 captures no structured binding.
        auto made = decode::guarded(path, [&, &path = path, &mid = mid] { return copy(path, mid); });
        --diag::THUMBS_RUNNING;
        if (!outbox.send(message::Thumbnails{path, std::move(made)})) return;
    }
}

void start_workers(std::shared_ptr<Queue> queue, const Outbox& outbox, CopyFn copy) {
    const auto cutoff = fs::file_time_type::clock::now() - PRUNE_SPARES;
    // The turn is taken in the capture, before the thread exists, and is held until the thread's
    // function is destroyed.
    std::thread([cutoff, turn = busy_threads::Turn()] {
        diag::name_this_thread("thumbnail cache prune");
        if (auto dir = cache_dir()) prune_cache(*dir, CACHE_BUDGET, cutoff);
    }).detach();
    for (int i = 0; i < 2; ++i) {
        std::thread([queue, outbox, copy] {
            diag::name_this_thread("thumbnails");
            worker(queue, outbox, copy);
        }).detach();
    }
}

}  // namespace app::thumbs
