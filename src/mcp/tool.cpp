/*
 * Walks a table of tool records from front to back to list, find or name them, so results keep the
 * table's order and the first of two equal names is the one found.
 */
#include "mcp/tool.hpp"

namespace mcp {

Json tools_list(std::span<const Tool> tools) {
    Json list = Json::array();
    for (const Tool& tool : tools) {
        Json entry = tool.schema();
        entry["name"] = std::string(tool.name);
        list.push_back(std::move(entry));
    }
    return list;
}

const Tool* find(std::span<const Tool> tools, std::string_view name) {
    for (const Tool& tool : tools) {
        if (tool.name == name) return &tool;
    }
    return nullptr;
}

std::string names(std::span<const Tool> tools) {
    std::string out;
    for (const Tool& tool : tools) {
        if (!out.empty()) out += ", ";
        out += tool.name;
    }
    return out;
}

// With dump's default handler a byte that is not UTF-8 would throw while an error text is being
// made.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace mcp
