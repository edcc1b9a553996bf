/*
 * Loads the session from its file under a lock and later writes it back once changes have settled.
 * Opening yields a saver and a session together; the saver holds the path and lock only if the
 * lock was taken and the file was readable, missing or copied aside. From then on save watches for
 * changes and hands over to write after a quiet spell, while write can also be called directly.
 * Both compare against the text remembered from the opening or the last successful write, so an
 * unchanged session causes no disk write.
 */
#include "app/document/session_saver.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "app/document/session/file.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "folders/folders.hpp"
#include "style/value.hpp"
#include "util/text.hpp"

namespace app::session_saver {

namespace fs = std::filesystem;
using session::Session;

namespace {

// Counted from the latest change: changes at 10.0 and 11.5 lead to a write at 13.5 or soon after,
// not at 12.0.
constexpr double QUIET_SECONDS = 2.0;

std::string shown(const fs::path& path) { return path.string(); }

// Creates the folder of `path` with its parents (0777 before the umask).
std::error_code make_folder_of(const fs::path& path) {
    std::error_code error;
    // A bare file name has no parent, so nothing is created and the empty error code means
    // success.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
    return error;
}

}  // namespace

std::optional<fs::path> location() {
    if (const char* forced = std::getenv("KAVRIK_SESSION")) return fs::path(forced);
    if (diag::posing()) return std::nullopt;
    auto folder = folders::library(folders::Kind::State);
    if (!folder) return std::nullopt;
    return *folder / "session.toml";
}

fs::path lock_path(const fs::path& session) {
    fs::path lock = session;
    lock.replace_extension("lock");
    return lock;
}

bool SessionFile::keep_bad(const fs::path& path, std::string_view reason) {
    // The suffix is appended, not swapped in: session.toml becomes session.toml.bad, whereas
    // lock_path turns it into session.lock.
    const fs::path copy = fs::path(path.native() + ".bad");
    auto bytes = ::file::read(path);
    std::string failure;
    if (!bytes) {
        failure = bytes.error().message;
    } else if (auto written = ::file::write(copy, *bytes); !written) {
        failure = written.error().message;
    }
    if (!failure.empty()) {
        diag::log(fmt::format("session unreadable ({}); cannot keep a copy: {}", reason, failure));
        return false;
    }
    diag::log(fmt::format("session unreadable ({}); kept as {}", reason, shown(copy)));
    return true;
}

std::pair<SessionSaver, Session> SessionSaver::open() { return open_at(location()); }

std::pair<SessionSaver, Session> SessionSaver::open_at(const std::optional<fs::path>& path) {
    SessionSaver saver;
    Session session;
    if (path) {
        const fs::path lock = lock_path(*path);
        // Stays empty when the folder or the lock fails. The file is then not even read, and the
        // caller gets an empty session with a saver that writes nothing.
        std::optional<platform::FileLock> held;
        if (auto made = make_folder_of(lock)) {
            diag::log(fmt::format("cannot open {}: {}; the session is not kept", shown(lock), made.message()));
        } else if (auto taken = platform::FileLock::acquire(lock); !taken) {
            switch (taken.error().failure) {
                case platform::FileLock::Failure::Held:
                    diag::log("another Kavrik is open: this one starts empty and keeps no session");
                    break;
                case platform::FileLock::Failure::Open:
                    diag::log(fmt::format("cannot open {}: {}; the session is not kept", shown(lock),
                                          taken.error().message));
                    break;
                case platform::FileLock::Failure::Lock:
                    diag::log(fmt::format("cannot lock {}: {}; the session is not kept", shown(lock),
                                          taken.error().message));
                    break;
            }
        } else {
            held.emplace(std::move(*taken));
        }
        if (held) {
            bool usable = true;
            auto bytes = ::file::read(*path);
            if (!bytes) {
                // A missing file is the normal first start: usable stays true and the session
                // starts empty but kept.
                if (bytes.error().kind != ::file::ErrorKind::NotFound) usable = SessionFile::keep_bad(*path, bytes.error().message);
            } else if (!util::text::valid_utf8(*bytes)) {
                usable = SessionFile::keep_bad(*path, "the text is not UTF-8");
            } else if (auto deep = style::deep_keys_line(*bytes)) {
                // Key depth is checked on the raw text, after UTF-8 and before the parser, so
                // toml::parse gets just text that passed both checks.
                usable = SessionFile::keep_bad(
                    *path, fmt::format("line {}: keys nested more than {} tables deep", *deep, style::MAX_KEY_DEPTH));
            } else {
                try {
                    session = session::file::from_table(toml::parse(*bytes));
                } catch (const toml::parse_error& error) {
                    // The throw comes before the assignment, so session is still the empty one
                    // made above.
                    usable = SessionFile::keep_bad(*path, std::string(error.description()));
                }
            }
            // Without a copy of an unreadable file, writing would destroy the
            // only one: keep no session this run.
            if (usable) {
                saver.m_file.emplace(SessionFile{*path, std::move(*held)});
            } else {
                diag::log(fmt::format("{} is left as it is; the session is not kept", shown(*path)));
            }
        }
    }
    // The baseline is the session as this program would write it, not the bytes read. A missing or
    // unreadable file is therefore not replaced until the text differs from that of an empty
    // session.
    if (auto text = session.to_text()) {
        saver.m_last_text = std::move(*text);
        saver.m_written = session.revision;
    }
    return {std::move(saver), std::move(session)};
}

void SessionSaver::save(Session& session, std::uint64_t state_token, double now) {
    const session::Photo* primary = session.primary();
    const std::optional<session::PhotoId> primary_id =
        primary ? std::optional<session::PhotoId>(primary->id) : std::nullopt;
    // The first call counts as a change, so a write follows it even if the user does nothing; with
    // equal text that write just prunes and notes the revision.
    const bool changed = !m_seen || state_token != m_seen_state || session.selected.size() != m_seen_selected ||
                         primary_id != m_seen_primary;
    if (changed) {
        m_seen = true;
        m_seen_state = state_token;
        m_seen_selected = session.selected.size();
        m_seen_primary = primary_id;
        m_pending = true;
        m_changed_at = now;
    }
    if (m_pending && now - m_changed_at >= QUIET_SECONDS) write(session);
}

// Pruning comes before the check for a file, so hidden photos are dropped from memory even when no
// session is kept.
void SessionSaver::write(Session& session) {
    m_pending = false;
    session.prune();
    if (!m_file) return;
    auto text = session.to_text();
    if (!text) {
        diag::log(fmt::format("cannot write the session as TOML: {}", text.error()));
        return;
    }
    if (*text != m_last_text) {
        util::Result<void, std::string> done;
        if (auto made = make_folder_of(m_file->path)) {
            done = util::fail(made.message());
        } else if (auto written = ::file::write(m_file->path, *text); !written) {
            done = util::fail(written.error().message);
        }
        if (!done) {
            // Logged once per run of failures. The early return leaves m_last_text alone, so the
            // next write sees a difference and tries again.
            if (!m_failing) diag::log(fmt::format("cannot write {}: {}", shown(m_file->path), done.error()));
            m_failing = true;
            return;
        }
        if (m_failing) diag::log("session written again");
        m_failing = false;
    }
    // Also reached when the text was equal, so m_written moves on to a revision that needed no
    // disk write.
    m_last_text = std::move(*text);
    m_written = session.revision;
}

}  // namespace app::session_saver
