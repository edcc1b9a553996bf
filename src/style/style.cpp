// The style record, its file format and the moves between a style and an edit.
#include "style/style.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "style/fields.hpp"
#include "style/text.hpp"

namespace style {

namespace {

// Written by to_text as the `app` key. parse accepts that key but never reads it, so it has no
// effect on how a file is understood.
constexpr std::string_view APP = "Kavrik 0.8.0";
constexpr std::size_t SHOWN_CHARS = 40;

// The top-level keys that parse handles itself. A new section needs its name here too, or parse
// would both read it and report it as unknown, and to_text would write it twice.
constexpr std::string_view TOP_KEYS[] = {"app", "name", "notes", "version",
                                         "film", "negative", "print", "grain"};

bool is_top_key(std::string_view key) {
    return std::find(std::begin(TOP_KEYS), std::end(TOP_KEYS), key) != std::end(TOP_KEYS);
}

// Picks the sentence about what happens to a rejected value. A dot marks a setting inside a
// section, such as "grain.x", which gets its default; a key without one, such as "notes", is
// ignored. The film stock has a sentence of its own.
std::string_view instead_key(std::string_view key) {
    if (key == "film.stock") return "style_file.warning.instead.keep_film";
    if (key.find('.') != std::string_view::npos) return "style_file.warning.instead.default";
    return "style_file.warning.instead.ignored";
}

Warning unknown_warning(std::string_view key) {
    Warning w;
    w.kind = Warning::Kind::Unknown;
    w.key = shown(key);
    return w;
}

}  // namespace

// Builds the sentence when it is asked for, from the parts stored in the warning. Each kind uses
// only its own fields, so the others may be empty.
std::string Warning::text() const {
    switch (kind) {
        case Kind::NewerVersion:
            return i18n::fill(i18n::text("style_file.warning.newer_version"), {{"version", version}});
        case Kind::Unknown: return i18n::fill(i18n::text("style_file.warning.unknown"), {{"key", key}});
        case Kind::OutOfRange:
            return i18n::fill(i18n::text("style_file.warning.out_of_range"),
                              {{"key", key}, {"value", value}, {"used", used}});
        case Kind::Invalid:
            return i18n::fill(i18n::text("style_file.warning.invalid"),
                              {{"key", key},
                               {"value", value},
                               {"expected", expected},
                               {"instead", i18n::text(instead_key(key))}});
    }
    return {};
}

std::string Error::message() const {
    switch (kind) {
        case Kind::Syntax: return i18n::fill(i18n::text("style_file.error.syntax"), {{"error", text}});
        case Kind::MissingName: return std::string(i18n::text("style_file.error.missing_name"));
        case Kind::NotFound: return std::string(i18n::text("style_file.error.not_found"));
        case Kind::Io: {
            std::filesystem::path last = path.filename();
            // "styles/Gold.kvstyle" is shown as "Gold.kvstyle". A path that ends in a slash or a
            // dot entry has no useful last part and is shown whole.
            bool normal = !last.empty() && last != "." && last != "..";
            std::string shown_path = text::lossy(normal ? last.native() : path.native());
            return fmt::format("{}: {}", shown_path, error);
        }
    }
    return {};
}

// These makers fill only the fields that message() reads for their kind; the rest keep their
// defaults.
Error Error::syntax(std::string text) {
    Error e;
    e.kind = Kind::Syntax;
    e.text = std::move(text);
    return e;
}
Error Error::missing_name() {
    Error e;
    e.kind = Kind::MissingName;
    return e;
}
Error Error::io(std::filesystem::path path, std::string error) {
    Error e;
    e.kind = Kind::Io;
    e.path = std::move(path);
    e.error = std::move(error);
    return e;
}
Error Error::not_found() {
    Error e;
    e.kind = Kind::NotFound;
    return e;
}

// Shortens text from a file for use in a message. The limit is in characters, so text of 40
// accented letters passes whole although it has more than 40 bytes.
std::string shown(std::string_view text) {
    if (text::char_count(text) <= SHOWN_CHARS) return std::string(text);
    std::size_t chars = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the other bytes are counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Stops on the first byte of character 41, which makes `i` a character boundary and
            // the cut text valid.
            if (chars == SHOWN_CHARS) break;
            ++chars;
        }
    }
    return std::string(text.substr(0, i)) + "…";
}

// Key and value come from the file and may be of any length, so both are shortened. `expected` is
// the program's own text and is kept whole.
Warning invalid(std::string_view key, std::string_view value, std::string expected) {
    Warning w;
    w.kind = Warning::Kind::Invalid;
    w.key = shown(key);
    w.value = shown(value);
    w.expected = std::move(expected);
    return w;
}

std::string line(std::string_view key, const Value& value) {
    return key_text(key) + " = " + inline_text(value) + "\n";
}

// Fails only on broken syntax or a missing name. Every other problem becomes a warning and reading
// goes on, and what is not understood is kept so that to_text can write it back.
util::Result<Parsed, Error> Style::parse(std::string_view file_text) {
    ParsedDocument doc = parse_document(file_text);
    if (!doc.table) {
        const ParseFailure& f = doc.failure;
        if (f.line)
            return util::fail(Error::syntax(i18n::fill(i18n::text("style_file.error.syntax_line"),
                                                       {{"line", *f.line}, {"message", f.message}})));
        return util::fail(Error::syntax(f.message));
    }
    const Table& top = *doc.table;

    Parsed out;
    Style& style = out.style;
    std::vector<Warning>& warnings = out.warnings;

    const Value* name = top.find("name");
    // A name that is not text counts as missing, and so does one that is empty after trimming.
    const std::string* name_text = name != nullptr ? name->string() : nullptr;
    if (name_text == nullptr) return util::fail(Error::missing_name());
    style.name = text::trim(*name_text);
    if (style.name.empty()) return util::fail(Error::missing_name());

    if (const Value* version = top.find("version")) {
        const std::int64_t* v = version->integer();
        // A newer version is only a warning. No version at all, or version 1, passes silently,
        // while 0, a negative number or a value that is not an integer is reported as invalid.
        if (v != nullptr && *v > 1) {
            Warning w;
            w.kind = Warning::Kind::NewerVersion;
            w.version = *v;
            warnings.push_back(w);
        } else if (v == nullptr || *v < 1) {
            warnings.push_back(invalid("version", inline_text(*version),
                                       std::string(i18n::text("style_file.expected.integer_from_1"))));
        }
    }

    if (const Value* notes = top.find("notes")) {
        if (const std::string* s = notes->string())
            style.notes = *s;
        else
            warnings.push_back(
                invalid("notes", inline_text(*notes), std::string(i18n::text("style_file.expected.text"))));
    }

    // One working record for all sections: read_group puts the file's settings into it and
    // capture_group takes them out again. The style thus stores values in the form capture gives,
    // not as the file spelled them.
    FilmParams scratch = FilmParams::defaults_for(Stock::None);
    for (Group group : all_groups) {
        std::string_view section_name = group_name(group);
        const Value* section = top.find(section_name);
        // A missing section leaves the group out of the style, whereas an empty one stores the
        // group with an empty table, and stored_groups lists it.
        if (section == nullptr) continue;
        const Table* table = section->table();
        if (table == nullptr) {
            warnings.push_back(invalid(section_name, inline_text(*section),
                                       std::string(i18n::text("style_file.expected.section"))));
            // A section name used for a plain value, such as grain = 3, is kept among the others
            // and written back by to_text.
            style.others.set(section_name, *section);
            continue;
        }
        fields::ReadResult read = fields::read_group(group, *table, scratch, warnings);
        Table captured = fields::capture_group(group, scratch);
        Table stored;
        // Only keys that read_group accepted are stored. Without this filter, settings absent from
        // the file would be saved as if the user had chosen their defaults.
        for (auto& [key, value] : captured.entries)
            if (std::find(read.accepted.begin(), read.accepted.end(), key) != read.accepted.end())
                stored.entries.emplace_back(key, value);
        style.groups[group] = std::move(stored);

        Table unknown;
        for (const auto& [key, value] : table->entries) {
            // Looked up is wider than accepted: a known key with a bad value belongs to read_group
            // and must not be reported here as unknown too.
            if (std::find(read.looked_up.begin(), read.looked_up.end(), key) != read.looked_up.end())
                continue;
            // Retired settings, dropped without a word.
            if ((group == Group::Negative && key == "storage") || (group == Group::Grain && key == "focus"))
                continue;
            warnings.push_back(unknown_warning(fmt::format("{}.{}", section_name, key)));
            unknown.entries.emplace_back(key, value);
        }
        if (!unknown.empty()) style.unrecognised[group] = std::move(unknown);
        if (!read.extras.empty()) style.extras[group] = std::move(read.extras);
    }

    for (const auto& [key, value] : top.entries) {
        if (is_top_key(key)) continue;
        warnings.push_back(unknown_warning(key));
        style.others.set(key, value);
    }
    return out;
}

// The order matters: a key written after a [section] heading belongs to that section, so plain
// top-level values come first and tables last. The version is always 1, also for a style read from
// a newer file.
std::string Style::to_text() const {
    std::string out = "version = 1\n";
    out += line("name", name);
    if (!notes.empty()) out += line("notes", notes);
    out += line("app", std::string(APP));
    // First of two passes over the others: plain values here, tables after the groups, where their
    // headings cannot capture other keys.
    for (const auto& [key, value] : others.entries)
        if (value.table() == nullptr) out += line(key, value);
    for (const auto& [group, table] : groups) {
        out += fmt::format("\n[{}]\n", group_name(group));
        const Table* extra = nullptr;
        if (auto it = extras.find(group); it != extras.end()) extra = &it->second;
        for (const auto& [key, value] : table.entries) {
            // Extra members of a setting are joined with the setting's own value, because the same
            // key written twice would not be valid.
            const Value* members = extra != nullptr ? extra->find(key) : nullptr;
            if (members != nullptr && members->table() != nullptr) {
                Table merged;
                if (const Table* t = value.table())
                    merged = *t;
                else
                    merged.set("value", value);
                for (const auto& [m, mv] : members->table()->entries) merged.set(m, mv);
                out += line(key, Value(std::move(merged)));
            } else {
                out += line(key, value);
            }
        }
        if (extra != nullptr)
            for (const auto& [key, value] : extra->entries)
                if (!table.contains(key)) out += line(key, value);
        if (auto it = unrecognised.find(group); it != unrecognised.end())
            for (const auto& [key, value] : it->second.entries) out += line(key, value);
    }
    for (const auto& [key, value] : others.entries)
        if (const Table* t = value.table()) {
            out += '\n';
            out += table_document(key, *t);
        }
    return out;
}

// Stores only the groups in `list`. A group left out is absent from the style, and apply then
// leaves those settings as they are.
Style Style::capture(const FilmParams& params, std::string_view name, std::span<const Group> list) {
    Style style;
    style.name = text::trim(name);
    for (Group g : list) style.groups[g] = fields::capture_group(g, params);
    return style;
}

// Starts from a copy of `params` and overwrites only what the style stores. Warnings are dropped
// here; the caller gets just the resulting settings.
FilmParams Style::apply(const FilmParams& params) const {
    FilmParams out = params;
    std::vector<Warning> ignored;
    for (const auto& [group, table] : groups) fields::read_group(group, table, out, ignored);
    return out;
}

// Keeps the set of groups, the name, the notes and the kept unknown keys; only the tables are
// taken anew. A style with just Film and Grain still has just those two afterwards.
Style Style::recaptured(const FilmParams& params) const {
    Style copy = *this;
    for (auto& [group, table] : copy.groups) table = fields::capture_group(group, params);
    return copy;
}

std::vector<Group> Style::stored_groups() const {
    std::vector<Group> out;
    for (const auto& [group, table] : groups) out.push_back(group);
    return out;
}

// Gives nothing when the style has no film group, or when that group holds no stock as text.
std::optional<Stock> Style::stock() const {
    auto it = groups.find(Group::Film);
    if (it == groups.end()) return std::nullopt;
    const Value* v = it->second.find("stock");
    if (v == nullptr || v->string() == nullptr) return std::nullopt;
    return film::stock::from_slug(*v->string());
}

// Compares `params` with what they would be after applying the style, not with the stored tables.
// A stored table may lack settings; those come from `params` on both sides and cannot count as
// modified.
std::vector<Group> Style::modified_groups(const FilmParams& params) const {
    FilmParams styled = apply(params);
    std::vector<Group> out;
    for (const auto& [group, table] : groups)
        if (!(fields::capture_group(group, params) == fields::capture_group(group, styled))) out.push_back(group);
    return out;
}

// The name is left out on purpose: inspect uses this to find the same style under another name,
// and compares names separately.
bool Style::same_content(const Style& other) const {
    return notes == other.notes && groups == other.groups && others == other.others &&
           unrecognised == other.unrecognised && extras == other.extras;
}

// The defaults are those of the stock in `params`, so choosing a stock with its own starting
// values does not by itself mark the groups that follow from it.
std::vector<Group> changed_groups(const FilmParams& params) {
    FilmParams defaults = FilmParams::defaults_for(params.stock);
    std::vector<Group> out;
    for (Group g : all_groups)
        if (!(fields::capture_group(g, params) == fields::capture_group(g, defaults))) out.push_back(g);
    return out;
}

std::vector<std::pair<std::string, std::string>> changed_settings(const FilmParams& params) {
    FilmParams defaults = FilmParams::defaults_for(params.stock);
    std::vector<std::pair<std::string, std::string>> out;
    for (Group g : all_groups) {
        Table now = fields::capture_group(g, params);
        Table base = fields::capture_group(g, defaults);
        for (const auto& [key, value] : now.entries) {
            if (key == "stock") continue;
            // A setting that the defaults do not have at all counts as changed, just like one with
            // another value.
            const Value* b = base.find(key);
            if (b != nullptr && *b == value) continue;
            // Text goes out bare, while other values take the form they have in a style file.
            out.emplace_back(key, value.string() != nullptr ? *value.string() : inline_text(value));
        }
    }
    return out;
}

// Looks at the last part of the path only. "Gold.KVSTYLE" passes; "Gold.kvstyle.bak" does not, and
// neither does ".kvstyle", which is a hidden file without an extension.
bool is_style_file(const std::filesystem::path& path) {
    std::filesystem::path last = path.filename();
    if (last.empty() || last == "." || last == "..") return false;
    const std::string& name = last.native();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    // Also keeps the loop below within bounds, since it reads exactly seven characters.
    if (ext.size() != 7) return false;
    constexpr std::string_view want = "kvstyle";
    for (std::size_t i = 0; i < 7; ++i) {
        char c = ext[i];
        // Lowers ASCII letters by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

}  // namespace style
