// The suggest table of the registry: suggest_stocks' description (its call
// comes with the suggestion engine).
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"

namespace mcp::suggest {

Json schema() {
    Json properties = Json::object();
    properties["input"] = schema::text(
        "Absolute path of a JPEG, TIFF, PNG or HEIC. Default: the primary photo open in the window.");
    properties["subject"] = Json{
        {"type", "array"},
        {"items", Json{{"type", "string"}, {"enum", Json::array({"people", "landscape"})}}},
        {"description", "What you see in the photo."},
    };
    properties["kind"] = Json{
        {"type", "string"},
        {"enum", Json::array({"colour", "black_and_white"})},
        {"description",
         "Only this kind of film. Default: two colour films and a black and white one, or black and white only on a "
         "monochrome photo."},
    };
    return schema::tool(
        "Suggests 3 films for a photo, each with its reasons and cautions from Kavrik's film research, plus the "
        "measurements behind them (tone range, lightness, clipping, colour, warmth, hues; statistics, so estimates of "
        "what they suggest about the scene). Kavrik does not recognise what is in a photo: you do. Look at it and pass "
        "`subject`. Without `subject`, the photo comes back as an image so you can look and call again. Fixed rules: "
        "the same call gives the same answer. Reads only: writes no file and does not change the window. Try the "
        "suggestions with contact_sheet or window_set.",
        schema::object(std::move(properties)), Json{{"readOnlyHint", true}});
}

namespace {

Outcome suggest_stocks(const Json&) { return not_in_this_build("suggest_stocks"); }

}  // namespace

const std::array<Tool, 1> TOOLS = {{
    {"suggest_stocks", schema, suggest_stocks},
}};

}  // namespace mcp::suggest
