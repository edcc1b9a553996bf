// The style library folder: where it is, how it is read and ordered, and the
// look-ups. The operations that change the folder are in library_ops.cpp.
#include "style/library.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include <fmt/format.h>

#include "file/file.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"

namespace style::library {

namespace {

// Text counts as valid when the lossy conversion has nothing to replace and returns it unchanged.
bool valid_utf8(std::string_view text) { return text::lossy(text) == text; }

std::string stem_name(const fs::path& path) { return text::lossy(path.stem().native()); }

// Positions of the order file's names: trimmed, lower-cased, blanks dropped.
std::vector<std::string> read_order(const fs::path& dir) {
    std::vector<std::string> out;
    auto text = read_text(dir / ".order");
    // A missing or unreadable order file is no error: with no positions, the styles fall back to
    // sorting by name.
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view one = rest.substr(0, end);
        // A last line without a newline is taken whole and ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        std::string name = text::lower(text::trim(one));
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const StyleId& id) { return out << "StyleId(" << id.path << ")"; }

util::Result<std::string, Error> read_text(const fs::path& path) {
    // Non-blocking open: a named pipe with a style's name must not hang a reload.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return util::fail(Error::io(path, std::strerror(errno)));
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may overwrite errno.
        int e = errno;
        ::close(fd);
        return util::fail(Error::io(path, std::strerror(e)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return util::fail(Error::io(path, "not a regular file"));
    }
    std::string out;
    // The reported size only serves to reserve memory, and only within the cap; the loop below
    // decides how much is really read.
    if (static_cast<std::uintmax_t>(st.st_size) <= MAX_STYLE_BYTES) out.reserve(static_cast<std::size_t>(st.st_size));
    // Read at most one byte past the cap, so a file that grows meanwhile is
    // still refused without reading all of it.
    char buffer[65536];
    while (out.size() <= MAX_STYLE_BYTES) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return util::fail(Error::io(path, std::strerror(e)));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (out.size() > MAX_STYLE_BYTES)
        return util::fail(Error::io(path, "the file is larger than 1 MiB, too large for a style"));
    if (!valid_utf8(out)) return util::fail(Error::io(path, "stream did not contain valid UTF-8"));
    return out;
}

std::optional<fs::path> Library::default_dir() {
    if (const char* env = std::getenv("KAVRIK_STYLES_DIR")) return fs::path(env);
    // Without a home folder there is no library: never a shared temporary folder.
    std::optional<fs::path> support = folders::library(folders::Kind::ApplicationSupport);
    if (!support) return std::nullopt;
    return *support / "Styles";
}

Library Library::open(const fs::path& dir) {
    Library library;
    library.dir = dir;
    // A save killed half-way is finished or undone when the library is next opened.
    if (!dir.empty()) file::recover(dir);
    // Runs after the recovery so that the snapshot already shows its outcome.
    library.reload();
    return library;
}

Library Library::open_default() {
    if (std::optional<fs::path> dir = default_dir()) return open(*dir);
    // No reload takes place here, so the folder path and the lists are empty and readable stays
    // false.
    return Library{};
}

// Size and time are stored together or not at all. A file that vanishes or cannot be examined
// keeps size 0 and no time, which differs from its earlier full stamp and so counts as a change.
Stamp file_stamp(const fs::path& path) {
    Stamp s;
    s.path = path;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return s;
    auto time = fs::last_write_time(path, ec);
    if (ec) return s;
    s.size = size;
    s.modified = time;
    return s;
}

std::vector<Stamp> stamp(const fs::path& dir, bool* listed) {
    std::vector<Stamp> out;
    // Cleared up front so that each early return reports the folder as not listed.
    if (listed != nullptr) *listed = false;
    if (dir.empty()) return out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        const fs::path& path = it->path();
        std::string name = path.filename().native();
        // Leaves out hidden files, among them the order file, so a change to .order alone does not
        // alter the stamps.
        if (name.empty() || name.front() == '.') continue;
        std::error_code dec;
        if (fs::is_directory(path, dec)) continue;
        if (!is_style_file(path)) continue;
        out.push_back(file_stamp(path));
    }
    if (listed != nullptr) *listed = true;
    // Directory order is unspecified, and reload_if_changed compares the lists element by element,
    // so they need a fixed order.
    std::sort(out.begin(), out.end(), [](const Stamp& a, const Stamp& b) { return a.path < b.path; });
    return out;
}

void Library::reload() {
    // Stamps are taken before the files are read. A file changed in between then has an outdated
    // stamp, and the next reload_if_changed picks it up.
    stamps = stamp(dir, &readable);
    entries.clear();
    problems.clear();
    for (const Stamp& s : stamps) {
        auto text = read_text(s.path);
        if (!text) {
            // One bad file does not stop the others from loading. Its stamp stays in the list, so
            // it is not read again until something in the folder changes.
            problems.emplace_back(s.path, text.error());
            continue;
        }
        auto parsed = Style::parse(*text);
        if (!parsed) {
            problems.emplace_back(s.path, parsed.error());
            continue;
        }
        Entry entry{s.path, std::move(parsed->style), std::move(parsed->warnings)};
        // The file name decides the style's name, whatever the text inside says.
        entry.style.name = stem_name(s.path);
        entries.push_back(std::move(entry));
    }
    if (entries.size() < 2) return;
    std::vector<std::string> order = read_order(dir);
    struct Keyed {
        std::size_t position;
        std::string key;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (Entry& e : entries) {
        std::string lowered = text::lower(e.style.name);
        auto it = std::find(order.begin(), order.end(), lowered);
        // Unlisted styles share the largest position and so follow the listed ones. With "warm"
        // and "cold" in the order file, Warm gets 0, Cold gets 1 and Amber comes last.
        std::size_t position = it == order.end() ? SIZE_MAX : static_cast<std::size_t>(it - order.begin());
        // Braced initialisers are evaluated left to right, so the sort key is taken from the name
        // before the entry is moved away. Keep the entry last.
        keyed.push_back({position, sort_key(e.style.name), std::move(e)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.key != b.key) return a.key < b.key;
        // Names equal after folding, such as "Cafe" and "Café", are ordered by their raw bytes,
        // which keeps the result independent of the file order.
        return a.entry.style.name < b.entry.style.name;
    });
    entries.clear();
    for (Keyed& k : keyed) entries.push_back(std::move(k.entry));
}

bool Library::reload_if_changed() {
    bool listed = false;
    std::vector<Stamp> fresh = stamp(dir, &listed);
    // The listed flag is compared too, because an empty folder and an unavailable one both give an
    // empty list.
    if (fresh == stamps && listed == readable) return false;
    reload();
    return true;
}

// Paths are compared as text, without touching the disk: "a/./b" matches "a/b", but a symbolic
// link does not match its target. The pointer leads into entries and is invalid after the next
// reload.
const Entry* Library::get(const StyleId& id) const {
    for (const Entry& e : entries)
        if (e.path == id.path || e.path.lexically_normal() == id.path.lexically_normal()) return &e;
    return nullptr;
}

// Ignores case and surrounding blanks but, unlike sort_key, not accents. Of several matches the
// first in display order wins, and the pointer lasts until the next reload.
const Entry* Library::find(std::string_view name) const {
    std::string wanted = text::lower(text::trim(name));
    for (const Entry& e : entries)
        if (text::lower(e.style.name) == wanted) return &e;
    return nullptr;
}

// Reads the file afresh but also needs its entry in the snapshot, so a file added since the last
// reload is reported as not found.
util::Result<std::string, Error> Library::text_of(const fs::path& path) const {
    auto text = read_text(path);
    if (!text) return util::fail(text.error());
    const Entry* entry = get(StyleId{path});
    if (entry == nullptr) return util::fail(Error::not_found());
    auto parsed = Style::parse(*text);
    // When the name inside the file differs from its stem, the text is rebuilt from the entry so
    // that it carries the library's name. Otherwise the file's own text is returned untouched,
    // even when it no longer parses.
    if (parsed && parsed->style.name != entry->style.name) return entry->style.to_text();
    return std::move(*text);
}

std::vector<std::string> Library::names() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const Entry& e : entries) out.push_back(e.style.name);
    return out;
}

std::vector<std::string> unknown(const std::vector<Warning>& warnings) {
    std::vector<std::string> out;
    bool newer = false;
    for (const Warning& w : warnings) {
        if (w.kind == Warning::Kind::Unknown) out.push_back(w.key);
        if (w.kind == Warning::Kind::NewerVersion) newer = true;
    }
    // The general phrase is used only when no key can be named.
    if (out.empty() && newer) out.emplace_back(i18n::text("style_file.some_settings"));
    return out;
}

std::string sort_key(std::string_view name) {
    std::string lowered = text::lower(name);
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(lowered[i]);
        // 0xC3 starts the two-byte UTF-8 forms of U+00C0 to U+00FF, and the second byte selects
        // the letter: "é" is C3 A9 and becomes "e". Letters outside the ranges below, such as "ø"
        // (C3 B8), are copied unchanged.
        if (c == 0xC3 && i + 1 < lowered.size()) {
            unsigned char d = static_cast<unsigned char>(lowered[i + 1]);
            char base = 0;
            if (d >= 0xA0 && d <= 0xA5) base = 'a';
            else if (d == 0xA7) base = 'c';
            else if (d >= 0xA8 && d <= 0xAB) base = 'e';
            else if (d >= 0xAC && d <= 0xAF) base = 'i';
            else if (d == 0xB1) base = 'n';
            else if (d >= 0xB2 && d <= 0xB6) base = 'o';
            else if (d >= 0xB9 && d <= 0xBC) base = 'u';
            if (base != 0) {
                out += base;
                // Skips the second byte, which the base letter has already replaced.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace style::library
