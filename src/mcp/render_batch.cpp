// The batch tool: one look over several photos at full resolution, written
// into one folder through the batch layer and the export pipeline.
//
//   inputs -> photos -> look -> folder -> file format -> quality, long side ->
//   clean_exif -> instagram -> warnings -> run -> saved + failed
#include <fmt/format.h>

#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/develop.hpp"
#include "request/batch.hpp"
#include "request/catalog.hpp"
#include "request/check.hpp"

namespace mcp::develop {

namespace {

util::Result<std::vector<std::string>, std::string> input_paths(const Json& arguments) {
    const Json* given = nullptr;
    if (arguments.is_object()) {
        if (auto it = arguments.find("inputs"); it != arguments.end()) given = &*it;
    }
    if (given == nullptr) return util::fail(std::string("inputs is required"));
    if (!given->is_array()) return util::fail(std::string("inputs: expected an array of paths"));
    std::vector<std::string> out;
    for (std::size_t i = 0; i < given->size(); ++i) {
        const Json& item = (*given)[i];
        const std::string key = fmt::format("inputs[{}]", i);
        if (!item.is_string()) return util::fail(fmt::format("{}: expected a path (a string), got {}", key, compact(item)));
        if (auto path = args::path(key, item.get_ref<const std::string&>()); !path)
            return util::fail(std::move(path.error()));
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

Outcome render_batch(const Json& arguments) {
    auto paths = input_paths(arguments);
    if (!paths) return util::fail(std::move(paths.error()));
    auto inputs = request::batch::inputs(*paths);
    if (!inputs) return util::fail(std::move(inputs.error()));
    // The grain seed stays as given: each photo resolves it (a name seed
    // comes from each file's own name).
    auto built = args::build_params(arguments);
    if (!built) return util::fail(std::move(built.error()));

    const Json* folder = args::member(arguments, "save_to_folder");
    if (folder == nullptr) return util::fail(std::string("save_to_folder is required"));
    if (!folder->is_string()) return util::fail(args::expected_string("save_to_folder", *folder));
    if (auto checked = args::path("save_to_folder", folder->get_ref<const std::string&>()); !checked)
        return util::fail(std::move(checked.error()));
    auto file_format = args::string(arguments, "file_format");
    if (!file_format) return util::fail(std::move(file_format.error()));
    auto options = request::batch::output("save_to_folder", folder->get<std::string>(), true, *file_format);
    if (!options) return util::fail(std::move(options.error()));

    auto file = args::file_options(arguments);
    if (!file) return util::fail(std::move(file.error()));
    if (file->quality) options->quality = *file->quality;
    options->long_side = file->long_side;
    auto clean_exif = args::flag(arguments, "clean_exif");
    if (!clean_exif) return util::fail(std::move(clean_exif.error()));
    options->clean_exif = *clean_exif;
    auto instagram = args::instagram(arguments);
    if (!instagram) return util::fail(std::move(instagram.error()));
    if (*instagram) {
        export_::options::ExportOptions layout = **instagram;
        layout.folder = options->folder;
        *options = std::move(layout);
    }

    std::vector<std::string> warnings = inputs->notes;
    warnings.insert(warnings.end(), built->warnings.begin(), built->warnings.end());
    if (auto note = request::quality_note(options->format, file->quality.has_value())) warnings.push_back(*note);

    const auto report = request::batch::run(
        inputs->photos, *built, *options, [] { return export_::engine::Renderer::cpu(); }, {});
    if (report.written.empty()) {
        std::string all;
        for (const auto& [source, error] : report.failed) all += (all.empty() ? "" : "\n") + error;
        return util::fail(std::move(all));
    }

    Json saved = Json::array(), failed = Json::array();
    for (const auto& [source, written] : report.written)
        saved.push_back(Json{{"input", request::shown(source)}, {"saved", request::shown(written)}});
    for (const auto& [source, error] : report.failed)
        failed.push_back(Json{{"input", request::shown(source)}, {"error", error}});
    Json answer = Json::object();
    answer["saved"] = std::move(saved);
    answer["failed"] = std::move(failed);
    answer["settings"] = request::catalog::all_settings(built->params);
    answer["effective"] = request::catalog::effective(built->params);
    if (built->style) answer["style"] = built->style->name;
    if (!warnings.empty()) answer["warnings"] = warnings;
    return Content{content::pretty(answer)};
}

}  // namespace mcp::develop
