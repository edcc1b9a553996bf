// TOML documents read into insertion-ordered tables, and the inline rendering
// of values. The TOML library keeps its tables sorted, so the document's own
// order is recovered from the source position of every key.
#include "style/value.hpp"

#include <algorithm>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace style {

// A linear scan, first match wins. The pointer leads into entries, so appending through set may
// leave it dangling.
const Value* Table::find(std::string_view key) const {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

Value* Table::find(std::string_view key) {
    for (auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

// An existing key keeps its position, so changing a setting does not move its line when the table
// is written back.
void Table::set(std::string_view key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries.emplace_back(std::string(key), std::move(value));
}

// Equal sizes plus a match for each key here are enough only because keys are unique within a
// table. Nested tables compare the same way, while arrays compare in order. The variant's type
// counts too: integer 1 differs from float 1.0, and a table holding a NaN is not equal even to its
// own copy.
bool Table::operator==(const Table& other) const {
    if (entries.size() != other.entries.size()) return false;
    for (const auto& [k, v] : entries) {
        const Value* w = other.find(k);
        if (w == nullptr || !(*w == v)) return false;
    }
    return true;
}

namespace {

// Thrown out of the conversion when a value nests too deeply.
struct TooDeep {
    // Where the offending table or array begins; 0 when the reader gave no position.
    std::size_t line = 0;
};

// Declared early because from_table and from_node call each other, one level deeper each time.
Value from_node(const toml::node& node, std::size_t depth);

// The document itself is depth 0, so a table at depth 192 is still read and one at 193 throws. The
// check comes before any work on the entries, which bounds the recursion.
Table from_table(const toml::table& table, std::size_t depth) {
    if (depth > MAX_VALUE_DEPTH) throw TooDeep{table.source().begin.line};
    struct Item {
        toml::source_position at;
        std::string key;
        const toml::node* node;
    };
    std::vector<Item> items;
    items.reserve(table.size());
    for (auto&& [key, node] : table) items.push_back({key.source().begin, std::string(key.str()), &node});
    // The column decides between keys on one line: { b = 1, a = 2 } keeps b before a, although the
    // library hands over a first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.at.line != b.at.line) return a.at.line < b.at.line;
        return a.at.column < b.at.column;
    });
    Table out;
    out.entries.reserve(items.size());
    for (const Item& item : items) out.entries.emplace_back(item.key, from_node(*item.node, depth + 1));
    return out;
}

// Flags given here replace the formatter's defaults, so strings come out as single-line quoted
// text with their non-ASCII characters unescaped. inline_text relies on this, since its result
// must fit on one line.
std::string toml_text(const toml::node& node) {
    std::ostringstream s;
    s << toml::toml_formatter(node, toml::format_flags::allow_unicode_strings);
    return s.str();
}

// Only tables and arrays are checked against the depth limit: a number directly inside an array at
// depth 192 is at 193 and still passes.
Value from_node(const toml::node& node, std::size_t depth) {
    switch (node.type()) {
        case toml::node_type::table: return Value(from_table(*node.as_table(), depth));
        case toml::node_type::array: {
            if (depth > MAX_VALUE_DEPTH) throw TooDeep{node.source().begin.line};
            Array out;
            for (const toml::node& item : *node.as_array()) out.push_back(from_node(item, depth + 1));
            return Value(std::move(out));
        }
        case toml::node_type::string: return Value(std::string(node.as_string()->get()));
        case toml::node_type::integer: return Value(node.as_integer()->get());
        case toml::node_type::floating_point: return Value(node.as_floating_point()->get());
        case toml::node_type::boolean: return Value(node.as_boolean()->get());
        case toml::node_type::date:
        case toml::node_type::time:
        // Dates and times are turned back into TOML text, so they can be written out later without
        // quotes and do not become strings.
        case toml::node_type::date_time: return Value(DateTime{toml_text(node)});
        case toml::node_type::none: break;
    }
    return Value();
}

bool bare_key(std::string_view key) {
    // Needed because all_of is true for an empty range; an empty key has to be written as "".
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::string string_text(const std::string& s) {
    return toml_text(toml::value<std::string>(s));
}

// NaN and the infinities are handled first, since their names hold neither "." nor "e" and would
// otherwise gain ".0". A whole number such as 2 ends as "2.0"; as plain "2" it would be read back
// as an integer and no longer equal the stored value.
std::string float_text(double d) {
    if (d != d) return "nan";
    if (d == std::numeric_limits<double>::infinity()) return "inf";
    if (d == -std::numeric_limits<double>::infinity()) return "-inf";
    std::string t = fmt::format("{}", d);
    // TOML floats need a fraction or an exponent.
    if (t.find_first_of(".eE") == std::string::npos) t += ".0";
    return t;
}

}  // namespace

ParsedDocument parse_document(std::string_view text) {
    ParsedDocument out;
    // This must run before toml::parse, whose own recursion on dotted keys is what the measure
    // guards against.
    if (auto line = deep_keys_line(text)) {
        out.failure.message = fmt::format("keys nested more than {} tables deep", MAX_KEY_DEPTH);
        out.failure.line = *line;
        return out;
    }
    try {
        toml::table doc = toml::parse(text);
        // A throw from the conversion leaves out.table unset, so a caller never sees a half-filled
        // table.
        out.table = from_table(doc, 0);
    } catch (const toml::parse_error& e) {
        out.failure.message = std::string(e.description());
        // Positions are 1-based, so 0 means unknown and the line stays empty.
        if (e.source().begin.line > 0) out.failure.line = e.source().begin.line;
    } catch (const TooDeep& e) {
        out.failure.message = fmt::format("values nested more than {} deep", MAX_VALUE_DEPTH);
        if (e.line > 0) out.failure.line = e.line;
    }
    return out;
}

// A single pass that tracks just enough syntax to tell key dots from other dots. A header needs no
// case of its own: its "[" is met while key is still true and is passed over, so [a.b.c] counts 2
// dots. The count runs on through the inline tables of a statement: a.b = { c.d = 1, e.f = 2 }
// counts 3.
std::optional<std::size_t> deep_keys_line(std::string_view text) {
    // The open inline tables ('{') and arrays ('[') of the statement; keys
    // are read at its start and after '{' or ',' inside an inline table.
    std::vector<char> open;
    bool key = true;
    std::size_t line = 1, start = 1, dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            // A line break inside an open array or inline table continues the statement, so the
            // count and its start line are kept.
            if (open.empty()) {
                key = true;
                dots = 0;
                start = line;
            }
        } else if (c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '"' || c == '\'') {
            // Strings are skipped whole, in keys as well as values: a quoted key "a.b" adds no
            // dots, and brackets or "#" inside a string change nothing.
            const bool multi = text.substr(i, 3) == std::string(3, c);
            const std::size_t from = i + (multi ? 3 : 1);
            std::size_t end = from;
            while (end < text.size()) {
                // Only double-quoted strings have escapes; in a single-quoted one a backslash is
                // an ordinary character and cannot hide the closing quote.
                if (c == '"' && text[end] == '\\') {
                    end += 2;
                    continue;
                }
                if (multi ? text.substr(end, 3) == std::string(3, c) : (text[end] == c || text[end] == '\n')) break;
                ++end;
            }
            // The jump below passes over these line breaks, so they are counted here. The clamps
            // matter when a backslash is the last character: end += 2 then lands beyond the text.
            line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())),
                                                        text.begin() + static_cast<std::ptrdiff_t>(std::min(end, text.size())), '\n'));
            // Leaves i on the last character consumed, as the loop adds one. An unclosed
            // single-line string stops just before its line break, so the main loop still sees the
            // break and counts the line.
            i = multi ? end + 2 : (end < text.size() && text[end] == '\n' ? end - 1 : end);
        } else if (key) {
            // The 65th dot of a statement gives it up. After "=" key is false, so the dot in 1.5
            // is not counted.
            if (c == '.' && ++dots > MAX_KEY_DEPTH) return start;
            if (c == '=') key = false;
            if (c == '}' && !open.empty() && open.back() == '{') {  // an empty inline table
                open.pop_back();
                key = false;
            }
        } else if (c == '{' || c == '[') {
            open.push_back(c);
            if (c == '{') key = true;
        } else if ((c == '}' || c == ']') && !open.empty()) {
            // A comma starts a new key only directly inside an inline table; in [1.5, 2.5] the
            // innermost bracket is "[" and the dots stay uncounted.
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back() == '{') {
            key = true;
        }
    }
    return std::nullopt;
}

// One overload per alternative of Value::data, so a type added to the variant will not compile
// until it is handled here. Arrays and tables recurse, giving [ 1, 2 ] and { a = 1, b = 2 } on one
// line.
std::string inline_text(const Value& value) {
    struct Visitor {
        std::string operator()(const std::string& s) const { return string_text(s); }
        std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
        std::string operator()(double d) const { return float_text(d); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const DateTime& d) const { return d.text; }
        std::string operator()(const Array& a) const {
            if (a.empty()) return "[]";
            std::string out = "[ ";
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i > 0) out += ", ";
                out += inline_text(a[i]);
            }
            return out + " ]";
        }
        std::string operator()(const Table& t) const {
            if (t.empty()) return "{}";
            std::string out = "{ ";
            for (std::size_t i = 0; i < t.entries.size(); ++i) {
                if (i > 0) out += ", ";
                out += key_text(t.entries[i].first) + " = " + inline_text(t.entries[i].second);
            }
            return out + " }";
        }
    };
    return std::visit(Visitor{}, value.data);
}

std::string key_text(std::string_view key) {
    if (bare_key(key)) return std::string(key);
    std::string out = "\"";
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        unsigned code = c;
        std::size_t len = 1;
        // C1 controls (U+0080..U+009F) arrive as the two bytes C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < key.size()) {
            unsigned char c2 = static_cast<unsigned char>(key[i + 1]);
            if (c2 >= 0x80 && c2 <= 0x9F) {
                code = c2;
                len = 2;
            }
        }
        if (code == '"') {
            out += "\\\"";
        } else if (code == '\\') {
            out += "\\\\";
        } else if (code < 32 || code == 127 || len == 2) {
            // Other bytes from 0x80 up belong to characters of their own
            // (É is C3 89): copied, never escaped one by one.
            out += fmt::format("\\u{:04X}", code);
        } else {
            out.append(key.substr(i, len));
        }
        // Skips the second byte of an escaped pair; the loop itself adds the other one.
        i += len - 1;
    }
    return out + "\"";
}

namespace {

// Expects header to be quoted already where needed. The header line is written even for an empty
// table, so the table still exists when read back.
void write_table_body(std::string& out, const std::string& header, const Table& table) {
    out += "[" + header + "]\n";
    // Plain entries go first because a line after a subtable's header would belong to that
    // subtable. For { s = { y = 2 }, x = 1 } under grain this gives [grain], x = 1, then
    // [grain.s], y = 2. Arrays of tables count as plain entries and are written inline.
    for (const auto& [k, v] : table.entries)
        if (v.table() == nullptr) out += key_text(k) + " = " + inline_text(v) + "\n";
    for (const auto& [k, v] : table.entries)
        if (const Table* sub = v.table()) {
            out += "\n";
            write_table_body(out, header + "." + key_text(k), *sub);
        }
}

}  // namespace

// The key is taken as one name, not a path: "a.b" gives the header ["a.b"], not a table b inside
// a.
std::string table_document(std::string_view key, const Table& table) {
    std::string out;
    write_table_body(out, key_text(key), table);
    return out;
}

}  // namespace style
