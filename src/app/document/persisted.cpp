/*
 * Turns the window's remembered state into text and back, and keeps that text in one file. Reading
 * is tolerant: each field is taken on its own, an unusable one keeps its default, and the result
 * is then marked as not clean. StateFile::open loads the record and puts a copy of an unclean file
 * aside before store() may replace it. When the old content could not be read or copied, the file
 * is frozen and store() writes nothing.
 */
#include "app/document/persisted.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "file/file.hpp"
#include "folders/folders.hpp"
#include "util/notation.hpp"
#include "util/text.hpp"

namespace app::persisted {

namespace fs = std::filesystem;
using util::notation::Value;

namespace {

// --- writing ---

std::string path_text(const fs::path& path) {
    // Text must be valid UTF-8, so any other path is written as a list of its byte values: the
    // bytes 0x61 0xFF become "[97, 255]". path_of reads both forms.
    const std::string& bytes = path.native();
    if (util::text::valid_utf8(bytes)) return util::notation::quote(bytes);
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ", ";
        // The inner cast matters where char is signed: without it the byte 0xFF would print as
        // 4294967295 and path_of would refuse it.
        out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    }
    return out + "]";
}

template <class T, class Write>
std::string option_text(const std::optional<T>& value, Write write) {
    return value ? fmt::format("Some({})", write(*value)) : std::string("None");
}

template <class List, class Write>
std::string list_text(const List& list, Write write) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ", ";
        out += write(list[i]);
    }
    return out + "]";
}

// The field names must match those preset_of looks for.
std::string preset_text(const Preset& p) {
    return fmt::format("(name: {}, options: {}, ticked: {})", util::notation::quote(p.name),
                       export_::options::to_text(p.options), p.ticked);
}

// --- reading ---

std::optional<fs::path> path_of(const Value& v) {
    std::string bytes;
    if (v.kind == Value::Kind::String) {
        bytes = v.text;
    } else if (v.kind == Value::Kind::Group && v.square) {
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            const Value& b = v.items[i];
            // At most three digits and nothing else, so stoi cannot throw: "255" passes, while
            // "256", "-1" and "1.5" do not. One bad byte refuses the whole path, since leaving it
            // out would name another file.
            if (!v.item_names[i].empty() || b.kind != Value::Kind::Number || b.text.empty() ||
                b.text.size() > 3 || b.text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            const int n = std::stoi(b.text);
            if (n > 255) return std::nullopt;
            bytes += static_cast<char>(static_cast<unsigned char>(n));
        }
    } else {
        return std::nullopt;
    }
    // A zero byte would end the path early once it is passed on as a C string.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return fs::path(std::move(bytes));
}

std::optional<bool> bool_of(const Value& v) {
    if (util::notation::is_word(v, "true")) return true;
    if (util::notation::is_word(v, "false")) return false;
    return std::nullopt;
}

std::optional<std::string> text_of(const Value& v) {
    if (v.kind != Value::Kind::String) return std::nullopt;
    return v.text;
}

// None, or Some(x): the inner value; false when it is neither.
bool option_of(const Value& v, const Value*& inner) {
    // A null `inner` with a true result means None, so callers must test the result before the
    // pointer.
    if (util::notation::is_word(v, "None")) {
        inner = nullptr;
        return true;
    }
    if (v.kind == Value::Kind::Ident && v.has_args && v.text == "Some" && v.items.size() == 1 &&
        v.item_names[0].empty()) {
        inner = &v.items[0];
        return true;
    }
    return false;
}

// An optional value read with `read`; false when the value is unusable.
template <class T, class ReadOne>
bool optional_of(const Value& v, std::optional<T>& out, ReadOne read_one) {
    // `out` is written only on success or for None; an unusable value leaves it as it was.
    const Value* inner = nullptr;
    if (!option_of(v, inner)) return false;
    if (!inner) {
        out.reset();
        return true;
    }
    auto got = read_one(*inner);
    if (!got) return false;
    out = std::move(*got);
    return true;
}

// A list read element by element; unusable elements are left out (and
// make the read unclean).
template <class T, class ReadOne>
bool list_of(const Value& v, std::vector<T>& out, ReadOne read_one, bool& clean) {
    // Only a value that is not a square-bracketed list fails as a whole; a list whose elements are
    // all unusable still succeeds, as an empty one.
    if (v.kind != Value::Kind::Group || !v.square) return false;
    out.clear();
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        std::optional<T> got;
        // An element written with a name does not belong in a list and counts as unusable.
        if (v.item_names[i].empty()) got = read_one(v.items[i]);
        if (got) {
            out.push_back(std::move(*got));
        } else {
            clean = false;
        }
    }
    return true;
}

// The field names a record gives more than once.
std::set<std::string> named_twice(const Value& record) {
    std::set<std::string> seen;
    std::set<std::string> twice;
    for (const std::string& name : record.item_names)
        if (!seen.insert(name).second) twice.insert(name);
    return twice;
}

// One preset: name required; options and ticked default when missing or
// unusable; a number that is not finite counts as unusable.
std::optional<Preset> preset_of(const Value& v, bool& clean) {
    const Value* record = util::notation::record_of(v, "Preset");
    if (!record) return std::nullopt;
    Preset p;
    bool named = false;
    const std::set<std::string> twice = named_twice(*record);
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        const std::string& name = record->item_names[i];
        const Value& value = record->items[i];
        // Neither value of a repeated field is taken, as nothing tells which one is right. A
        // repeated "name" therefore loses the whole preset.
        if (twice.count(name)) {
            clean = false;
            continue;
        }
        if (name == "name") {
            if (auto text = text_of(value)) {
                p.name = std::move(*text);
                named = true;
            }
        } else if (name == "options") {
            auto options = export_::options::from_value(value);
            if (!options) {
                clean = false;
            } else {
                p.options = std::move(*options);
                // Only the border goes back to its default; the other options that were read stay.
                if (!std::isfinite(p.options.border)) {
                    p.options.border = export_::options::ExportOptions{}.border;
                    clean = false;
                }
            }
        } else if (name == "ticked") {
            if (auto b = bool_of(value)) {
                p.ticked = *b;
            } else {
                clean = false;
            }
        }
    }
    // The caller's list_of leaves the preset out and marks the read unclean.
    if (!named) return std::nullopt;
    return p;
}

// One section's open state: both fields required.
std::optional<SectionOpen> section_of(const Value& v) {
    const Value* record = util::notation::record_of(v, "Section");
    // Stricter than a preset: any repeated name refuses the section, as there is no useful default
    // for half of it.
    if (!record || !named_twice(*record).empty()) return std::nullopt;
    std::optional<std::uint64_t> id;
    std::optional<bool> open;
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        const Value& value = record->items[i];
        if (record->item_names[i] == "id" && value.kind == Value::Kind::Number) {
            std::uint64_t n = 0;
            const char* end = value.text.data() + value.text.size();
            auto [at, ec] = std::from_chars(value.text.data(), end, n);
            // The number must use up the whole text, so "12" is taken but "1.5" and "-3" are not.
            // A value too large for 64 bits sets ec and is refused as well.
            if (ec == std::errc() && at == end) id = n;
        } else if (record->item_names[i] == "open") {
            open = bool_of(value);
        }
    }
    if (!id || !open) return std::nullopt;
    return SectionOpen{*id, *open};
}

// Reads one field of the record into `r`; false when its value is unusable.
bool read_field(Persisted& r, std::string_view name, const Value& v, bool& clean) {
    if (name == "recent") return list_of(v, r.recent, path_of, clean);
    if (name == "open_dir") return optional_of(v, r.open_dir, path_of);
    if (name == "export_dir") return optional_of(v, r.export_dir, path_of);
    if (name == "export_preset") return optional_of(v, r.export_preset, text_of);
    if (name == "export_presets") {
        // `clean` is captured by reference, so a preset that is kept but lost one of its fields
        // still marks the whole read unclean.
        return optional_of(v, r.export_presets, [&](const Value& list) -> std::optional<std::vector<Preset>> {
            std::vector<Preset> out;
            if (!list_of(list, out, [&](const Value& e) { return preset_of(e, clean); }, clean)) return std::nullopt;
            return out;
        });
    }
    if (name == "toured") {
        auto b = bool_of(v);
        if (!b) return false;
        r.toured = *b;
        return true;
    }
    if (name == "searched") return list_of(v, r.searched, text_of, clean);
    if (name == "sections") {
        if (!list_of(v, r.sections, section_of, clean)) return false;
        // Sections past the limit are cut from the end. The read then counts as unclean, so open()
        // keeps a copy of the full list.
        if (r.sections.size() > SECTIONS_KEPT) {
            r.sections.resize(SECTIONS_KEPT);
            clean = false;
        }
        return true;
    }
    return true;  // a field of another version: skipped
}

}  // namespace

// The field names must match those in read_field. Equal records must give equal text, because
// store() compares texts to decide whether to write.
std::string Persisted::to_text() const {
    auto path = [](const fs::path& p) { return path_text(p); };
    auto text = [](const std::string& s) { return util::notation::quote(s); };
    return fmt::format(
        "Persisted(recent: {}, open_dir: {}, export_dir: {}, export_preset: {}, export_presets: {}, toured: {}, "
        "searched: {}, sections: {})",
        list_text(recent, path), option_text(open_dir, path), option_text(export_dir, path),
        option_text(export_preset, text),
        option_text(export_presets, [](const std::vector<Preset>& list) { return list_text(list, preset_text); }),
        toured, list_text(searched, text),
        list_text(sections, [](const SectionOpen& s) { return fmt::format("(id: {}, open: {})", s.id, s.open); }));
}

std::vector<Preset> Persisted::ticked_presets() const {
    std::vector<Preset> out;
    if (!export_presets) return out;
    for (const Preset& p : *export_presets)
        if (p.ticked) out.push_back(p);
    return out;
}

Preset& Persisted::selected_preset() {
    // The list has to exist before ensure() and position() are given it. When the selected name is
    // not found, the first preset is used. The returned reference points into export_presets and
    // ends when that list is replaced or resized.
    if (!export_presets) export_presets = presets::factory();
    export_tab::ensure(export_preset, *export_presets);
    return (*export_presets)[export_tab::position(*export_presets, *export_preset).value_or(0)];
}

void Persisted::put_in_view(const fs::path& photo) {
    // The old entry goes first, so the photo is listed once and moves to the front, even when its
    // path was spelled differently.
    std::erase_if(recent, [&](const fs::path& p) { return ::file::same_path(p, photo); });
    recent.insert(recent.begin(), photo);
    if (recent.size() > RECENT_KEPT) recent.resize(RECENT_KEPT);
    open_dir = photo.parent_path();
}

void Persisted::remember_search(std::string query) {
    // A repeated search moves to the front: with "a", "b" stored, searching "b" gives "b", "a".
    // The oldest falls off the end past the limit.
    std::erase(searched, query);
    searched.insert(searched.begin(), std::move(query));
    if (searched.size() > SEARCHES_KEPT) searched.resize(SEARCHES_KEPT);
}

Read read(std::string_view text) {
    Read out;
    auto parsed = util::notation::parse(text);
    const Value* record = parsed ? util::notation::record_of(*parsed, "Persisted") : nullptr;
    // Text that does not parse, or is not a Persisted record, gives all defaults.
    if (!record) {
        out.clean = false;
        return out;
    }
    const std::set<std::string> twice = named_twice(*record);
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        const std::string& name = record->item_names[i];
        if (name.empty() || twice.count(name)) {
            out.clean = false;
            continue;
        }
        Persisted trial = out.record;  // a field that fails leaves nothing half-read behind
        // out.clean is passed along, so a field can be accepted and still mark the read unclean,
        // for instance when a list lost one element.
        if (read_field(trial, name, record->items[i], out.clean)) {
            out.record = std::move(trial);
        } else {
            out.clean = false;
        }
    }
    return out;
}

void complete(Persisted& record) {
    // Only a missing list gets the factory presets; a stored empty list counts as present.
    if (!record.export_presets) record.export_presets = presets::factory();
    export_tab::settle(record.export_preset, *record.export_presets);
}

std::optional<fs::path> state_file() {
    // Without a path, open() gives the defaults and store() writes nothing.
    if (diag::posing()) return std::nullopt;
    auto folder = folders::library(folders::Kind::State);
    if (!folder) return std::nullopt;
    return *folder / STATE_FILE_NAME;
}

std::pair<StateFile, Persisted> StateFile::open(const std::optional<fs::path>& path) {
    StateFile f;
    f.m_path = path;
    if (!path) return {std::move(f), Persisted{}};
    auto bytes = ::file::read(*path);
    if (!bytes) {
        // A missing file is an ordinary first start: defaults, and store() may create it.
        if (bytes.error().kind == ::file::ErrorKind::NotFound) return {std::move(f), Persisted{}};
        diag::log(fmt::format("cannot read {}: {}; the window state is not kept", path->string(),
                              bytes.error().message));
        // The file exists but its content is unknown, so it is frozen to keep store() from
        // overwriting it.
        f.m_frozen = true;
        return {std::move(f), Persisted{}};
    }
    Read got = read(*bytes);
    if (!got.clean) {
        const fs::path copy(path->native() + ".bad");
        if (auto kept = ::file::write(copy, *bytes); kept) {
            diag::log(fmt::format("window state partly unreadable; kept as {}", copy.string()));
        } else {
            diag::log(fmt::format("window state partly unreadable; cannot keep a copy: {}", kept.error().message));
            // With no copy kept, the original is the only place that still holds the unreadable
            // parts.
            f.m_frozen = true;
        }
    }
    // Lets store() skip the write while the record still gives the text already on disk. The move
    // comes last, because the parse and the copy above need the bytes.
    f.m_last_text = std::move(*bytes);
    return {std::move(f), std::move(got.record)};
}

bool StateFile::store(const Persisted& record) {
    // False means that nothing is kept, either for want of a path or because open() froze the
    // file.
    if (!m_path || m_frozen) return false;
    std::string text = record.to_text();
    if (text == m_last_text) return true;
    std::error_code error;
    // The error is not looked at here; if the folder is still missing, the write below fails and
    // reports it.
    if (m_path->has_parent_path()) fs::create_directories(m_path->parent_path(), error);
    auto written = ::file::write(*m_path, text);
    if (!written) {
        // Only the first failure in a row is logged; a successful write makes the next failure
        // count as new. m_last_text stays unchanged on failure, so the next call tries again.
        if (!m_failing) diag::log(fmt::format("cannot write {}: {}", m_path->string(), written.error().message));
        m_failing = true;
        return false;
    }
    m_failing = false;
    m_last_text = std::move(text);
    return true;
}

}  // namespace app::persisted
