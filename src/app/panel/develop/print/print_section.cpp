// The Print section: how the negative becomes the photo (on paper, as a lab
// scan or as a cinema print) with the rows of each way in the Output folder,
// the grade and the print exposure, the toning baths of a black-and-white
// print, and the tones and silver of the first photo's print.
#include <algorithm>

#include <imgui.h>

#include "app/panel/develop/print/tones.hpp"
#include "app/panel/develop/sections.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/develop/summaries.hpp"
#include "app/panel/develop/value_menus.hpp"
#include "app/panel/panel_frame.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/segmented.hpp"
#include "film/chain/chain.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "window/context.hpp"

namespace app::panel::print {

namespace {

using film::params::ChromaNr;
using film::params::ImageTone;
using film::params::Output;
using film::params::PaperSaturation;
using film::params::PaperSurface;
using film::params::PaperTone;
using film::params::PrintDevelopment;
using film::params::Scanner;
using film::params::Toning;
using film::stock::Stock;
using film::stock::StockClass;
namespace table = settings::table;
namespace applies = settings::applies;


// The stock alone decides the class; the predicates below build on it.
StockClass class_of(const FilmParams& p) { return film::stock::stock_class(p.stock); }
// True for colour and black-and-white negatives alike. These are the stocks for which the section
// shows the Print, Scan and Cinema tabs; without one in the selection it shows the scan rows
// alone.
bool negative(const FilmParams& p) {
    const StockClass c = class_of(p);
    return c == StockClass::ColorNegative || c == StockClass::BwNegative;
}
bool mono_negative(const FilmParams& p) { return class_of(p) == StockClass::BwNegative; }

template <class Pred>
bool every(const Edit& edit, Pred pred) {
    // True for an empty selection as well, as std::all_of is; some below is false for one.
    return std::all_of(edit.params.begin(), edit.params.end(), pred);
}
template <class Pred>
bool some(const Edit& edit, Pred pred) {
    return std::any_of(edit.params.begin(), edit.params.end(), pred);
}

// The subheading over rows that apply to only some photos, by predicate.
void applies_by(::window::Context& ctx, const Edit& edit, settings::Applies pred) {
    applies_to(ctx, edit.count(pred), edit.params.size());
}

// One list for both toning baths, so the first and the second offer the same choices in the same
// order.
const std::vector<Toning> TONINGS = {Toning::None, Toning::Selenium, Toning::Sepia, Toning::Gold, Toning::IronBlue};

// Rows for one kind of photo appear only when the selection holds such a photo. With a colour and
// a black-and-white print selected, both the saturation row and the image tone row show, each with
// its own applies test for the count.
void print_tab(::window::Context& ctx, Edit& edit) {
    applies_by(ctx, edit, applies::printed);
    segmented_choice<PaperSurface>(ctx, edit, texts_of("panel.print.surface", "help.surface"), table::SURFACE,
                                   &FilmParams::surface, {PaperSurface::Glossy, PaperSurface::Matte});
    if (edit.count(applies::printed_colour) > 0)
        segmented_choice<PaperSaturation>(ctx, edit, texts_of("panel.print.paper_saturation", "help.paper_saturation"),
                                          table::PAPER_SATURATION, &FilmParams::paper_saturation,
                                          {PaperSaturation::Portrait, PaperSaturation::Normal, PaperSaturation::Vivid});
    if (edit.count(applies::printed_mono) > 0)
        segmented_choice<ImageTone>(ctx, edit, texts_of("panel.print.image_tone", "help.image_tone"), table::IMAGE_TONE,
                                    &FilmParams::image_tone, {ImageTone::Cold, ImageTone::Neutral, ImageTone::Warm});
    segmented_choice<PaperTone>(ctx, edit, texts_of("panel.print.paper", "help.paper_tone"), table::PAPER_TONE,
                                &FilmParams::paper_tone, {PaperTone::Cool, PaperTone::Neutral, PaperTone::Warm});
    film_slider(ctx, edit, texts_of("panel.print.print_sharpness", "help.print_sharpness"), table::PRINT_SHARPNESS,
                &FilmParams::print_sharpness, 100.0f);
}

// Reached in two ways: as the Scan tab of negatives, and directly from print_section when no
// negative is selected. That is why the scanner row has its own test, while the black point row is
// drawn in both cases.
void scan_tab(::window::Context& ctx, Edit& edit) {
    if (edit.count(applies::scanned) > 0) {
        applies_by(ctx, edit, applies::scanned);
        choice<Scanner>(ctx, edit, texts_of("panel.print.scanner", "help.scanner"), table::SCANNER,
                        &FilmParams::scanner, {Scanner::None, Scanner::Frontier, Scanner::Noritsu});
    }
    // A second subheading, because the rows from here on count their photos by scan_any and not by
    // scanned.
    applies_by(ctx, edit, applies::scan_any);
    film_slider(ctx, edit, texts_of("panel.print.scan_black", "help.scan_black"), table::SCAN_BLACK,
                &FilmParams::scan_black, 50.0f);
    if (edit.count(applies::scanned_colour) > 0) {
        const Texts t = texts_of("panel.print.chroma_nr", "help.chroma_nr");
        bool reset = false;
        widgets::reset_row(ctx, t.label, widgets::Changed::Absent, reset, t.tip, [&] {
            // The segments write with the same predicate that decided whether the row shows, so
            // photos without a colour scan keep their value.
            bound_segments(ctx, edit, "chroma_nr", applies::scanned_colour, &FilmParams::chroma_nr,
                           labelled<ChromaNr>({ChromaNr::On, ChromaNr::Off}));
        });
    }
}

// Colour and black-and-white cinema prints have separate rows under separate counts; a mixed
// selection shows both blocks, and one with neither leaves the tab empty.
void cinema_tab(::window::Context& ctx, Edit& edit) {
    if (edit.count(applies::cinema_colour) > 0) {
        applies_by(ctx, edit, applies::cinema_colour);
        film_slider(ctx, edit, texts_of("panel.print.bleach_bypass", "help.bleach_bypass"), table::BLEACH_BYPASS,
                    &FilmParams::bleach_bypass, 0.0f);
    }
    if (edit.count(applies::cinema_mono) > 0) {
        applies_by(ctx, edit, applies::cinema_mono);
        segmented_choice<PrintDevelopment>(
            ctx, edit, texts_of("panel.print.print_development", "help.print_development"), table::PRINT_DEVELOPMENT,
            &FilmParams::print_development,
            {PrintDevelopment::Min2, PrintDevelopment::Min3_5, PrintDevelopment::Min5, PrintDevelopment::Min7,
             PrintDevelopment::Min9});
    }
}

// Offers the grades and turns a click into a write and a hover into a preview, both through
// grade_write, so the preview shows just what the click would do to each photo.
void grade_control(::window::Context& ctx, Edit& edit) {
    // Empty when the graded photos differ, in which case no segment is the current one.
    const std::optional<std::uint8_t> current = edit.common(applies::graded, &FilmParams::grade);
    std::vector<std::pair<std::uint8_t, std::string>> options;
    // One black-and-white negative is enough for the full scale 0 to 5. Otherwise the three named
    // grades stand for 1, 2 and 3, the range grade_write allows a colour paper.
    if (some(edit, mono_negative)) {
        for (std::uint8_t g = 0; g <= 5; ++g) options.emplace_back(g, std::to_string(g));
    } else {
        options = {{std::uint8_t(1), std::string(i18n::text("panel.print.grade_soft"))},
                   {std::uint8_t(2), std::string(i18n::text("panel.print.grade_normal"))},
                   {std::uint8_t(3), std::string(i18n::text("panel.print.grade_hard"))}};
    }
    const Texts t = texts_of("panel.print.grade", "help.grade");
    bool reset = false;
    widgets::reset_row(ctx, t.label, widgets::Changed::Absent, reset, t.tip, [&] {
        const auto s = widgets::segmented::mixed_segmented(ctx, current, options);
        // A zero track id means there is nothing to hand the focus to.
        if (s.track != 0) widgets::focus::claim(ctx, "grade", s.track, s.rect);
        // A click wins over a hover. Hovering the grade already set makes no preview, but with
        // mixed grades any hovered segment does, since it would change some photo.
        if (s.picked) edit.writes.push_back(grade_write(*s.picked));
        else if (s.hovered && (!current || *current != *s.hovered)) edit.preview = grade_write(*s.hovered);
    });
}

void second_bath(::window::Context& ctx, Edit& edit) {
    // Both baths use the same label texts, so this scope keeps ImGui ids derived from them apart.
    // It needs the PopID at the end, and nothing between returns early.
    ImGui::PushID("toning2");
    widgets::subheading(ctx, i18n::text("panel.print.toning2"));
    choice<Toning>(ctx, edit, texts_of("panel.print.toning_kind", "help.toning2_kind"), table::TONING2,
                   &FilmParams::toning2, TONINGS);
    // The strength shows once some photo has a second bath, as it has no meaning before.
    if (edit.count(applies::toned2) > 0)
        film_slider(ctx, edit, texts_of("panel.print.toning_strength", "help.toning"), table::TONING2_STRENGTH,
                    &FilmParams::toning2_strength, 50.0f);
    ImGui::PopID();
}

// The tab shown: the negatives' common output; when they disagree, the
// first photo's own when it is a negative or ravev, else the scan.
Output shown_tab(const Edit& edit) {
    // Only photos that pass applies::print are asked, so a slide in the selection does not break
    // the agreement of the negatives.
    if (std::optional<Output> o = edit.common(applies::print, &FilmParams::output)) return *o;
    const FilmParams& first = edit.params.front();
    if (negative(first) || first.stock == Stock::None) return first.output;
    return Output::Scan;
}

// Draws the output folder with the rows of the open tab, then the contrast rows that hold for each
// of the three outputs.
void print_controls(::window::Context& ctx, Edit& edit) {
    // Settled once before drawing: a click on another tab goes through edit.pick below, and this
    // frame still draws the rows of the old tab.
    const Output tab = shown_tab(edit);
    applies_to(ctx, edit.count(applies::print), edit.params.size());
    auto key = [](std::string_view k) { return key_cap(k); };
    const std::vector<std::tuple<Output, std::string, std::optional<std::string>>> tabs = {
        {Output::Print, std::string(i18n::text("enums.Output.print")), key("P")},
        {Output::Scan, std::string(i18n::text("enums.Output.scan")), key("S")},
        {Output::Cinema, std::string(i18n::text("enums.Output.cinema")), key("C")}};
    const panel_frame::Folded<Output> f =
        panel_frame::folder<Output>(ctx, tab, tabs, i18n::text("help.output"), [&] { tab_rows(ctx, edit, tab); });
    // A click chooses the output and a hovered tab is passed on as the hover, both limited to
    // photos that pass applies::print.
    edit.pick(applies::print, &FilmParams::output, mixed::Picked<Output>{f.clicked, f.hovered});
    widgets::subheading(ctx, i18n::text("panel.print.contrast"));
    // The grade row goes when no photo is graded; the print exposure below stays.
    if (edit.count(applies::graded) > 0) grade_control(ctx, edit);
    ev_control(ctx, edit, EvRow{&table::PRINT_EV, &FilmParams::print_ev,
                                texts_of("panel.print.print_ev", "help.print_ev"), -1.0f, 1.0f});
}

// The steps open one after another: the kind of bath first, then its strength and the second bath
// once a photo is toned.
void toning(::window::Context& ctx, Edit& edit) {
    widgets::subheading(ctx, i18n::text("panel.print.toning"));
    applies_by(ctx, edit, applies::tonable);
    choice<Toning>(ctx, edit, texts_of("panel.print.toning_kind", "help.toning_kind"), table::TONING,
                   &FilmParams::toning, TONINGS);
    // Without a first bath there is nothing to strengthen or follow, so both the slider and
    // second_bath are skipped.
    if (edit.count(applies::toned) == 0) return;
    film_slider(ctx, edit, texts_of("panel.print.toning_strength", "help.toning"), table::TONING_STRENGTH,
                &FilmParams::toning_strength, 50.0f);
    second_bath(ctx, edit);
}

// A read-only drawing in a labelled row.
void drawing_row(::window::Context& ctx, const char* label, const char* help, const std::function<void()>& body) {
    const Texts t = texts_of(label, help);
    bool reset = false;
    // The row has no reset, and the flag is there only because reset_row takes one by reference.
    widgets::reset_row(ctx, t.label, widgets::Changed::Absent, reset, t.tip, body);
}

// Shows the first photo alone, even in a larger selection. The look is asked for only after the
// stock test, so a first photo on another stock never starts the building of one.
void tones_and_silver(::window::Context& ctx, const Edit& edit,
                      const std::function<film::chain::cache::SharedLook(const FilmParams&)>& first_look) {
    const FilmParams& first = edit.params.front();
    if (!mono_negative(first)) return;
    // Held by value, so the look stays alive while both drawings use it.
    const film::chain::cache::SharedLook look = first_look(first);
    // No look has been built yet: the rows are left out this frame and come once first_look
    // returns one.
    if (!look) return;
    drawing_row(ctx, "panel.print.tones", "help.tones", [&] { tone_strip(ctx, *look); });
    const Baths baths = film::chain::baths(first);
    // Without a bath there is no split between species to draw, so the tone strip stands alone.
    if (baths.empty()) return;
    drawing_row(ctx, "panel.print.silver", "help.silver", [&] { silver_bands(ctx, *look, baths); });
}

}  // namespace

// The grade a photo takes of the grade g clicked: a colour paper has only
// grades 1 to 3.
mixed::Write grade_write(std::uint8_t g) {
    // The grade is captured by value because the write runs later, once per photo, when the
    // clicked segment is gone.
    return [g](FilmParams& p) {
        if (!applies::graded(p)) return;
        // With a mixed selection, a click on 5 gives a black-and-white negative 5 and a colour one
        // 3; a click on 0 gives them 0 and 1.
        p.grade = mono_negative(p) ? g : std::clamp<std::uint8_t>(g, 1, 3);
    };
}

// The tests go from special to general and the order matters. All photos without a stock are
// caught first, since the next test takes any selection without a negative. After it at least one
// negative is known: all black-and-white gives print_bw, a negative beside a slide gives the plain
// title, all colour gives print_colour, and colour with black-and-white falls through to the plain
// title.
std::string_view title_key(const Edit& edit) {
    if (every(edit, [](const FilmParams& p) { return p.stock == Stock::None; })) return "panel.section.print";
    if (!some(edit, negative)) return "panel.section.print_slide";
    if (every(edit, mono_negative)) return "panel.section.print_bw";
    if (!every(edit, negative)) return "panel.section.print";
    if (every(edit, [](const FilmParams& p) { return class_of(p) == StockClass::ColorNegative; }))
        return "panel.section.print_colour";
    return "panel.section.print";
}

// Exactly one tab's rows are drawn; the switch names each output, so a new one needs its case
// here.
void tab_rows(::window::Context& ctx, Edit& edit, Output tab) {
    switch (tab) {
        case Output::Print: print_tab(ctx, edit); return;
        case Output::Scan: scan_tab(ctx, edit); return;
        case Output::Cinema: cinema_tab(ctx, edit); return;
    }
}

// Title and summary follow the selection while the section's key stays "print", the same key
// open_request compares with. The body runs inside section_inner, and a reset is handled after it.
void print_section(::window::Context& ctx, Edit& edit, const Look& look, std::optional<std::string_view> focus_key,
                   const std::function<film::chain::cache::SharedLook(const FilmParams&)>& first_look) {
    const std::string summary =
        folded_text(edit.common_text([](const FilmParams& p) { return styles::summary(style::Group::Print, p); }));
    const std::string title(i18n::text(title_key(edit)));
    const bool reset = section::section_inner(
        ctx, "print", title, summary, open_request("print", look, focus_key), edit.group_changed(style::Group::Print),
        [&] {
            ImGui::Dummy({0.0f, ROWS_SPACE});
            // The whole body is disabled, not hidden, while no photo is on film.
            widgets::enabled_group(ctx, edit.count(settings::applies::film) > 0, i18n::text("panel.film.needs_film"),
                                   [&] {
                                       // Tabs make sense only for a negative, which can be
                                       // printed, scanned or projected. One negative among slides
                                       // is enough to bring them; without any, the scan rows stand
                                       // without a folder.
                                       if (some(edit, negative)) print_controls(ctx, edit);
                                       else tab_rows(ctx, edit, Output::Scan);
                                       if (edit.count(applies::tonable) > 0) toning(ctx, edit);
                                       tones_and_silver(ctx, edit, first_look);
                                   });
            ImGui::Dummy({0.0f, ROWS_SPACE});
        });
    // Queued after the body has run, as one write that covers the whole Print group.
    if (reset) edit.writes.push_back(edit.reset_group(style::Group::Print));
}

}  // namespace app::panel::print
