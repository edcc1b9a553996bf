#pragma once
// The two "thumbnails" workers and the one-off "thumbnail cache prune"
// thread. Requests enter and leave at the front of one shared queue, so the
// file wanted most recently is served first while files that scrolled away
// wait; each request yields one Thumbnails message.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/workers/messages.hpp"
#include "app/workers/thumbs/copies.hpp"

namespace app::thumbs {

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<fs::path, bool>> requests;  // (file, mid wanted too), newest first
    bool closed = false;                              // the store is gone: workers end

    // Puts the request at the front, replacing a waiting one for the same file.
    void enqueue(const fs::path& path, bool mid);
    // Takes out every waiting request for these files.
    void forget(const std::function<bool(const fs::path&)>& gone);
    void close();
};

// What a worker does with one request (copies() in the program).
using CopyFn = std::function<util::Result<Copies, std::string>(const fs::path& path, bool mid)>;

// A worker's loop: until the queue closes or a result cannot be sent.
void worker(std::shared_ptr<Queue> queue, Outbox outbox, CopyFn copy);

// Starts two detached workers and the detached pruning of the cache folder
// (files untouched for the last hour before now are spared).
void start_workers(std::shared_ptr<Queue> queue, const Outbox& outbox, CopyFn copy = copies);

}  // namespace app::thumbs
