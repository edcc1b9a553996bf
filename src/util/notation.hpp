#pragma once
// The structured text notation of the window's small stored state: named
// records, lists, options and enumeration variants, e.g.
//
//   Persisted(recent: ["/a.jpg"], open_dir: Some("/photos"), toured: true)
//
// parse() reads any value generically (so unknown fields can be skipped
// whole); the owners of each record then read their fields strictly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace util::notation {

// One value of the notation.
struct Value {
    enum class Kind : std::uint8_t {
        Ident,   // a bare identifier, maybe with arguments: Some(3), Jpeg, true, Preset(...)
        Number,  // an integer or floating-point number, as written
        String,  // a quoted string, unescaped
        Group,   // ( ... ) or [ ... ] without a name before it
    };
    Kind kind = Kind::Ident;
    std::string text;                     // identifier, number text or string
    bool has_args = false;                // Ident followed by "(...)"
    bool square = false;                  // Group written with [ ]
    std::vector<Value> items;             // arguments or group items
    std::vector<std::string> item_names;  // field names of "name: value" items ("" when none)
};

// Reads one whole value; only white space and // comments may follow it.
// The error names what is wrong and the byte offset.
util::Result<Value, std::string> parse(std::string_view text);

// A string literal: \" \\ \n \t \r escaped, other control bytes as \u{..};
// every other byte as it is.
std::string quote(std::string_view text);

// A float as the notation writes it: "4.0", "0.5", "NaN", "inf", "-inf".
std::string float_text(float value);

// Whether `v` is the bare identifier `word` (no arguments).
bool is_word(const Value& v, std::string_view word);

// The record's fields when `v` is a record: a group, or an identifier with
// arguments when `name` is empty or equal to it. Null otherwise.
const Value* record_of(const Value& v, std::string_view name);

}  // namespace util::notation
