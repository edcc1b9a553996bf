// The four tools that work on the open window: each checks its arguments,
// sends one command over the window link and gives the window's answer.
#include <fmt/format.h>

#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"
#include "mcp/window.hpp"
#include "window_link/client.hpp"

namespace mcp::window {

// Takes no arguments, and window_state ignores any it is sent.
Json state_schema() {
    return schema::tool(
        "What the open Kavrik window shows: every photo in its list (place, path, label, stock, style, edited, "
        "selected) and the selection: the places, the primary photo with its settings, ready to pass to render with "
        "its path to see the same look (grain_seed included), its applied style, and which settings differ between "
        "the selected photos. Fails with a clear error if no window is open.",
        schema::object(Json::object()), Json{{"readOnlyHint", true}});
}

// All three keys are optional, and window_set has no check of its own that at least one is there.
Json set_schema() {
    Json properties = Json::object();
    properties["stock"] = schema::text(
        "Stock slug. A photo already on this stock keeps its settings; another film keeps the user's grain settings, "
        "as choosing it in the panel does.");
    properties["style"] = schema::text("A style name from list_styles.");
    // Shares its source with args::settings, which reads the same object in window_set.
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

// "paths" is required here and again in list_member, since the call checks its arguments itself.
// No minimum length is set: an empty list passes both and goes to the window.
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

// The minimum of 0 is checked again in window_select. There is no upper limit here, because only
// the window knows how long its list is.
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

Outcome ask(const window_link::Command& command) {
    // The outer result fails with the link, the inner one with the window; the agent gets either
    // as a plain error text. `*asked` may be read only once the outer test has passed.
    auto asked = window_link::ask(command);
    if (!asked) return util::fail(std::move(asked.error()));
    if (!*asked) return util::fail(std::move(asked->error()));
    return Content{content::pretty(**asked)};
}

namespace {

// A required list member: present (null counts) and an array.
util::Result<const Json*, std::string> list_member(const Json& arguments, std::string_view key, std::string_view what) {
    // The pointer given back refers into `arguments` and is good only as long as they are. Unlike
    // args::member, this lookup does not take null for absent: {"paths": null} is told that an
    // array was expected, not that the key is required.
    const Json* value = nullptr;
    if (arguments.is_object()) {
        if (auto it = arguments.find(key); it != arguments.end()) value = &*it;
    }
    if (value == nullptr) return util::fail(fmt::format("{} is required", key));
    if (!value->is_array()) return util::fail(fmt::format("{}: expected an array of {}", key, what));
    return value;
}

// The qualified name matters here and below: a bare `ask` would also find window_link::ask through
// the type of its argument.
Outcome window_state(const Json&) { return window::ask(window_link::Command::state()); }

Outcome window_set(const Json& arguments) {
    // The three arguments are checked in the order stock, style, settings, and the first wrong one
    // is reported. The single command goes out after all the checks, so an error here leaves the
    // window untouched.
    std::optional<std::string> stock;
    // A null stock counts as left out. Only the type is tested at this point; whether the slug
    // names a film is not looked at.
    if (const Json* given = args::member(arguments, "stock")) {
        if (!given->is_string()) return util::fail(args::expected_string("stock", *given));
        stock = given->get<std::string>();
    }
    auto style = args::style(arguments);
    if (!style) return util::fail(std::move(style.error()));
    auto settings = args::settings(arguments);
    if (!settings) return util::fail(std::move(settings.error()));
    return window::ask(window_link::Command::edit(std::move(stock), std::move(*style), std::move(*settings)));
}

Outcome window_open(const Json& arguments) {
    auto list = list_member(arguments, "paths", "paths");
    if (!list) return util::fail(std::move(list.error()));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < (*list)->size(); ++i) {
        // `list` holds a pointer: `*list` is that pointer and `**list` the array.
        const Json& item = (**list)[i];
        // Counted from 0, so a wrong second path is reported as paths[1].
        const std::string key = fmt::format("paths[{}]", i);
        if (!item.is_string()) return util::fail(fmt::format("{}: expected a path (a string), got {}", key, compact(item)));
        // Used only as a check: its result is dropped, and the text sent to the window is the
        // caller's own. One refused path refuses the whole call, so no part of the list is opened.
        if (auto path = args::path(key, item.get_ref<const std::string&>()); !path)
            return util::fail(std::move(path.error()));
        paths.push_back(item.get<std::string>());
    }
    return window::ask(window_link::Command::open(std::move(paths)));
}

Outcome window_select(const Json& arguments) {
    auto list = list_member(arguments, "places", "whole numbers");
    if (!list) return util::fail(std::move(list.error()));
    // Order and repeats are passed on as given; the order counts, since the last place becomes the
    // primary photo.
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < (*list)->size(); ++i) {
        const Json& item = (**list)[i];
        const auto place = args::whole(item);
        // The sign has to be tested before the cast below, which would turn -1 into the largest
        // size_t.
        if (!place || *place < 0)
            return util::fail(fmt::format("places[{}]: expected a place (a whole number), got {}", i, compact(item)));
        places.push_back(static_cast<std::size_t>(*place));
    }
    return window::ask(window_link::Command::select(std::move(places)));
}

}  // namespace

// These names also stand in texts the agent reads: the suggest tool points to window_set and
// window_open, and the select description to window_state. A rename has to reach those too.
const std::array<Tool, 4> TOOLS = {{
    {"window_state", state_schema, window_state},
    {"window_set", set_schema, window_set},
    {"window_open", open_schema, window_open},
    {"window_select", select_schema, window_select},
}};

}  // namespace mcp::window
