/*
 * Runs the open search box for one frame. It builds the index, lists recent choices for a blank
 * query or matches for a typed one, applies the keys, draws the box and then deals with closing
 * and choosing. The keys are taken out of the input before drawing, so the query field does not
 * get them. Rows, selection and choice all refer to the groups made at the start of the frame, so
 * an edited query shows its results only in the next one.
 */
#include "app/windows/search/step.hpp"

#include "app/commands/dispatcher.hpp"
#include "app/commands/menu.hpp"
#include "app/windows/search/box.hpp"
#include "app/windows/search/gather.hpp"
#include "app/windows/search/values.hpp"
#include "style/text.hpp"
#include "window/context.hpp"

namespace app::omnibox {

namespace {

// A press of a pointer button this frame outside the box and the viewer's
// search button (whose own click opens and closes the box).
bool pressed_outside(const window::InputFrame& input, const window::Rect& box, const std::optional<window::Rect>& button) {
    for (const window::Event& e : input.events) {
        const auto* b = std::get_if<window::PointerButtonEvent>(&e);
        if (b == nullptr || !b->pressed) continue;
        if (box.contains(b->pos)) continue;
        if (button && button->contains(b->pos)) continue;
        return true;
    }
    return false;
}

}  // namespace

matcher::Results results(const State& app, const std::vector<index::Entry>& index) {
    const std::string& query = app.omnibox.query;
    matcher::Results groups;
    // Trimmed first, so a query of white space alone also brings up the recent choices.
    if (style::text::trim(query).empty()) {
        groups = recent(app.persisted.searched, index);
    } else {
        groups = matcher::search(query, index);
        // A query ending in a number, such as "iso 800", is also tried as a setting and a value.
        // This adds to the normal search, since the number may just as well belong to a name.
        if (const auto pair = values::split(query)) {
            const std::vector<film::params::FilmParams> selected = app.session.selected_params();
            values::put_first(groups, values::entries(pair->first, pair->second, index, selected));
        }
    }
    // What this build cannot carry out is listed but cannot be chosen.
    for (auto& group : groups)
        for (index::Entry& e : group.second) e.enabled = e.enabled && live(e);
    return groups;
}

void frame(State& app, window::Context& ctx, Platform& platform, const window::Rect& viewer) {
    Omnibox& box = app.omnibox;
    if (!box.shown) return;
    const menu::MenuState menu = menu::menu_state(app, platform, std::nullopt);
    const std::vector<index::Entry> index = index_of(app, menu);
    // `rows` points into these groups, so they have to stay unchanged until the end of the frame.
    const matcher::Results groups = results(app, index);
    const std::vector<const index::Entry*> rows = flatten(groups);
    // A search yields no Recent group, so looking at the first group is enough.
    const bool recent_shown = !groups.empty() && groups.front().first == index::Group::Recent;

    window::InputFrame& input = ctx.input_mut();
    const bool arrows = moved(input);
    const Keys keys = read_keys(input);
    box.selected = step_selection(box.selected, keys.moves, rows.size());
    std::optional<std::size_t> chosen = chosen_by_keys(keys, box.selected, recent_shown, rows.size());

    BoxIn in;
    in.place = placement(viewer);
    in.groups = &groups;
    in.selected = box.selected;
    in.scroll_to_selected = arrows;
    in.blank = style::text::trim(box.query).empty();
    in.photos = app.session.selection().size();
    // The exchange clears the request as it is read, so the field is given the focus once and not
    // again in each frame.
    in.focus_field = std::exchange(box.focus_request, false);
    const BoxOut out = draw_box(ctx, box.query, in);
    // After an edit the old row number means nothing for the new results, so the selection returns
    // to the top; that takes precedence over the pointer.
    if (out.edited) box.selected = 0;
    else if (out.pointed) box.selected = *out.pointed;
    // A click wins over a key press of the same frame.
    if (out.clicked) chosen = out.clicked;

    auto close = [&] {
        box.shown = false;
        // The keyboard is released only when the box's own field was using it.
        if (out.typing) release_keyboard();
        ctx.request_repaint();
    };
    if (out.edited) ctx.request_repaint();
    // There is no return here, so a row chosen in the same frame is still carried out.
    if (keys.escape || pressed_outside(ctx.input(), out.rect, box.button)) close();
    if (!chosen || *chosen >= rows.size()) return;
    const index::Entry& entry = *rows[*chosen];
    if (!entry.enabled) {
        // Enter or a click took the keyboard from the field: give it back.
        if (box.shown) box.focus_request = true;
        return;
    }
    // Closing comes before the actions, so one that changes the box or the keyboard focus has the
    // last word.
    close();
    // Only the id is stored; recent looks it up in the index of a later frame.
    app.persisted.remember_search(entry.id);
    for (const actions::Action& action : entry.actions) dispatcher::act(app, platform, action);
    ctx.request_repaint();
}

}  // namespace app::omnibox
