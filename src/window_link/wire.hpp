#pragma once
// The window link's wire format: one command line from the client, one answer
// line from the window, both UTF-8 JSON ended by a line feed.
//
//   "State"                                            (also {"State":null})
//   {"Edit":{"stock":null,"style":null,"settings":[["grain","40"]]}}
//   {"Open":{"paths":["/photos/a.jpg"]}}
//   {"Select":{"places":[0,2]}}
//
//   {"Ok":<any JSON value>}  or  {"Err":"text"}
//
// The readers follow the rules of tagged records: names are case-sensitive,
// unknown payload keys are skipped, a key given twice is refused, a payload
// may be an array of its fields in order, white space is free and nothing may
// follow the value. Their error texts name the fault and end with
// " at line {} column {}" (columns count bytes; 0 when the text ended before
// the first byte of a line).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace window_link {

// What a client asks of the open window.
struct Command {
    enum class Kind : std::uint8_t {
        State,   // describe the window
        Edit,    // change the selected photos
        Open,    // add photos or folders to the list
        Select,  // choose the selected photos by place
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    Kind kind = Kind::State;
    std::optional<std::string> stock;  // Edit: a stock slug
    std::optional<std::string> style;  // Edit: a style name
    Pairs settings;                    // Edit: (setting key, value text) in order
    std::vector<std::string> paths;    // Open: file-system paths as given
    std::vector<std::size_t> places;   // Select: places in the photo list, from 0

    static Command state();
    static Command edit(std::optional<std::string> stock, std::optional<std::string> style, Pairs settings);
    static Command open(std::vector<std::string> paths);
    static Command select(std::vector<std::size_t> places);

    bool operator==(const Command&) const = default;
};

// What the window answers: a JSON value, or an error text.
using Reply = util::Result<nlohmann::json, std::string>;

// The command as compact JSON (Edit's keys in the order stock, style,
// settings; absent texts as null), without the line feed.
std::string command_text(const Command& command);

// Reads one command line (its line feed may be included). The error is the
// reader's text.
util::Result<Command, std::string> read_command(std::string_view line);

// The answer as one line: {"Ok":value} or {"Err":text}, compact, object keys
// sorted, then a line feed.
std::string answer_line(const Reply& reply);

// Reads one answer line. The outer error is the reader's text (the line is no
// answer); otherwise the window's reply.
util::Result<Reply, std::string> read_answer(std::string_view line);

}  // namespace window_link
