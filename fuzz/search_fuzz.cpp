// The search box's query text as the user types it, against an index of
// films, a control, an option and a command: folding, scoring, ranking, the
// split of a trailing number and the value entries it makes over the
// develop rows of two photos. Besides "no crash": folding is stable
// (folding a folded text changes nothing), a folded text has no space at
// either end and none doubled, every result group holds 1 to 8 entries, a
// number read is finite, and a value entry sets its setting to the number
// as typed.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/search/index.hpp"
#include "app/windows/search/matcher.hpp"
#include "app/windows/search/values.hpp"
#include "film/params.hpp"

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

using film::params::FilmParams;
using film::stock::Stock;

const std::vector<FilmParams>& photos() {
    static const std::vector<FilmParams> two = {FilmParams::defaults_for(Stock::Portra400),
                                                FilmParams::defaults_for(Stock::TriX400)};
    return two;
}

std::vector<Entry> rows_of() {
    std::vector<Entry> out;
    for (const app::panel::rows::Row& row : app::panel::rows::all())
        for (Entry& e : app::omnibox::index::row_entries(row, photos(), film::params::Output::Print))
            out.push_back(std::move(e));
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
        static const std::vector<Entry> rows = rows_of();
        auto made = app::omnibox::values::entries(pair->first, pair->second, rows, photos());
        for (const Entry& e : made) {
            if (e.group != Group::Controls || e.actions.size() < 2) std::abort();
            const auto* typed = std::get_if<app::actions::TypeSetting>(&e.actions[e.actions.size() - 2]);
            if (typed == nullptr || typed->text != pair->second) std::abort();
        }
        auto groups_with = app::omnibox::matcher::search(pair->first, rows);
        app::omnibox::values::put_first(groups_with, made);
        for (const auto& [group, list] : groups_with)
            if (list.empty() || list.size() > 8) std::abort();
    }
    return 0;
}
