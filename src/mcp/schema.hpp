#pragma once
// Small builders for the tools' JSON Schema descriptions.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "mcp/tool.hpp"

namespace mcp::schema {

// {"type": "string", "description"}.
Json text(std::string_view description);
// {"type": "boolean", "description"}.
Json boolean(std::string_view description);
// {"type": "integer", "minimum", "maximum", "description"}.
Json integer(std::int64_t minimum, std::int64_t maximum, std::string_view description);
// {"type": "array", "items": {"type": "string"}, "description"}.
Json texts(std::string_view description);
// {"type": "object", "properties", "required" (left out when empty)}.
Json object(Json properties, std::initializer_list<std::string_view> required = {});
// A tool's description object.
Json tool(std::string_view description, Json input_schema, Json annotations);
// The same without "annotations" (render).
Json tool(std::string_view description, Json input_schema);

}  // namespace mcp::schema
