#pragma once
// The agent server's tools: one constant record per tool, its description
// for tools/list and its call. Every call takes the call's arguments (any
// JSON value, normally an object) and gives content items or one error text;
// the server turns the text into a result with "isError" true.
//
// JSON here is nlohmann::json, whose objects are sorted maps: every object
// the server writes has its keys in ascending byte order at every depth.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace mcp {

using Json = nlohmann::json;

// The content items of one tool result, in order.
using Content = std::vector<Json>;
// What a call gives: its items, or the error text for the agent.
using Outcome = util::Result<Content, std::string>;

struct Tool {
    std::string_view name;                  // unique in the registry, matched byte for byte
    Json (*schema)();                       // "description", "inputSchema", "annotations" (render has none)
    Outcome (*call)(const Json& arguments);
};

// The tools/list entries: each tool's schema with "name" set, in order.
Json tools_list(std::span<const Tool> tools);

// The tool named exactly `name` (no trimming, case counts), or null.
const Tool* find(std::span<const Tool> tools, std::string_view name);

// The names joined by ", ", in order.
std::string names(std::span<const Tool> tools);

// A value as one line of compact JSON (strings keep their quotes), bytes
// that are not UTF-8 replaced: how error texts show what they refuse.
std::string compact(const Json& value);

}  // namespace mcp
