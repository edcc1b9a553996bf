// Everything that changes the style library folder: save, update, rename,
// duplicate, delete, reorder, export and import, with the naming rules.
// Every operation that writes ends with a reload.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "file/file.hpp"
#include "finder/finder.hpp"
#include "i18n/i18n.hpp"
#include "platform/platform.hpp"
#include "style/library.hpp"
#include "style/text.hpp"

namespace style::library {

namespace {

// Counted in bytes, not characters, and before the extension is added: a full stem plus the 8
// bytes of .kvstyle makes 208, below the 255 bytes that common Linux file systems allow for one
// name.
constexpr std::size_t MAX_STEM_BYTES = 200;
constexpr std::string_view EXTENSION = ".kvstyle";

// `name` only says in the message which file was meant. With no folder there is no full path to
// give, so callers pass the bare file name.
Error no_folder(const fs::path& name) {
    return Error::io(name, "there is no styles folder (no home folder)");
}

// Folders that already exist count as success. A failure is reported against the file about to be
// written, not against the folder.
util::Result<void, Error> make_parent(const fs::path& path) {
    fs::path parent = path.parent_path();
    // A bare file name has no parent part. It lands in the current folder, and there is nothing to
    // create.
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return util::fail(Error::io(path, ec.message()));
    return {};
}

// A temporary beside `target`, filled and flushed, left in place for the caller.
util::Result<fs::path, Error> durable_temp(const fs::path& target, std::string_view text) {
    // The temporary shares the target's folder so that the later rename stays on one file system;
    // a rename across file systems fails.
    auto temp = file::temp_beside(target);
    if (!temp) return util::fail(Error::io(target, temp.error().message));
    // Empty text skips the write and starts from a successful result, so an empty file still goes
    // through the flush below.
    auto written = text.empty() ? file::IoResult<void>{} : file::write_all(temp->fd, text);
    // Kept apart from errno because close() and remove() run before the message is built and may
    // change errno.
    int sync_error = 0;
    if (written) {
        // Only an interrupted flush is tried again. Any other error ends the loop and makes the
        // whole call fail, since the contents may not have reached the disk.
        while (::fsync(temp->fd) != 0) {
            if (errno != EINTR) {
                sync_error = errno;
                break;
            }
        }
    }
    ::close(temp->fd);
    // The descriptor is closed by now on either path. A failed temporary is removed here, so the
    // caller has something to clean up only when it receives a path.
    if (!written || sync_error != 0) {
        std::error_code ec;
        fs::remove(temp->path, ec);
        return util::fail(Error::io(target, !written ? written.error().message : std::strerror(sync_error)));
    }
    return temp->path;
}

// Moves `from` to `to` unless something is there; EEXIST when it is.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    // The flag makes the kernel check for the name and move the file in one step. A separate
    // exists() test would leave a gap in which another process could create the target.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    // These three codes mean that the kernel or the file system does not know the call or the
    // flag. Everything else, EEXIST included, is a real answer and goes to the caller.
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
    // A file system without the flag: link() refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Flushing a file covers its contents, not its entry in the folder; this makes a finished rename
// last through a power cut. Errors are ignored because the rename has already happened.
void sync_folder(const fs::path& dir) {
    // An empty path means the current folder, matching how make_parent treats a bare file name.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes `text` durably as a new file at `target`, never over anything that
// is there (also a file another process created a moment ago). Answers
// false, writing nothing, when the name is taken.
util::Result<bool, Error> create_new(const fs::path& target, std::string_view text) {
    if (auto made = make_parent(target); !made) return util::fail(made.error());
    auto temp = durable_temp(target, text);
    if (!temp) return util::fail(temp.error());
    // The text is complete and flushed before it gets its final name, so a reader of the folder
    // never finds a half-written style under that name.
    int e = rename_no_replace(*temp, target);
    if (e == 0) {
        sync_folder(target.parent_path());
        return true;
    }
    // The move failed, so the temporary still has its own name and must go. The error number is
    // already held in `e`, which the removal cannot disturb.
    std::error_code ec;
    fs::remove(*temp, ec);
    // A taken name is an answer rather than an error: write_new and export_to_folder go on to
    // another name, while export_ turns it into a message.
    if (e == EEXIST) return false;
    return util::fail(Error::io(target, std::strerror(e)));
}

// By the time this is called the style itself has been written, moved or trashed, so a lost order
// is only logged and the operation still succeeds.
void log_order(const util::Result<void, Error>& written) {
    if (!written) diag::log(fmt::format("styles: cannot keep the order: {}", written.error().message()));
}

// A trailing " N" (optional "+", digits fitting 32 bits), the space not first.
std::optional<std::string> numbered_base(const std::string& name) {
    // "Gold 2" and "Gold +2" both give "Gold". "Gold 2b" gives nothing, and neither does "2",
    // which has no space.
    std::size_t space = name.rfind(' ');
    if (space == std::string::npos || space == 0) return std::nullopt;
    std::string_view number = std::string_view(name).substr(space + 1);
    // std::from_chars refuses a leading plus, so one is taken off first. With "Gold ++2" the
    // second plus remains and the name counts as unnumbered.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Both tests are needed: the error code catches 4294967296, which is one too large for 32
    // bits, and the end pointer catches digits followed by other characters.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return name.substr(0, space);
}

// The bytes of a bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) at `at` of valid UTF-8, else 0. In a file name
// they make a file manager show the name reordered.
std::size_t bidi_control_at(std::string_view s, std::size_t at) {
    // Reads past the end give 0, which matches none of the bytes tested below, so a sequence cut
    // off at the end of the string is not taken for a control.
    auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
    if (byte(0) == 0xD8 && byte(1) == 0x9C) return 2;
    if (byte(0) != 0xE2) return 0;
    const unsigned b1 = byte(1), b2 = byte(2);
    // The third byte carries the low six bits: E2 80 8E is U+200E, and AA to AE are U+202A to
    // U+202E. The next test does the same for E2 81 A6, which is U+2066.
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return 3;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 3;
    return 0;
}

}  // namespace

// Turns a style name into a file stem, or nothing when no usable character is left. " ../Gold:
// Warm " becomes "..-Gold- Warm" after replacing and trimming, then "-Gold- Warm" once the leading
// dots are gone. Callers choose what nothing means: save, rename and import_with report a missing
// name, file_name_for uses a default.
std::optional<std::string> safe_stem(std::string_view name) {
    std::string cleaned = text::lossy(name);
    std::string replaced;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(cleaned[i]);
        // A slash would make the name a path into another folder. Line breaks fall under the
        // control characters, which matters because the order file holds one name per line.
        if (c == '/' || c == ':' || c == '\\' || c < 32 || c == 127) {
            replaced += '-';
        } else if (c == 0xC2 && i + 1 < cleaned.size() && static_cast<unsigned char>(cleaned[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(cleaned[i + 1]) <= 0x9F) {
            replaced += '-';  // C1 controls U+0080..U+009F
            // The second byte belongs to the same character; skipping it gives one dash per
            // control instead of a dash and a stray byte.
            ++i;
        } else if (const std::size_t n = bidi_control_at(cleaned, i); n > 0) {
            replaced += '-';
            // The loop adds the last step itself, so a three-byte control moves `i` by 2 here and
            // by 1 there.
            i += n - 1;
        } else {
            replaced += static_cast<char>(c);
        }
    }
    std::string stem = text::trim(replaced);
    // Leading dots would make the file hidden. Removing them can uncover a space, as in ".. Gold",
    // hence the second trim afterwards.
    std::size_t dots = stem.find_first_not_of('.');
    stem = dots == std::string::npos ? std::string() : stem.substr(dots);
    stem = text::trim(stem);
    if (stem.empty()) return std::nullopt;
    if (stem.size() > MAX_STEM_BYTES) {
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no
        // character is split. If a three-byte character starts at byte 199, byte 200 is a
        // continuation, the cut moves to 199 and the character goes as a whole.
        std::size_t cut = MAX_STEM_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem;
}

// Different names can share one file name: "a/b" and "a:b" both give a-b.kvstyle. That is why
// unique_name checks the resulting file as well as the names.
std::string file_name_for(std::string_view name) {
    std::optional<std::string> stem = safe_stem(name);
    return (stem ? *stem : std::string(i18n::text("style_file.default_name"))) + std::string(EXTENSION);
}

// `retire` is handed on to file::replace. save and import_with pass the path of the style being
// replaced; rename passes nothing because it moves the file itself.
util::Result<void, Error> write_replacing(const fs::path& path, std::string_view text,
                                          const std::optional<fs::path>& retire) {
    if (auto made = make_parent(path); !made) return made;
    auto written = file::replace(path, text, true, retire);
    if (!written) return util::fail(Error::io(path, written.error().message));
    return {};
}

// The list position of a name is its place in the library. The last name also ends in a line
// break, and an empty list still writes a file holding a single line break.
util::Result<void, Error> Library::write_order(const fs::path& dir, const std::vector<std::string>& names) {
    if (dir.empty()) return util::fail(no_folder(".order"));
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += '\n';
        text += names[i];
    }
    text += '\n';
    return write_replacing(dir / ".order", text, std::nullopt);
}

// Returns the trimmed name if free, else the first free number from 2 up. With "Gold" and "Gold 2"
// present, "Gold 2" becomes "Gold 3". `except` is the file of a style being renamed, so that its
// own name does not count as taken.
std::string Library::unique_name(std::string_view name, const std::optional<fs::path>& except) const {
    auto taken = [&](const std::string& candidate) {
        std::string lowered = text::lower(candidate);
        for (const Entry& e : entries)
            if (text::lower(e.style.name) == lowered && !(except && file::same_file(e.path, *except)))
                return true;
        fs::path file = dir / file_name_for(candidate);
        std::error_code ec;
        // The status of the link itself is read, so a symbolic link that leads nowhere still
        // counts as a taken name.
        if (fs::exists(fs::symlink_status(file, ec)) && !(except && file::same_file(file, *except)))
            return true;
        return false;
    };
    std::string trimmed = text::trim(name);
    if (!taken(trimmed)) return trimmed;
    std::string base = trimmed;
    // The number is dropped only when the shorter name is taken too. With "Gold 2" present but no
    // "Gold", the number is treated as part of the name and the result is "Gold 2 2".
    if (std::optional<std::string> b = numbered_base(trimmed); b && taken(*b)) base = *b;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}", base, n);
        if (!taken(candidate)) return candidate;
    }
}

// A name that leaves no stem goes on as given; its file is then checked under the default name
// that file_name_for supplies.
std::string Library::free_name(std::string_view name) const {
    std::optional<std::string> stem = safe_stem(name);
    return unique_name(stem ? *stem : std::string(name), std::nullopt);
}

// Meant to run after reload(): it prefers the path as the library's entry spells it, and falls
// back to the written path when no entry is the same file.
StyleId Library::id_for(const fs::path& written) const {
    for (const Entry& e : entries)
        if (file::same_file(e.path, written)) return StyleId{e.path};
    return StyleId{written};
}

// Writes a style under a new name without ever replacing a file: when
// another process took the name meanwhile, the next free name is used.
// `name` is updated to the name finally used; the text follows it.
util::Result<fs::path, Error> Library::write_new(const fs::path& target_in, const std::string& text_in,
                                                 std::string& name) {
    fs::path target = target_in;
    if (dir.empty()) return util::fail(no_folder(target.filename()));
    std::string text = text_in;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Only a taken name leads to another round. A real write error ends the call at once,
        // because another name would not help.
        auto created = create_new(target, text);
        if (!created) return util::fail(created.error());
        if (*created) return target;
        // Taken meanwhile: the file now exists, so unique_name moves on.
        std::string next = unique_name(name, std::nullopt);
        auto parsed = Style::parse(text);
        // The name inside the text must follow the file name, so the text is parsed and written
        // out again. Text that does not parse is kept as it is and only the file name changes.
        if (parsed) {
            Style renamed = parsed->style;
            renamed.name = next;
            text = renamed.to_text();
        }
        name = next;
        target = dir / file_name_for(name);
    }
    return util::fail(Error::io(target, "no free style name"));
}

util::Result<StyleId, Error> Library::save(const Style& style, bool replace) {
    // The name is saved as its file stem, so that the file's text, the
    // library's name for it (the stem) and the order file all agree.
    std::optional<std::string> stem = safe_stem(style.name);
    if (!stem) return util::fail(Error::missing_name());
    if (dir.empty()) return util::fail(no_folder(file_name_for(*stem)));
    Style named = style;
    named.name = *stem;
    const Entry* found = find(named.name);
    // Without `replace` an existing name is no error: the code below gives the style the next free
    // name instead.
    if (found != nullptr && replace) {
        fs::path target = dir / file_name_for(named.name);
        // Copied out before anything is written, because reload() may replace the entries that
        // `found` points into.
        fs::path old = found->path;
        if (auto w = write_replacing(target, named.to_text(), old); !w) return util::fail(w.error());
        reload();
        return id_for(target);
    }
    named.name = unique_name(named.name, std::nullopt);
    // Taken before the write, so the new style is not in it yet and can be appended as the last
    // one.
    std::vector<std::string> order = names();
    auto written = write_new(dir / file_name_for(named.name), named.to_text(), named.name);
    if (!written) return util::fail(written.error());
    // Read only after write_new, which may have changed the name. Using the earlier name would put
    // a style in the order file that does not exist.
    order.push_back(named.name);
    log_order(write_order(dir, order));
    reload();
    return id_for(*written);
}

// Overwrites the stored settings with those of `params`, for the groups the style already holds.
// Name and file stay the same, so the order file needs no change and the id stays valid.
util::Result<StyleId, Error> Library::update(const StyleId& id, const FilmParams& params) {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    fs::path path = entry->path;
    Style style = entry->style.recaptured(params);
    if (auto w = write_replacing(path, style.to_text(), path); !w) return util::fail(w.error());
    reload();
    return StyleId{path};
}

util::Result<StyleId, Error> Library::rename(const StyleId& id, std::string_view new_name) {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    // Everything needed from the entry is copied first, as reload() at the end may leave the
    // pointer dangling.
    Style copy = entry->style;
    fs::path old = entry->path;
    std::string old_name = entry->style.name;
    std::vector<std::string> order = names();
    std::optional<std::string> stem = safe_stem(new_name);
    if (!stem) return util::fail(Error::missing_name());
    // Passing the old path lets a style take its own name again, or the same name in other letter
    // case, without getting a number.
    copy.name = unique_name(*stem, old);
    fs::path target = dir / file_name_for(copy.name);
    if (target != old && file::same_file(target, old)) {
        // Only the letter case changed, on a disk that ignores it.
        if (auto w = write_replacing(old, copy.to_text(), std::nullopt); !w) return util::fail(w.error());
        std::error_code ec;
        // A plain rename is used because the new spelling already resolves to this very file, and
        // a move that refuses existing names would see it as taken.
        fs::rename(old, target, ec);
        if (ec) return util::fail(Error::io(old, ec.message()));
    } else if (target == old) {
        if (auto w = write_replacing(target, copy.to_text(), std::nullopt); !w) return util::fail(w.error());
    } else {
        // A new name: the text is rewritten in place, then the file moves to
        // its new name in one step, so a crash at any moment leaves the style
        // under one name or the other, never both. Never moved over a file
        // another process made meanwhile: the next free name is taken then.
        for (int attempt = 0;; ++attempt) {
            // Repeated in each round because the name inside the text changes together with the
            // target.
            if (auto w = write_replacing(old, copy.to_text(), std::nullopt); !w) return util::fail(w.error());
            int e = rename_no_replace(old, target);
            if (e == 0) break;
            if (e != EEXIST || attempt == 1000) return util::fail(Error::io(old, std::strerror(e)));
            // Continues from the name just tried. If "Gold 2" was taken meanwhile and "Gold"
            // exists too, the next try is "Gold 3".
            copy.name = unique_name(copy.name, old);
            target = dir / file_name_for(copy.name);
        }
        sync_folder(dir);
    }
    // The name is exchanged where it stands, so a renamed style keeps its place in the list.
    for (std::string& n : order)
        if (n == old_name) n = copy.name;
    log_order(write_order(dir, order));
    reload();
    return id_for(target);
}

// Works on a copy of the entry and leaves the writing to save, which numbers the name when an
// earlier copy has it. The duplicate therefore goes to the end of the order, not next to its
// source.
util::Result<StyleId, Error> Library::duplicate(const StyleId& id) {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    Style copy = entry->style;
    copy.name = i18n::fill(i18n::text("style_file.copy_suffix"), {{"name", entry->style.name}});
    return save(copy, false);
}

util::Result<void, Error> Library::delete_(const StyleId& id) {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    fs::path path = entry->path;
    std::string name = entry->style.name;
    // Never a permanent delete: when the Trash refuses, the style stays.
    auto trashed = platform::trash(path);
    if (!trashed) return util::fail(Error::io(path, trashed.error()));
    // No reload has run yet, so the list still holds the trashed style and its name is taken out
    // by hand.
    std::vector<std::string> order = names();
    order.erase(std::remove(order.begin(), order.end(), name), order.end());
    log_order(write_order(dir, order));
    reload();
    return {};
}

// `index` counts in the list without the moved style. With A B C D, moving B to 2 first leaves A C
// D, then gives A C B D. An index past the end puts it last.
util::Result<void, Error> Library::move_to(const StyleId& id, std::size_t index) {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    // Valid because `entry` points into `entries` itself; names() must list the styles in that
    // same order for the position to fit.
    std::size_t position = static_cast<std::size_t>(entry - entries.data());
    std::vector<std::string> order = names();
    std::string name = order[position];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), name);
    // The order is all that this operation changes, so a failed write is returned here and not
    // merely logged.
    if (auto w = write_order(dir, order); !w) return w;
    reload();
    return {};
}

util::Result<fs::path, Error> Library::export_(const StyleId& id, const fs::path& destination) const {
    const Entry* entry = get(id);
    if (entry == nullptr) return util::fail(Error::not_found());
    auto text = text_of(entry->path);
    if (!text) return util::fail(text.error());
    if (is_style_file(destination)) {
        // The file the save dialog chose, and asked about when it was there.
        if (auto w = write_replacing(destination, *text, std::nullopt); !w) return util::fail(w.error());
        return destination;
    }
    // A name given without the extension gets it; nobody was asked about
    // that other file, so it is never replaced.
    fs::path target = destination;
    // Appended rather than exchanged, so "Gold.v2" becomes "Gold.v2.kvstyle" and keeps its own
    // dot.
    target += std::string(EXTENSION);
    auto created = create_new(target, *text);
    if (!created) return util::fail(created.error());
    if (!*created) return util::fail(Error::io(target, "a file of that name is already there"));
    return target;
}

util::Result<std::vector<fs::path>, Error> Library::export_to_folder(const std::vector<StyleId>& ids,
                                                                    const fs::path& folder) const {
    // The written paths, in the order of `ids`. The first error ends the run and returns no list;
    // files already written stay in the folder.
    std::vector<fs::path> out;
    for (const StyleId& id : ids) {
        const Entry* entry = get(id);
        if (entry == nullptr) return util::fail(Error::not_found());
        auto text = text_of(entry->path);
        if (!text) return util::fail(text.error());
        const std::string& name = entry->style.name;
        fs::path target = folder / file_name_for(name);
        for (std::uint64_t n = 2;; ++n) {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(target, ec))) {
                // Free a moment ago; written only while it still is.
                auto created = create_new(target, *text);
                if (!created) return util::fail(created.error());
                // When the name was taken between the check and the write, the loop goes on to the
                // next number, always built from the plain name: Gold, Gold 2, Gold 3.
                if (*created) break;
            }
            target = folder / file_name_for(fmt::format("{} {}", name, n));
        }
        out.push_back(target);
    }
    return out;
}

// Reads a file without changing the library and finds how it relates to it. `same` means nothing
// needs importing; `conflict` is set only when `same` is empty, for a style of that name with
// other content.
util::Result<Candidate, Error> Library::inspect(const fs::path& path) const {
    auto text = read_text(path);
    if (!text) return util::fail(text.error());
    auto parsed = Style::parse(*text);
    if (!parsed) return util::fail(parsed.error());
    Candidate c{path, std::move(parsed->style), std::move(parsed->warnings), std::move(*text), {}, {}};
    // The checks run from strongest to weakest match, and the first hit wins: the very same file,
    // then equal content and name, then equal content under another name.
    for (const Entry& e : entries)
        if (file::same_file(e.path, path)) {
            c.same = e.path;
            break;
        }
    std::string lowered = text::lower(c.style.name);
    if (!c.same)
        for (const Entry& e : entries)
            if (e.style.same_content(c.style) && text::lower(e.style.name) == lowered) {
                c.same = e.path;
                break;
            }
    if (!c.same)
        for (const Entry& e : entries)
            if (e.style.same_content(c.style)) {
                c.same = e.path;
                break;
            }
    if (!c.same)
        if (const Entry* e = find(c.style.name)) c.conflict = e->path;
    return c;
}

// An empty optional means the user's choice was to skip. A style that is already there gives its
// existing id, and nothing is written.
util::Result<std::optional<StyleId>, Error> Library::import_with(const Candidate& candidate,
                                                                 ImportChoice choice) {
    if (candidate.same) return std::optional<StyleId>(StyleId{*candidate.same});
    std::optional<std::string> stem = safe_stem(candidate.style.name);
    if (!stem) return util::fail(Error::missing_name());
    if (dir.empty()) return util::fail(no_folder(file_name_for(*stem)));
    // Without a conflict the choice plays no part, and the style is added as new.
    if (!candidate.conflict || choice == ImportChoice::KeepBoth) {
        std::string name = free_name(*stem);
        std::string text;
        // When the name stays the same, the file's own text is written unchanged, including its
        // layout. Only a new name makes it necessary to write the text anew.
        if (name == candidate.style.name) {
            text = candidate.text;
        } else {
            Style renamed = candidate.style;
            renamed.name = name;
            text = renamed.to_text();
        }
        std::vector<std::string> order = names();
        auto written = write_new(dir / file_name_for(name), text, name);
        if (!written) return util::fail(written.error());
        order.push_back(name);
        log_order(write_order(dir, order));
        reload();
        return std::optional<StyleId>(id_for(*written));
    }
    // From here on there is a conflict. After this line only replacing is left, which hands over
    // the old file's path together with the new text.
    if (choice == ImportChoice::Skip) return std::optional<StyleId>();
    fs::path target = dir / file_name_for(*stem);
    if (auto w = write_replacing(target, candidate.text, *candidate.conflict); !w) return util::fail(w.error());
    reload();
    return std::optional<StyleId>(id_for(target));
}

// True means the folder exists afterwards, whether or not it was there before. reveal_folder
// relies on this to have something to open.
bool Library::make_folder() const {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec) return true;
    diag::log(fmt::format("cannot make {}: {}", dir.string(), ec.message()));
    return false;
}

void Library::reveal_folder() const {
    if (make_folder()) finder::run(finder::open_path(dir), dir);
}

}  // namespace style::library
