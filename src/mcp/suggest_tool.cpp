// The suggest table of the registry: suggest_stocks.
//
//   subject -> kind -> the photo's path (input, or the window's primary
//   photo) -> read it -> suggestions + measurements -> [text (, image)]
#include "mcp/suggest_tool.hpp"

#include <fmt/format.h>

#include "color_math/color_math.hpp"
#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/registry.hpp"
#include "mcp/schema.hpp"
#include "request/check.hpp"
#include "suggest/suggest.hpp"
#include "window_link/client.hpp"

namespace mcp::suggest {

// No key is marked as required, so a call with empty arguments is valid: it takes the window's
// photo and judges by tone and colour alone. The enum words are the ones subjects_of and kind_of
// compare with, so a new value has to be added here, there and in SUBJECTS or KINDS.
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

namespace fs = std::filesystem;

// Bounds both the reduction in shown and the preview made from it.
constexpr std::uint32_t SHOWN_SIDE = 512;
constexpr std::string_view SUBJECTS = "people, landscape";
constexpr std::string_view KINDS = "colour, black_and_white";

// "subject": none when absent or null.
util::Result<std::optional<std::vector<::suggest::Subject>>, std::string> subjects_of(const Json& arguments) {
    // The result has three forms: an error, no list, or a list that may be empty. An empty array
    // is a given subject, so suggest_stocks then answers without the image. Repeated values are
    // kept.
    const Json* given = args::member(arguments, "subject");
    if (given == nullptr) return std::optional<std::vector<::suggest::Subject>>();
    if (!given->is_array()) return util::fail(fmt::format("subject: expected an array, got {}", compact(*given)));
    std::vector<::suggest::Subject> out;
    for (const Json& item : *given) {
        // JSON equality compares the type too, so a number or null in the array matches neither
        // word and ends in the same error as a misspelt one.
        if (item == "people") out.push_back(::suggest::Subject::People);
        else if (item == "landscape") out.push_back(::suggest::Subject::Landscape);
        else return util::fail(fmt::format("subject: unknown value {} (one of: {})", compact(item), SUBJECTS));
    }
    return std::optional<std::vector<::suggest::Subject>>(std::move(out));
}

util::Result<std::optional<::suggest::Kind>, std::string> kind_of(const Json& arguments) {
    auto text = args::string(arguments, "kind");
    if (!text) return util::fail(std::move(text.error()));
    // The outer result carries the error, the inner optional the choice. None is passed on to the
    // suggestions as "no preference"; matching is exact, so "Colour" is refused.
    if (!*text) return std::optional<::suggest::Kind>();
    if (**text == "colour") return std::optional<::suggest::Kind>(::suggest::Kind::Colour);
    if (**text == "black_and_white") return std::optional<::suggest::Kind>(::suggest::Kind::BlackAndWhite);
    return util::fail(fmt::format("kind: unknown value \"{}\" (one of: {})", **text, KINDS));
}

// The primary photo of the open window.
util::Result<fs::path, std::string> window_photo() {
    auto asked = window_link::ask(window_link::Command::state());
    // Two layers can fail: the outer result when the link does, the inner one when the window
    // answers with an error. The outer one has to be tested first.
    if (!asked) return util::fail(std::move(asked.error()));
    if (!*asked) return util::fail(std::move(asked->error()));
    const Json& state = **asked;
    // Points into the answer held by `asked`, which lives to the end of the function. A level that
    // is missing or of another type leaves it null, so the string read below never meets another
    // type.
    const Json* path = nullptr;
    if (state.is_object()) {
        if (auto selection = state.find("selection"); selection != state.end() && selection->is_object()) {
            if (auto at = selection->find("path"); at != selection->end() && at->is_string()) path = &*at;
        }
    }
    if (path == nullptr)
        return util::fail(std::string("no photo is open in the window: give input, or open one (window_open)"));
    // Checked under the key "input", as if the caller had given the path.
    auto checked = args::path("input", path->get<std::string>());
    if (!checked) return checked;
    if (auto usable = request::check_input(*checked); !usable) return util::fail(std::move(usable.error()));
    return checked;
}

}  // namespace

image_buf::RgbImage shown(const image_buf::RgbImage& photo) {
    // Reduced first: the reduction then works on linear values and the encoding loop runs over the
    // small copy only. The photo itself stays linear.
    image_buf::RgbImage out = photo.downscaled(SHOWN_SIDE);
    for (float& value : out.data) value = color_math::linear_to_srgb(value);
    return out;
}

Outcome suggest_stocks(const Json& arguments) {
    // Both arguments are checked before the window is asked or a file is read, so a misspelt value
    // costs no decoding.
    auto subjects = subjects_of(arguments);
    if (!subjects) return util::fail(std::move(subjects.error()));
    auto kind = kind_of(arguments);
    if (!kind) return util::fail(std::move(kind.error()));
    // An "input" key, even null, is the input: only its absence asks the window.
    const bool given = arguments.is_object() && arguments.contains("input");
    auto path = given ? args::input_path(arguments) : window_photo();
    if (!path) return util::fail(std::move(path.error()));
    auto photo = request::load_input(*path);
    if (!photo) return util::fail(std::move(photo.error()));

    const std::vector<::suggest::Subject> none;
    // An absent subject and an empty one give the same suggestions; they differ only in what is
    // returned below.
    Json answer = ::suggest::suggest(*photo, *subjects ? **subjects : none, *kind);
    // Tells the agent which photo was judged, which it can't know when the window chose it.
    answer["input"] = request::shown(*path);
    if (*subjects) return Content{content::pretty(answer)};
    answer["note"] = fmt::format(
        "No subject given, so these rest on tone and colour alone. Look at the photo below and call again with "
        "`subject` ({}) if any applies.",
        SUBJECTS);
    auto image = content::preview(shown(*photo), SHOWN_SIDE);
    // A failed preview fails the whole call, although the suggestions are ready by then.
    if (!image) return util::fail(std::move(image.error()));
    return Content{content::pretty(answer), std::move(image->item)};
}

// The array size has to equal the number of rows: a larger one leaves a record with null
// functions, which tools_list would call.
const std::array<Tool, 1> TOOLS = {{
    {"suggest_stocks", schema, suggest_stocks},
}};

}  // namespace mcp::suggest
