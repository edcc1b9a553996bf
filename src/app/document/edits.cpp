/*
 * Builds functions that each rewrite one Photo in place; nothing changes until the caller runs the
 * returned Change. The builders capture their arguments by value, except for the settings rows, so
 * a change can outlive the call that made it. One change may run on several photos, so the bodies
 * copy the captured values and never move out of them.
 */
#include "app/document/edits.hpp"

#include <array>
#include <utility>

#include "i18n/i18n.hpp"

namespace app::edits {

namespace {

struct StageRow {
    std::string_view key;
    Output stage;
};

// A key without a row here has no stage, and set_choice then leaves the photo's output as it is.
constexpr std::array<StageRow, 10> STAGES = {{
    {"surface", Output::Print},
    {"paper_saturation", Output::Print},
    {"image_tone", Output::Print},
    {"paper_tone", Output::Print},
    {"print_sharpness", Output::Print},
    {"scanner", Output::Scan},
    {"scan_black", Output::Scan},
    {"chroma_nr", Output::Scan},
    {"bleach_bypass", Output::Cinema},
    {"print_development", Output::Cinema},
}};

}  // namespace

bool has_print_or_scan(Stock stock) {
    return stock != Stock::None && stock != Stock::Kodachrome64 && stock != Stock::Velvia50;
}

std::optional<Output> print_stage(std::string_view key) {
    for (const StageRow& row : STAGES)
        if (row.key == key) return row.stage;
    return std::nullopt;
}

Change reset_all(const FilmParams& start) {
    return [start](Photo& p) {
        p.params = start;
        p.style.reset();
    };
}

Change select_stock(const preferences::Defaults& defaults, Stock stock) {
    return [defaults, stock](Photo& p) { p.params = defaults.with_film(p.params, stock); };
}

Change select_output(Output output) {
    return [output](Photo& p) {
        // Asked for each photo when the change runs, since one selection can mix stocks with and
        // without a print or scan.
        if (has_print_or_scan(p.params.stock)) p.params.output = output;
    };
}

Change reset_setting(const preferences::Defaults& defaults, const settings::Spec& row) {
    // The row is held by reference and must outlive the change; the defaults are copied.
    return [defaults, &row](Photo& p) {
        if (!row.applies(p.params)) return;
        row.copy_value(defaults.for_stock(p.params.stock), p.params);
    };
}

std::optional<Change> set_choice(std::string_view key, std::string word) {
    const settings::Spec* row = settings::find(key);
    if (!row || !row->is_enum()) return std::nullopt;
    // The key is checked now, but the word only when the change runs.
    const std::optional<Output> stage = print_stage(row->key);
    return Change([row, stage, word = std::move(word)](Photo& p) {
        // Works on a copy, so the switch of stage is dropped too when the row does not apply or
        // refuses the word.
        FilmParams next = p.params;
        // Comes before applies(), which must see the new stage: "paper_tone" on a printable photo
        // set to Scan is judged with the output already at Print.
        if (stage && has_print_or_scan(next.stock)) next.output = *stage;
        if (!row->applies(next)) return;
        if (row->set(next, row->key, word)) p.params = next;
    });
}

Change paste(const FilmParams& params, const std::optional<std::filesystem::path>& style) {
    return [params, style](Photo& p) {
        p.params = params;
        p.style = style;
    };
}

Change apply_style(const preferences::Defaults& defaults, style::Style style, std::filesystem::path path) {
    return [defaults, style = std::move(style), path = std::move(path)](Photo& p) {
        p.params = defaults.apply_style(style, p.params);
        p.style = path;
    };
}

std::string cannot_open(const std::filesystem::path& path, std::string_view error) {
    return i18n::fill(i18n::text("app.error.open"), {{"name", session::file_name(path)}, {"error", error}});
}

Change set_problem(std::string text) {
    return [text = std::move(text)](Photo& p) { p.problem = text; };
}

Change hand_over(session::HandOver record) {
    return [record = std::move(record)](Photo& p) { p.host = record; };
}

}  // namespace app::edits
