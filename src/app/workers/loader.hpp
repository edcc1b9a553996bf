#pragma once
// The viewer's photo decoding, off the UI thread: one detached "photo
// loader" thread serves the photo to show (always first) and one photo to
// read ahead (only while nothing is asked for, and only within its byte
// budget). A decode stops at its next poll once it is no longer wanted.
//
//   UI thread: Loader::show / ahead / clear ──┐
//                                             ├── Queue (mutex + condition)
//   "photo loader": take → read_photo → finish ┘ → Decoded | CannotShow
//
// Results come back as messages (messages.hpp); the UI thread decides what
// they mean (frame_messages.hpp).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/workers/messages.hpp"
#include "decode/decode.hpp"

namespace app::loader {

namespace fs = std::filesystem;

inline constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// What became of a finished decode.
enum class Outcome : std::uint8_t {
    Shown = 0,  // the photo asked for
    Ahead = 1,  // the read-ahead
    Stale = 2,  // nobody wants it any more
};

// The requests, shared by the owner and the thread (always under the lock).
struct Queue {
    std::optional<fs::path> show;                              // the photo asked for, waiting
    std::optional<std::pair<fs::path, std::uint64_t>> ahead;   // the photo to read ahead and its byte limit
    std::optional<fs::path> current;                           // being decoded
    std::uint64_t current_limit = NO_LIMIT;                    // its byte limit when read ahead
    bool current_ahead = false;                                // `current` is a read-ahead
    bool dropped = false;                                      // `current` is no longer wanted
    bool stop = false;                                         // the owner is gone

    // The next request moved into `current`: (path, is a read-ahead).
    std::optional<std::pair<fs::path, bool>> take();
    // Closes `current`; `done` is false when the decode stopped early.
    Outcome finish(bool done);
    // The decode's polls.
    bool still_wanted() const;
    bool fits(std::uint64_t bytes);

    // The owner's requests.
    void ask_show(const std::optional<fs::path>& path);
    void ask_ahead(const fs::path& path, std::uint64_t limit);
    void clear();
};

// May the decode use this many bytes?
using Fits = std::function<bool(std::uint64_t bytes)>;

// One photo decoded for the viewer: refused before decoding when its header
// says it needs more than `fits` allows (15 bytes a pixel), and with the
// text of decode.no_memory when it needs more than the machine has left;
// nothing when it stopped because it was no longer wanted; else the record
// or an error text.
decode::Outcome<std::unique_ptr<Decoded>> read_photo(const fs::path& path, const decode::KeepGoing& keep_going,
                                                     const Fits& fits);

using ReadPhoto = std::function<decode::Outcome<std::unique_ptr<Decoded>>(
    const fs::path& path, const decode::KeepGoing& keep_going, const Fits& fits)>;

// The window's handle on the thread. Move-only; dropping it forgets every
// request, cancels the decode under way and lets the thread end.
class Loader {
public:
    // Starts the thread with `read` as its work.
    static Loader for_viewer(Outbox outbox, ReadPhoto read = read_photo);

    Loader(Loader&&) noexcept = default;
    Loader& operator=(Loader&& other) noexcept;
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;
    ~Loader();

    // The photo to show now, or none to stop showing one.
    void show(const std::optional<fs::path>& path);
    // The next photo to read ahead, with the bytes it may use.
    void ahead(const fs::path& path, std::uint64_t limit);
    // Forgets every request and cancels the decode under way.
    void clear();

    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        Queue queue;
    };

private:
    explicit Loader(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    template <class F>
    void change(F&& f);
    void release();

    std::shared_ptr<Shared> m_shared;
};

}  // namespace app::loader
