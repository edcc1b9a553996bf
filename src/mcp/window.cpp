// The window table of the registry: the descriptions of the four tools that
// work on the open window (their calls come with the window link).
#include "mcp/args.hpp"
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"

namespace mcp::window {

Json state_schema() {
    return schema::tool(
        "What the open Kavrik window shows: every photo in its list (place, path, label, stock, style, edited, "
        "selected) and the selection: the places, the primary photo with its settings, ready to pass to render with "
        "its path to see the same look (grain_seed included), its applied style, and which settings differ between "
        "the selected photos. Fails with a clear error if no window is open.",
        schema::object(Json::object()), Json{{"readOnlyHint", true}});
}

Json set_schema() {
    Json properties = Json::object();
    properties["stock"] = schema::text(
        "Stock slug. A photo already on this stock keeps its settings; another film keeps the user's grain settings, "
        "as choosing it in the panel does.");
    properties["style"] = schema::text("A style name from list_styles.");
    properties["settings"] = args::settings_schema();
    return schema::tool(
        "Changes the selected photos in the open Kavrik window, as the user would in the panel: the change shows at "
        "once and is one step of the app's undo (\u2318Z). Applied as render builds them: `style`, then `stock`, then "
        "`settings`. Everything is checked first, with the errors of render: a wrong value changes nothing. A setting "
        "is only written to the photos it applies to (paper settings skip slides, `filter` skips colour film); those "
        "are listed in `not_applicable`. Returns `changed` and the window's state. The user judges the result on "
        "screen.",
        schema::object(std::move(properties)),
        Json{{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}});
}

Json open_schema() {
    Json properties = Json::object();
    properties["paths"] = schema::texts("Absolute paths of JPEG, TIFF, PNG or HEIC photos, or of folders.");
    return schema::tool(
        "Loads photos or folders into the open Kavrik window's list, as dropping them on it does, and selects the "
        "first. A folder brings the photos right inside it. A photo already in the list is selected and keeps its "
        "settings. Returns the window's state.",
        schema::object(std::move(properties), {"paths"}),
        Json{{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}});
}

Json select_schema() {
    Json properties = Json::object();
    properties["places"] = Json{
        {"type", "array"},
        {"items", Json{{"type", "integer"}, {"minimum", 0}}},
        {"description", "Places in the list."},
    };
    return schema::tool(
        "Chooses which photos are selected in the open Kavrik window: one place shows that photo, several show them "
        "in the grid. The last place is the primary photo, whose values the panel shows. Places are those of "
        "window_state, from 0; variants of a file have one each. Selecting is not an undo step. Returns the window's "
        "state.",
        schema::object(std::move(properties), {"places"}),
        Json{{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}});
}

namespace {

Outcome window_state(const Json&) { return not_in_this_build("window_state"); }
Outcome window_set(const Json&) { return not_in_this_build("window_set"); }
Outcome window_open(const Json&) { return not_in_this_build("window_open"); }
Outcome window_select(const Json&) { return not_in_this_build("window_select"); }

}  // namespace

const std::array<Tool, 4> TOOLS = {{
    {"window_state", state_schema, window_state},
    {"window_set", set_schema, window_set},
    {"window_open", open_schema, window_open},
    {"window_select", select_schema, window_select},
}};

}  // namespace mcp::window
