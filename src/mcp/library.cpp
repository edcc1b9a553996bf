// The library tools: the vocabulary of the other tools (stocks, controls,
// saved styles) and saving a look as a style.
#include <fmt/format.h>

#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"
#include "request/catalog.hpp"
#include "request/check.hpp"
#include "style/group.hpp"
#include "style/library.hpp"
#include "style/text.hpp"

namespace mcp::library {

namespace {

// Built during static initialisation. The schema functions that use it must therefore not be
// called from another file's static initialisers, since the order between files is not fixed.
const Json READ_ONLY = Json{{"readOnlyHint", true}};

Json list_stocks_schema() {
    return schema::tool(
        "The film stocks Kavrik simulates: slug (used by the other tools), name, kind (colour negative, slide, B/W) "
        "and box ISO.",
        schema::object(Json::object()), READ_ONLY);
}

Json list_controls_schema() {
    Json properties = Json::object();
    properties["stock"] = schema::text("Stock slug for the defaults (default portra400).");
    return schema::tool("The controls render accepts in `settings`: key, type, accepted values and the default for a stock.",
                        schema::object(std::move(properties)), READ_ONLY);
}

Json list_styles_schema() {
    return schema::tool(
        "The user's saved styles (.kvstyle): name, the groups each sets, its stock, the settings it changes from that "
        "stock's defaults, and file, in the user's order (the first nine take the keys 1\u20139 in the app).",
        schema::object(Json::object()), READ_ONLY);
}

Json save_style_schema() {
    Json properties = Json::object();
    properties["name"] = schema::text("Name of the style.");
    properties["stock"] = schema::text("Stock slug (default: the base style's, else portra400).");
    properties["style"] = schema::text(
        "A style name from list_styles, or the path of an .kvstyle file, to start from. Its stock is kept.");
    properties["settings"] = args::settings_schema();
    // The four names are written out three times: in this enum, in the tool's description and in
    // the error text of groups_of. What is accepted is decided by style::group_from_name, so a new
    // group has to be added in all of these places.
    properties["groups"] = Json{
        {"type", "array"},
        {"items", Json{{"type", "string"}, {"enum", Json::array({"film", "negative", "print", "grain"})}}},
        {"description", "Groups to store (default: those that changed, see above)."},
    };
    properties["notes"] = schema::text("Free text stored in the style.");
    properties["replace"] = schema::boolean(
        "Replace a style with the same name (the old file goes to the Trash) instead of saving under a free name. "
        "Default false.");
    // Marked destructive because `replace` can take an existing style out of the library, even
    // though the default call does not.
    return schema::tool(
        "Saves a look as a style (.kvstyle) in the user's library, so it shows in the app and in list_styles and "
        "render takes it as `style`. Built like render: `stock`, an optional base `style`, then `settings` over both. "
        "Only the groups (film, negative, print, grain) that differ from the stock's factory values are saved, plus "
        "film when `stock` is given or the base style has one, unless `groups` says otherwise; the other groups stay "
        "untouched when the style is applied. A taken name is not overwritten unless `replace` (then the old file "
        "goes to the Trash): it is saved under a free name, and the reply says so in `renamed_from`.",
        schema::object(std::move(properties), {"name"}),
        Json{{"readOnlyHint", false}, {"destructiveHint", true}, {"idempotentHint", false}});
}

Outcome list_stocks(const Json&) { return Content{content::pretty(request::catalog::list_stocks())}; }

// Without a `stock` argument the optional stays empty and the choice of defaults is left to the
// catalog. A given slug is resolved first, so an unknown one ends the call with an error and no
// list is returned.
Outcome list_controls(const Json& arguments) {
    std::optional<film::stock::Stock> stock;
    if (const Json* value = args::member(arguments, "stock")) {
        if (!value->is_string()) return util::fail(args::expected_string("stock", *value));
        auto found = request::stock(value->get_ref<const std::string&>());
        if (!found) return util::fail(std::move(found.error()));
        stock = *found;
    }
    return Content{content::pretty(request::catalog::list_controls(stock))};
}

Outcome list_styles(const Json&) { return Content{content::pretty(request::catalog::list_styles())}; }

// The groups to store: those given, or those that changed (film first when
// the look names its stock).
util::Result<std::vector<style::Group>, std::string> groups_of(const Json& arguments, const request::Built& built) {
    // Given groups are kept in the order they came, and repeats are not removed here. They replace
    // the automatic choice completely: with ["grain"] the film group is not added, even if `stock`
    // was given.
    std::vector<style::Group> groups;
    if (const Json* given = args::member(arguments, "groups")) {
        if (!given->is_array()) return util::fail(std::string("groups must be an array"));
        for (const Json& item : *given) {
            std::optional<style::Group> group;
            // `group` stays empty both for an unknown name and for an element that is not a
            // string, so one message covers the two. The element 3 is reported as "unknown group
            // 3".
            if (item.is_string()) group = style::group_from_name(item.get_ref<const std::string&>());
            if (!group) return util::fail(fmt::format("unknown group {} (film, negative, print, grain)", compact(item)));
            groups.push_back(*group);
        }
    } else {
        groups = style::changed_groups(built.params);
        // A stock can be named by the argument or by the base style. Naming one does not by itself
        // put Film among the changed groups, so it is added here unless it is already there. With
        // a stock given and just a grain setting changed, [grain] becomes [film, grain].
        const bool names_stock = built.stock.has_value() || (built.style && built.style->stock().has_value());
        if (names_stock && std::find(groups.begin(), groups.end(), style::Group::Film) == groups.end())
            groups.insert(groups.begin(), style::Group::Film);
    }
    // An empty `groups` array ends here too, so save_style gets at least one group to capture.
    if (groups.empty())
        return util::fail(std::string(
            "nothing to save: no setting differs from the stock's factory values (pass `settings`, `stock` or "
            "`groups`)"));
    return groups;
}

// Works in three steps: check all arguments, save, then describe what was stored. The library is
// opened only after the last argument has been read, so a bad `notes` or `replace` leaves the
// saved styles as they were.
Outcome save_style(const Json& arguments) {
    const Json* name = args::member(arguments, "name");
    if (name == nullptr) return util::fail(std::string("name is required"));
    if (!name->is_string()) return util::fail(args::expected_string("name", *name));
    // A reference into `arguments`, not a copy; it stays valid because the arguments outlive this
    // call.
    const std::string& asked = name->get_ref<const std::string&>();
    auto built = args::build_params(arguments);
    if (!built) return util::fail(std::move(built.error()));
    auto groups = groups_of(arguments, *built);
    if (!groups) return util::fail(std::move(groups.error()));
    style::Style captured = style::Style::capture(built->params, asked, *groups);
    auto notes = args::string(arguments, "notes");
    if (!notes) return util::fail(std::move(notes.error()));
    // The outer level is the result of reading the argument, the inner one tells whether it was
    // given. Without it the captured style's notes are left alone.
    if (*notes) captured.notes = **notes;
    auto replace = args::flag(arguments, "replace");
    if (!replace) return util::fail(std::move(replace.error()));

    style::library::Library library = style::library::Library::open_default();
    auto saved = library.save(captured, *replace);
    if (!saved) return util::fail(fmt::format("cannot save the style: {}", saved.error().message()));
    // The answer is built from the stored entry and not from `captured`, since saving may have
    // picked another name. A missing entry is an error of its own, whose text tells the user that
    // the save itself went through.
    const style::library::Entry* entry = library.get(*saved);
    if (entry == nullptr) return util::fail(std::string("the style was saved but cannot be read back"));

    Json stored = Json::array();
    for (style::Group group : entry->style.stored_groups()) stored.push_back(std::string(style::group_name(group)));
    const auto stock = entry->style.stock();
    Json answer = Json::object();
    answer["saved"] = request::shown(entry->path);
    answer["name"] = entry->style.name;
    answer["groups"] = std::move(stored);
    // The key is present in each answer: a style that stores no stock gives null, so a client can
    // tell this from a missing field.
    answer["stock"] = stock ? Json(std::string(film::stock::slug(*stock))) : Json(nullptr);
    // The comparison uses the trimmed name, so that spaces around it do not count as renaming. "
    // Dusk " stored as "Dusk" gives no `renamed_from`; "Dusk" stored as "Dusk 2" does, with the
    // name as it was asked for.
    if (entry->style.name != style::text::trim(asked)) answer["renamed_from"] = asked;
    if (!built->warnings.empty()) answer["warnings"] = built->warnings;
    return Content{content::pretty(answer)};
}

}  // namespace

// The handlers and schema functions above are local to this file, and this table is the way to
// reach them from outside. A tool missing here cannot be called.
const std::array<Tool, 4> TOOLS = {{
    {"list_stocks", list_stocks_schema, list_stocks},
    {"list_controls", list_controls_schema, list_controls},
    {"list_styles", list_styles_schema, list_styles},
    {"save_style", save_style_schema, save_style},
}};

}  // namespace mcp::library
