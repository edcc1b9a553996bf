#pragma once
// The TOML values a style keeps: an insertion-ordered table, so that a style
// file is written back in its own order (the TOML reader sorts its keys).
// Reading and inline rendering go through the TOML library in value.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace style {

struct Value;

// A date, time or date-time, kept as its TOML text (written back as is).
struct DateTime {
    std::string text;
    bool operator==(const DateTime&) const = default;
};

using Array = std::vector<Value>;

// Key = value entries in insertion order. Two tables are equal when they hold
// the same keys with equal values, whatever the order.
struct Table {
    std::vector<std::pair<std::string, Value>> entries;

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, else appends.
    void set(std::string_view key, Value value);
    bool empty() const;
    std::size_t size() const;
    bool operator==(const Table& other) const;
};

struct Value {
    std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> data;

    Value() : data(std::int64_t{0}) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::int64_t i) : data(i) {}
    Value(int i) : data(std::int64_t{i}) {}
    Value(double d) : data(d) {}
    Value(bool b) : data(b) {}
    Value(DateTime d) : data(std::move(d)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Table t) : data(std::move(t)) {}

    const std::string* string() const { return std::get_if<std::string>(&data); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&data); }
    const double* floating() const { return std::get_if<double>(&data); }
    const bool* boolean() const { return std::get_if<bool>(&data); }
    const Table* table() const { return std::get_if<Table>(&data); }
    Table* table() { return std::get_if<Table>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }

    bool operator==(const Value& other) const { return data == other.data; }
};

// Defined once Value is complete: clang instantiates the pair inside.
inline bool Table::empty() const { return entries.empty(); }
inline std::size_t Table::size() const { return entries.size(); }

// A TOML document read into ordered tables, or the reader's failure.
struct ParseFailure {
    std::string message;            // the reader's own message, without its report
    std::optional<std::size_t> line;  // 1-based line of the error position, if any
};
struct ParsedDocument {
    std::optional<Table> table;     // set on success
    ParseFailure failure;           // meaningful when table is empty
};
// Refuses (as a failure with its line) a text whose key paths name more than
// MAX_KEY_DEPTH tables, and values nested more than MAX_VALUE_DEPTH deep, so
// that whatever it reads is also written back readable.
ParsedDocument parse_document(std::string_view text);

// The TOML reader builds the tables of a dotted key or header by recursion:
// a few kilobytes of "a.a.a…" would overflow the stack. Every TOML text from
// outside is measured first: at most this many dots in the key paths of one
// statement (a header, or a key = value line with the keys of its inline
// tables), counted outside strings and comments.
inline constexpr std::size_t MAX_KEY_DEPTH = 64;
// The first line of a statement whose key paths hold more dots than that;
// none when every statement fits.
std::optional<std::size_t> deep_keys_line(std::string_view text);

// How deeply a style keeps unknown values: written back, a dotted section
// entry becomes an inline table, and the TOML reader takes 256 levels.
inline constexpr std::size_t MAX_VALUE_DEPTH = 192;

// A key as written before " = ": bare when it is non-empty ASCII letters,
// digits, "-" and "_", else between double quotes (\" \\ and \uXXXX escapes).
std::string key_text(std::string_view key);

// The TOML inline rendering of a value ("x" with escapes, 12.5, [1, 2],
// { a = 1 }), as the TOML library writes it.
std::string inline_text(const Value& value);

// The standard TOML text of a one-entry document holding key = table:
// the header line "[key]" then its lines (nested tables as their own headers).
std::string table_document(std::string_view key, const Table& table);

}  // namespace style
