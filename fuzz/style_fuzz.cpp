// Feeds arbitrary text to the style reader as a .kvstyle file, then does what
// the program does with a style it read: shows its warnings, applies it onto
// edits of three kinds of film, compares and recaptures, and writes it back.
// Beyond "no crash", two promises are checked: the written text reads back
// and writes the same text again, and a style captured from any applied
// edit reads back without a single warning (the edit holds only values a
// style file accepts).
#include <cstdint>
#include <string>
#include <string_view>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "scratch.hpp"
#include "style/group.hpp"
#include "style/library.hpp"
#include "style/style.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;

void check_capture_reads_clean(const FilmParams& edit) {
    const style::Style captured = style::Style::capture(edit, "fuzz", style::all_groups);
    auto read = style::Style::parse(captured.to_text());
    if (!read) fuzz::fault("a captured style does not read back");
    if (!read->warnings.empty()) fuzz::fault("a captured style reads back with warnings");
    if (read->style.apply(FilmParams::defaults_for(Stock::None)) != edit)
        fuzz::fault("a captured style applies to another edit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library refuses larger files before parsing them.
    if (size > style::library::MAX_STYLE_BYTES) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = style::Style::parse(text);
    if (!parsed) {
        (void)parsed.error().message();
        return 0;
    }
    const style::Style& style = parsed->style;
    for (const style::Warning& w : parsed->warnings) (void)w.text();
    (void)style::library::unknown(parsed->warnings);
    (void)style.stock();

    for (Stock stock : {Stock::None, Stock::TriX400, Stock::CineStill800T}) {
        const FilmParams applied = style.apply(FilmParams::defaults_for(stock));
        (void)style.modified_groups(applied);
        (void)style::changed_groups(applied);
        (void)style::changed_settings(applied);
        (void)style.recaptured(applied).to_text();
        check_capture_reads_clean(applied);
    }

    const std::string written = style.to_text();
    auto again = style::Style::parse(written);
    if (!again) fuzz::fault("a written style does not read back");
    if (again->style.to_text() != written) fuzz::fault("a written style does not write back the same");
    return 0;
}
