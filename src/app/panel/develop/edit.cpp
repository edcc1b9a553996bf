/*
 * Compares the selected settings with each other and with their films' defaults, and turns control
 * results into queued writes. The reads work on the copies in `params`; a write is a closure that
 * runs later on a photo's real settings. Per-film defaults are looked up through default_for,
 * which fills its cache on demand, whereas reset closures carry their own copy of the defaults and
 * do not touch that cache.
 */
#include "app/panel/develop/edit.hpp"

#include <type_traits>
#include <variant>

namespace app::mixed {

namespace {

// common_text remembers at most this many records it already formatted.
constexpr std::size_t REMEMBERED = 16;

}  // namespace

std::vector<const settings::Spec*> in_group(style::Group group) {
    std::vector<const settings::Spec*> out;
    // The seed's row is recognised by address, so the loop has to bind by reference: a copied row
    // would never match.
    for (const settings::Spec& row : settings::table::rows)
        if (row.group == group && &row != &settings::table::GRAIN_SEED) out.push_back(&row);
    return out;
}

bool same_value(const settings::Spec& row, const FilmParams& a, const FilmParams& b) {
    return std::visit(
        [&](const auto& kind) -> bool {
            using K = std::decay_t<decltype(kind)>;
            // The seed has its own branch because it is compared directly from the record, not
            // through the kind's getter.
            if constexpr (std::is_same_v<K, settings::Seed>) return a.grain_seed == b.grain_seed;
            else return kind.get(a) == kind.get(b);
        },
        row.kind);
}

Edit Edit::over(std::vector<FilmParams> selected, const FilmParams& fallback) {
    Edit e;
    // Keeps `params` non-empty, which common and common_text need for params.front().
    if (selected.empty()) selected = {fallback};
    e.params = std::move(selected);
    return e;
}

void Edit::use_defaults(const preferences::Defaults& user) {
    defaults = user;
    // Without this, films already looked up would keep the defaults of the previous record.
    stock_defaults = {};
}

const FilmParams& Edit::default_for(Stock stock) const {
    std::optional<FilmParams>& slot = stock_defaults[film::stock::index(stock)];
    if (!slot) slot = defaults.for_stock(stock);
    return *slot;
}

// Compares records before formatting them: 100 equal records call `text` once. Once the memory is
// full, a new record is still formatted and compared, just not remembered.
std::optional<std::string> Edit::common_text(const std::function<std::string(const FilmParams&)>& text) const {
    const std::string first = text(params.front());
    std::vector<const FilmParams*> known{&params.front()};
    for (std::size_t i = 1; i < params.size(); ++i) {
        const FilmParams& p = params[i];
        bool seen = false;
        for (const FilmParams* k : known) seen = seen || *k == p;
        if (seen) continue;
        if (text(p) != first) return std::nullopt;
        if (known.size() < REMEMBERED) known.push_back(&p);
    }
    return first;
}

MixState Edit::mix(Applies applies, Field<float> field) const {
    MixState state;
    // When the setting applies to no record, common returns the first record's value, so the state
    // is not mixed.
    state.mixed = !common(applies, field).has_value();
    for (const FilmParams& p : params) {
        if (!applies(p)) continue;
        // Each record is held against its own film's default, so two photos can agree on a value
        // and still count as changed.
        if (p.*field != default_for(p.stock).*field) {
            state.changed = 1;
            break;
        }
    }
    return state;
}

bool Edit::group_changed(style::Group group) const {
    const std::vector<const settings::Spec*> rows = in_group(group);
    for (const FilmParams& p : params) {
        const FilmParams& start = default_for(p.stock);
        for (const settings::Spec* row : rows)
            if (row->applies(p) && !same_value(*row, p, start)) return true;
    }
    return false;
}

std::size_t Edit::count(Applies applies) const {
    std::size_t n = 0;
    for (const FilmParams& p : params) n += applies(p) ? 1 : 0;
    return n;
}

Write Edit::reset_group(style::Group group) const {
    return [d = defaults, rows = in_group(group)](FilmParams& p) {
        // The predicates read this copy because copying one row into `p` could change whether a
        // later row applies.
        const FilmParams before = p;
        const FilmParams start = d.for_stock(p.stock);
        for (const settings::Spec* row : rows)
            if (row->applies(before)) row->copy_value(start, p);
    };
}

void Edit::write_control(Applies applies, Field<Control> field, const MixState& state, float before, float after) {
    // A reset goes first and drops any value change reported by the same row.
    if (state.reset) {
        writes.push_back(reset(applies, field));
        return;
    }
    if (after == before) return;
    writes.push_back(write_to(applies, field, after));
}

}  // namespace app::mixed
