#pragma once
// JSON-RPC 2.0 over lines, the protocol half of the agent server: one input
// line is one message; a request (an object with an "id") gets exactly one
// compact answer line, everything else none.
//
//   answer(line)  UTF-8 check -> trim -> parse -> request? -> method
//                 ping | initialize | tools/list | tools/call (handle)
//
// Nothing here touches standard input or output (server.hpp does).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mcp/tool.hpp"

namespace mcp {

inline constexpr std::int64_t PARSE_ERROR = -32700;       // unreadable line
inline constexpr std::int64_t METHOD_NOT_FOUND = -32601;  // none of the four methods
inline constexpr std::int64_t INVALID_PARAMS = -32602;    // tools/call without a known tool

// Containers nested deeper than this are refused as a parse error, so that
// no answer or error text has to walk a value of unbounded depth.
inline constexpr int MAX_DEPTH = 128;

// The protocol versions initialize echoes; any other request gets the first.
inline constexpr std::string_view PROTOCOL_VERSIONS[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// The text initialize hands the agent (1,869 bytes).
extern const std::string_view INSTRUCTIONS;

// {"error": {"code", "message"}, "id", "jsonrpc": "2.0"}.
Json error(const Json& id, std::int64_t code, std::string_view message);

// The result of initialize for these params.
Json initialize(const Json& params);

// Carries out one tools/call: the answer with {"content", "isError"}, or the
// error answer when the params name no tool. A tool that fails or throws
// gives "isError" true and its text as the one text item.
Json handle(const Json& id, const Json& params, std::span<const Tool> tools);

// The answer to one input line (its line feed included, if it has one): the
// compact answer followed by a line feed, or none when the line gets no
// answer (blank lines, notifications, batches, anything without an "id").
std::optional<std::string> answer(std::string_view line, std::span<const Tool> tools);

// The answer line to an input line longer than `cap` bytes.
std::string too_long(std::size_t cap);

// A value written as one answer line: compact JSON and a line feed.
std::string line_of(const Json& answer);

}  // namespace mcp
