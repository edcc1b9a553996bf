/*
 * Runs one detached thread that decodes photos for the viewer from a small queue of requests. The
 * owner's calls change the queue under the mutex and wake the thread, which moves a request into
 * `current` and decodes it with the lock released. During the decode two callbacks ask the queue
 * whether to go on and whether the size fits; afterwards `finish` weighs the requests that came in
 * meanwhile and has the result sent, queued for another try or thrown away. Both sides hold the
 * shared state through a shared_ptr, so the thread can outlive its owner.
 */
#include "app/workers/loader.hpp"

#include <thread>

#include <fmt/format.h>

#include "app/workers/busy_threads.hpp"
#include "app/workers/display_image.hpp"
#include "app/workers/in_view.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "memory/memory.hpp"
#include "metadata/metadata.hpp"

namespace app::loader {

namespace {

constexpr std::uint32_t VIEW_SIDE = 2048;
constexpr const char* NO_MEMORY = "decode.no_memory";

bool same(const std::optional<fs::path>& a, const fs::path& b) { return a && file::same_path(*a, b); }

// Saturates instead of wrapping, so that a huge pixel count cannot turn into a small need and pass
// the limit. 24,000,000 pixels give 360,000,000 bytes.
std::uint64_t bytes_for(std::uint64_t pixels) {
    constexpr std::uint64_t per = in_view::BYTES_PER_PIXEL;
    return pixels > NO_LIMIT / per ? NO_LIMIT : pixels * per;
}

void serve(std::shared_ptr<Loader::Shared> shared, Outbox outbox, ReadPhoto read) {
    diag::name_this_thread("photo loader");
    auto& q = shared->queue;
    // Both callbacks take the mutex themselves, so `read` has to be called with it free;
    // std::mutex is not recursive.
    const decode::KeepGoing still_wanted = [&] {
        std::lock_guard lock(shared->mutex);
        return q.still_wanted();
    };
    const Fits fits = [&](std::uint64_t bytes) {
        std::lock_guard lock(shared->mutex);
        return q.fits(bytes);
    };
    for (;;) {
        std::optional<std::pair<fs::path, bool>> request;
        std::optional<busy_threads::Turn> busy;
        {
            // The queue is looked at before each wait, so a request made while the thread was busy
            // is not missed and a spurious wake does no harm. `stop` is tested first, so nothing
            // more is taken once the owner has let go.
            std::unique_lock lock(shared->mutex);
            while (!q.stop && !(request = q.take())) shared->wake.wait(lock);
            if (q.stop) return;
            busy.emplace();  // under the lock the stop is set under
        }
        const fs::path& path = request->first;
        auto result = decode::guarded(path, [&] { return read(path, still_wanted, fits); });
        // Success around an empty optional means the decode gave up early. An error counts as
        // done, so a photo that cannot be decoded is not put back in the queue and tried for ever.
        const bool stopped = result && !*result;
        Outcome outcome;
        {
            std::lock_guard lock(shared->mutex);
            outcome = q.finish(!stopped);
        }
        if (stopped || outcome == Outcome::Stale) continue;
        if (result) {
            // A send that fails (the window is gone) only drops the photo.
            outbox.send(message::Decoded{std::move(**result), outcome == Outcome::Ahead});
        } else if (outcome == Outcome::Shown) {
            diag::log(fmt::format("cannot decode {}: {}", path.string(), result.error()));
            outbox.send(message::CannotShow{path, std::move(result).error()});
        }
        // A read-ahead that fails leaves no trace: the user did not ask for it.
    }
}

}  // namespace

std::optional<std::pair<fs::path, bool>> Queue::take() {
    if (show) {
        current = std::move(*show);
        show.reset();
        current_limit = NO_LIMIT;
        current_ahead = false;
    } else if (ahead) {
        current = std::move(ahead->first);
        current_limit = ahead->second;
        ahead.reset();
        current_ahead = true;
    } else {
        return std::nullopt;
    }
    // The flag belongs to the decode before; left set, it would cancel this one at its first poll.
    dropped = false;
    return std::pair{*current, current_ahead};
}

// `current` is emptied on every path, so later requests are not matched against a decode that has
// ended. A result counts only if it was not dropped and no newer request to show is waiting.
Outcome Queue::finish(bool done) {
    std::optional<fs::path> path = std::move(current);
    current.reset();
    if (!path || dropped) return Outcome::Stale;
    if (show) return Outcome::Stale;
    if (current_ahead) {
        if (ahead) return Outcome::Stale;  // the newer read-ahead wins
        if (done) return Outcome::Ahead;
        ahead.emplace(std::move(*path), current_limit);  // tried again once nothing is asked for
        return Outcome::Stale;
    }
    if (done) return Outcome::Shown;
    // Reached when the decode stopped but its reason has gone: A is decoding, B is asked for, the
    // poll says stop, then A is asked for again before this call. `ask_show` has emptied `show` by
    // then, so A goes back in and is decoded anew.
    show = std::move(*path);
    return Outcome::Stale;
}

bool Queue::still_wanted() const {
    if (!current || dropped) return false;
    if (current_ahead) return !show && !ahead;
    return !show;
}

// Only a read-ahead is held to a limit. With a limit of 300,000,000 bytes, a photo of 24,000,000
// pixels needs 360,000,000 and is refused; the same photo asked for to be shown passes.
bool Queue::fits(std::uint64_t bytes) {
    if (!current) return false;
    if (current_ahead && current_limit < bytes) {
        dropped = true;  // never retried for this request
        return false;
    }
    return true;
}

void Queue::ask_show(const std::optional<fs::path>& path) {
    if (path && same(current, *path)) {
        current_ahead = false;  // the running decode goes on as the photo to show
        current_limit = NO_LIMIT;
        dropped = false;
        show.reset();
        return;
    }
    // Asking for nothing cancels a decode meant to be shown, but a read-ahead under way may go on.
    if (!path && current && !current_ahead) dropped = true;
    show = path;
}

void Queue::ask_ahead(const fs::path& path, std::uint64_t limit) {
    // The file is already being decoded, for showing or ahead, so a second request would only
    // repeat the work. Any other path replaces the waiting read-ahead and makes a running one
    // unwanted at its next poll.
    if (same(current, path)) return;
    ahead.emplace(path, limit);
}

void Queue::clear() {
    show.reset();
    ahead.reset();
    if (current) dropped = true;
}

decode::Outcome<std::unique_ptr<Decoded>> read_photo(const fs::path& path, const decode::KeepGoing& keep_going,
                                                     const Fits& fits) {
    // A photo whose pixel count cannot be had skips both size checks and goes straight to the
    // decode.
    if (auto pixels = decode::pixel_count(path)) {
        if (!fits(bytes_for(*pixels))) return std::optional<std::unique_ptr<Decoded>>();
        // The decode holds the samples and the floats at once: a photo the
        // machine has no room for is refused before it starts, instead of
        // the kernel's killer ending the window half-way.
        if (bytes_for(*pixels) > ::memory::available()) return util::fail(std::string(i18n::text(NO_MEMORY)));
    }
    // Taken before the pixels are read, so a file rewritten during the decode keeps its earlier
    // stamp rather than passing for the newer version.
    auto stamp = document::FileStamp::of(path);
    if (!stamp) return util::fail(std::move(stamp).error());
    auto full = decode::load_while(path, keep_going);
    if (!full) return util::fail(std::move(full).error());
    // Asked once more after a complete load, because the wish may have changed since the last poll
    // and the copies below would be wasted work.
    if (!*full || !keep_going()) return std::optional<std::unique_ptr<Decoded>>();

    auto photo = std::make_unique<Decoded>();
    photo->path = path;
    photo->stamp = *stamp;
    photo->full = image_buf::share(std::move(**full));
    photo->size = {float(photo->full->width), float(photo->full->height)};
    photo->view = image_buf::share(photo->full->downscaled(VIEW_SIDE));
    photo->texture = to_color_image(*photo->view);
    photo->copies = thumbs::Copies::of_preview(path, {photo->full->width, photo->full->height}, *photo->view);
    photo->shot = metadata::shot_info(path);
    return std::optional<std::unique_ptr<Decoded>>(std::move(photo));
}

Loader Loader::for_viewer(Outbox outbox, ReadPhoto read) {
    auto shared = std::make_shared<Shared>();
    // A window that cannot start this thread cannot show photos at all.
    std::thread(serve, shared, std::move(outbox), std::move(read)).detach();
    return Loader(std::move(shared));
}

// The old thread is told to stop before its state is replaced; otherwise it would wait on a queue
// that nobody can reach any more.
Loader& Loader::operator=(Loader&& other) noexcept {
    if (this != &other) {
        release();
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

Loader::~Loader() { release(); }

// A moved-from loader has no shared state, and its calls do nothing. The wake comes after the lock
// is released, so the thread does not wake only to wait for the mutex.
template <class F>
void Loader::change(F&& f) {
    if (!m_shared) return;
    {
        std::lock_guard lock(m_shared->mutex);
        f(m_shared->queue);
    }
    m_shared->wake.notify_one();
}

void Loader::show(const std::optional<fs::path>& path) {
    change([&](Queue& q) { q.ask_show(path); });
}

void Loader::ahead(const fs::path& path, std::uint64_t limit) {
    change([&](Queue& q) { q.ask_ahead(path, limit); });
}

void Loader::clear() {
    change([](Queue& q) { q.clear(); });
}

// Does not wait for the thread: clearing makes a running decode unwanted at its next poll, and
// `stop` ends the loop when it next looks at the queue. Calling it again or on a moved-from loader
// does nothing.
void Loader::release() {
    change([](Queue& q) {
        q.clear();
        q.stop = true;
    });
    m_shared.reset();
}

}  // namespace app::loader
