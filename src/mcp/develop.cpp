// The develop table of the registry, and the descriptions of render_batch
// and contact_sheet.
#include "mcp/develop.hpp"

#include "mcp/args.hpp"
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"

namespace mcp::develop {

// Describes the arguments to the client and reads none of them. The ranges and defaults are
// written out here, apart from the handler's code, so a change to either has to be carried over to
// the other.
Json render_batch_schema() {
    Json properties = Json::object();
    properties["inputs"] = schema::texts(
        "Absolute paths of JPEG, TIFF, PNG or HEIC photos, or of folders: a folder brings the photos right inside it, "
        "not those of its subfolders.");
    properties["save_to_folder"] = schema::text("Absolute path of an existing folder to write into.");
    properties["stock"] = schema::text("Stock slug (default: the style's, else portra400).");
    properties["style"] = schema::text(
        "A style name from list_styles, or the path of an .kvstyle file. Applied over the stock's defaults; "
        "`settings` go over both.");
    properties["settings"] = args::settings_schema();
    properties["file_format"] = Json{
        {"type", "string"},
        {"enum", Json::array({"jpeg", "tiff"})},
        {"description", "JPEG or 16-bit TIFF (default jpeg). Not to be confused with the `format` setting (the film format)."},
    };
    properties["quality"] = schema::integer(60, 100, "JPEG quality (default 95). No effect on a TIFF.");
    properties["long_side"] = schema::integer(
        256, 8192,
        "Long side of the written files in pixels; a smaller photo is not enlarged (default: each photo's size). The "
        "grain keeps its physical scale.");
    properties["clean_exif"] = schema::boolean(
        "Write the files without EXIF: no position, serial numbers, owner, dates or camera data (default false: each "
        "input's EXIF is copied). The ICC profile and the XMP outside EXIF (rating, keywords) stay, and so does "
        "Kavrik's record of how it was made.");
    properties["instagram"] = args::instagram_schema("each photo");
    // Only `inputs` and `save_to_folder` are required. Existing files are never replaced, hence
    // not destructive; a repeated call writes further files under new names, hence not idempotent.
    return schema::tool(
        "Renders several photos with one look (stock, optional style, settings) at full resolution and writes them "
        "into a folder, in order. A file is named like the app's exports, {name}_{film}_{iso}, and never replaces one "
        "that exists (name 1.jpg). A photo that fails does not stop the rest. Returns `saved` (input and file "
        "written), `failed` (input and error), every setting used and `effective`; no previews: try the look with "
        "render first. It can take minutes.",
        schema::object(std::move(properties), {"inputs", "save_to_folder"}),
        Json{{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", false}});
}

Json contact_sheet_schema() {
    Json properties = Json::object();
    properties["input"] = schema::text("Absolute path of a JPEG, TIFF, PNG or HEIC.");
    // Leaving this out and passing an empty array are different: the first means all stocks, the
    // second is refused by stocks_of.
    properties["stocks"] = schema::texts("Stock slugs (default all).");
    properties["style"] = schema::text(
        "A style name from list_styles, or the path of an .kvstyle file, applied over each stock (the style's own "
        "stock is replaced by each tile's).");
    // The general settings schema is reused here, but contact_sheet refuses a `stock` key among
    // the settings and points to `stocks`.
    properties["settings"] = args::settings_schema();
    // The 512 in the text repeats TILE_SIDE of the contact sheet code and must be changed along
    // with it. With `save_to` the same value sets the size of the tiles that go into the sheet.
    properties["size"] = schema::integer(64, 2048, "Long side of each preview (default 512).");
    properties["save_to"] = schema::text(
        "Absolute path of the .png, .jpg or .jpeg to write the whole sheet to, in an existing folder. Never the input, "
        "and never a file that exists. Omit for the previews only.");
    // A call without `save_to` writes no file, but the hints hold for the tool as a whole, so it
    // cannot be marked read-only.
    return schema::tool(
        "Renders one photo with several stocks (default all) at their defaults, over an optional `style`, plus "
        "`settings`. For each stock, a JSON text (slug, name, size and time of the render, settings, effective, as "
        "render gives them) and then its preview. With `save_to`, instead writes one image with every tile in a grid "
        "and the film's name under each, and returns its path in `saved` with the JSON of each stock; no previews.",
        schema::object(std::move(properties), {"input"}), Json{{"readOnlyHint", false}, {"destructiveHint", false}});
}

// Each row joins a tool's name, the function that builds its schema and its handler. The schema
// functions are named and not called, so no schema is built while this table is set up. The
// array's count is part of its type: a fourth row does not compile until the 3 is raised, here and
// wherever the table is declared.
const std::array<Tool, 3> TOOLS = {{
    {"render", render_schema, render},
    {"render_batch", render_batch_schema, render_batch},
    {"contact_sheet", contact_sheet_schema, contact_sheet},
}};

}  // namespace mcp::develop
