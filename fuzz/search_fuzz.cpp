// The search box's query text as the user types it, against an index of
// films, a control, an option and a command: folding, scoring, ranking, and
// the split of a trailing number. Besides "no crash": folding is stable
// (folding a folded text changes nothing), a folded text has no space at
// either end and none doubled, every result group holds 1 to 8 entries and
// a number read is finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/search/matcher.hpp"
#include "app/windows/search/values.hpp"

namespace {

using app::omnibox::index::Entry;
using app::omnibox::index::Group;

std::vector<Entry> index_of() {
    std::vector<Entry> out;
    auto add = [&](std::string name, Group group, std::string keywords, std::string context,
                   std::optional<std::string> detail) {
        Entry e;
        e.id = name;
        e.name = std::move(name);
        e.group = group;
        e.keywords = std::move(keywords);
        e.context = std::move(context);
        e.detail = std::move(detail);
        out.push_back(std::move(e));
    };
    for (const char* film : {"Kodak Portra 400", "Kodak T-Max 400", "Fujifilm Acros 100 II", "Ilford HP5 Plus 400",
                             "No film", "CineStill 800T"})
        add(film, Group::Films, "", "", "Film");
    add("ISO", Group::Controls, "sensitivity speed asa", "Película › Exposición", std::nullopt);
    add("Frontier", Group::Options, "", "Print › Scan", "Scanner");
    add("Abrir…", Group::Commands, "fotos carpeta importar", "Archivo", std::nullopt);
    add("Ångström ß ΣΊΣΥΦΟΣ ×1,2", Group::Styles, "", "", std::nullopt);
    return out;
}

bool well_formed(const std::string& folded) {
    if (folded.empty()) return true;
    if (folded.front() == ' ' || folded.back() == ' ') return false;
    return folded.find("  ") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    static const std::vector<Entry> entries = index_of();

    const std::string folded = app::omnibox::matcher::fold(query);
    if (!well_formed(folded) || app::omnibox::matcher::fold(folded) != folded) std::abort();

    const auto groups = app::omnibox::matcher::search(query, entries);
    for (const auto& [group, list] : groups) {
        if (list.empty() || list.size() > 8 || group == Group::Recent) std::abort();
    }
    if (const auto pair = app::omnibox::values::split(query)) {
        if (pair->first.empty() || pair->second.empty()) std::abort();
        if (const auto n = app::omnibox::values::same_number(pair->second); n && !std::isfinite(*n)) std::abort();
    }
    return 0;
}
