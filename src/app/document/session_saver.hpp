#pragma once
// session.toml on disk: opened once at start under an exclusive lock
// (session.lock beside it), written 2 s after the last noticed change, after
// pruning the session, and only when the text differs from the text last
// written. Every write is durable (file::write: temporary, flush, rename).
//
// A second window finds the lock taken: it starts empty and never writes.
// An unreadable file is copied to "<file>.bad" before anything replaces it;
// when that copy cannot be made the session is not kept at all this run, so
// the only copy of the user's list is never overwritten.
//
//   auto [saver, session] = SessionSaver::open();          // start
//   saver.save(session, history.state_token(), now);        // every frame
//   saver.write(session);                                   // save hook, exit
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/document/session/session.hpp"
#include "platform/file_lock.hpp"

namespace app::session_saver {

// Where the session lives: KAVRIK_SESSION when set (whatever it holds), else
// session.toml in the program's state folder; none when posing or without a
// home folder.
std::optional<std::filesystem::path> location();

// The lock file of a session file: its extension replaced by "lock".
std::filesystem::path lock_path(const std::filesystem::path& session);

// The session file with its lock held.
struct SessionFile {
    std::filesystem::path path;
    platform::FileLock lock;

    // Copies the unreadable file to "<path>.bad" (replacing an older copy) and
    // logs why; false when the copy could not be made.
    static bool keep_bad(const std::filesystem::path& path, std::string_view reason);
};

class SessionSaver {
public:
    // Opens the session at location() (never fails: problems are logged and
    // give an empty session, or no kept session at all).
    static std::pair<SessionSaver, session::Session> open();
    // The same at a given place (none: no session file).
    static std::pair<SessionSaver, session::Session> open_at(const std::optional<std::filesystem::path>& path);

    // Called every frame after the undo history followed the session: notes
    // a change of the undo state, the selected count or the primary photo,
    // and writes once 2.0 s have passed since the last one.
    void save(session::Session& session, std::uint64_t state_token, double now);

    // Prunes the session and writes it now (when kept and changed).
    void write(session::Session& session);

    bool kept() const { return m_file.has_value(); }
    // The session's revision at the last write (or unneeded write); none before.
    std::optional<std::uint64_t> written() const { return m_written; }
    bool pending() const { return m_pending; }
    bool failing() const { return m_failing; }
    const std::optional<SessionFile>& file() const { return m_file; }

private:
    std::optional<SessionFile> m_file;
    std::string m_last_text;
    std::optional<std::uint64_t> m_written;
    bool m_pending = false;
    double m_changed_at = 0.0;
    bool m_seen = false;
    std::uint64_t m_seen_state = 0;
    std::size_t m_seen_selected = 0;
    std::optional<session::PhotoId> m_seen_primary;
    bool m_failing = false;
};

}  // namespace app::session_saver
