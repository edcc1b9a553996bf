/*
 * Builds JSON objects that nest into one tool description: the field builders give the values for
 * the properties of object, whose result goes to tool as the input schema. Descriptions and names
 * are copied into strings, so the views passed in need to live only for the call.
 */
#include "mcp/schema.hpp"

#include <string>

namespace mcp::schema {

Json text(std::string_view description) {
    return Json{{"type", "string"}, {"description", std::string(description)}};
}

Json boolean(std::string_view description) {
    return Json{{"type", "boolean"}, {"description", std::string(description)}};
}

Json integer(std::int64_t minimum, std::int64_t maximum, std::string_view description) {
    return Json{{"type", "integer"}, {"minimum", minimum}, {"maximum", maximum}, {"description", std::string(description)}};
}

Json texts(std::string_view description) {
    return Json{{"type", "array"}, {"items", Json{{"type", "string"}}}, {"description", std::string(description)}};
}

Json object(Json properties, std::initializer_list<std::string_view> required) {
    Json out = Json::object();
    out["type"] = "object";
    out["properties"] = std::move(properties);
    // An empty list adds no "required" key at all, rather than an empty array.
    if (required.size() > 0) {
        Json names = Json::array();
        for (std::string_view name : required) names.push_back(std::string(name));
        out["required"] = std::move(names);
    }
    return out;
}

Json tool(std::string_view description, Json input_schema, Json annotations) {
    // Two arguments select the overload below, so this is not recursion, and both forms share the
    // same base fields.
    Json out = tool(description, std::move(input_schema));
    out["annotations"] = std::move(annotations);
    return out;
}

Json tool(std::string_view description, Json input_schema) {
    Json out = Json::object();
    out["description"] = std::string(description);
    out["inputSchema"] = std::move(input_schema);
    return out;
}

}  // namespace mcp::schema
