/*
 * Ties paths, search texts and lost links to library entries by scanning the library in its own
 * order, so earlier entries win. Paths are compared through file::same_path throughout. The rows
 * from shown and the result of entry_at point into library.entries and hold only until that list
 * changes; a StyleId carries a path instead.
 */
#include "app/styles_ui/lookups.hpp"

#include "file/file.hpp"
#include "film/stock.hpp"
#include "style/text.hpp"

namespace app::styles {

namespace lib = style::library;

std::vector<Row> shown(const lib::Library& library, std::string_view query) {
    // Query and names go through the same sort_key, so both sides are compared in one form.
    const std::string key = lib::sort_key(style::text::trim(query));
    std::vector<Row> out;
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const lib::Entry& entry = library.entries[i];
        bool listed = key.empty() || lib::sort_key(entry.style.name).find(key) != std::string::npos;
        if (!listed) {
            if (std::optional<film::stock::Stock> stock = entry.style.stock())
                listed = lib::sort_key(film::stock::name(*stock)).find(key) != std::string::npos;
        }
        if (listed) out.emplace_back(i, &entry);
    }
    return out;
}

std::vector<StyleId> ordered(const lib::Library& library) {
    std::vector<StyleId> out;
    for (const Row& row : shown(library, "")) out.push_back(StyleId{row.second->path});
    return out;
}

const lib::Entry* entry_at(const lib::Library& library, const std::filesystem::path& path) {
    for (const lib::Entry& entry : library.entries)
        if (file::same_path(entry.path, path)) return &entry;
    return nullptr;
}

bool among(const std::vector<StyleId>& ids, const std::filesystem::path& path) {
    for (const StyleId& id : ids)
        if (file::same_path(id.path, path)) return true;
    return false;
}

std::optional<StyleId> find_again(const lib::Library& library, const style::Style* known,
                                  const std::vector<StyleId>& pass_over, const film::params::FilmParams& params) {
    if (known != nullptr) {
        const lib::Entry* first = nullptr;
        for (const lib::Entry& entry : library.entries) {
            if (!entry.style.same_content(*known)) continue;
            if (!among(pass_over, entry.path)) return StyleId{entry.path};
            // Remembered as a fallback: if the content is held by A in `pass_over` and by B
            // outside it, B is returned; if only A holds it, A is.
            if (first == nullptr) first = &entry;
        }
        if (first != nullptr) return StyleId{first->path};
    }
    std::optional<StyleId> found;
    for (const lib::Entry& entry : library.entries) {
        if (among(pass_over, entry.path)) continue;
        // An entry qualifies when applying it would change nothing in `params`.
        if (!(entry.style.apply(params) == params)) continue;
        // A second match makes the choice ambiguous, so the link stays lost.
        if (found) return std::nullopt;
        found = StyleId{entry.path};
    }
    return found;
}

}  // namespace app::styles
