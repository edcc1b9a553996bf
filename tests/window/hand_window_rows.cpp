// The hand's rows on the export tab, the menu bar, Settings and Help.
#include <gtest/gtest.h>

#include "window/hand.hpp"

namespace hand {

namespace {

// ------------------------------------------------------------ export tab

Outcome open_export_tab(Hand& h) {
    // An Outcome that holds something is a failure and std::nullopt is a pass, which is why
    // callers write if (auto failed = ...) return failed. Clicking the tab when it is already open
    // does no harm, since the check asks only that it ends up selected.
    auto tab = h.node("SelectableLabel", "Export");
    CHECK_ROW(tab, "no Export tab");
    h.click(*tab);
    // The record spells states as strings, so selected is compared with "1". The node is looked up
    // afresh in each record that within() hands over, and a record without the tab counts as not
    // yet.
    CHECK_ROW(h.within([](const Record& r) { const Node* n = r.find("SelectableLabel", "Export"); return n && n->selected == "1"; }),
              "the Export tab did not open");
    return std::nullopt;
}

// Ticks the box and then unticks it. Both checks compare with the state found at the start, so the
// row works whichever way the box stood and leaves it as it was.
Outcome export_tick_box(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto box = shown(h, "CheckBox", "Optimized for Instagram");
    CHECK_ROW(box, "no Instagram tick box");
    const std::string was = box->checked;
    // The click goes 11 in from the left edge of the node's box, not to its middle, so that it
    // lands on the tick square and not on the label beside it.
    h.click(box->box.x0 + 11, box->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(box->id); return n && n->checked != was; }),
              "a click did not tick the box");
    // The node is fetched again by id before the second click, so the click uses the box's present
    // position and not the one recorded before the first.
    auto again = reveal(h, box->id);
    CHECK_ROW(again, "the tick box is gone");
    h.click(again->box.x0 + 11, again->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(box->id); return n && n->checked == was; }),
              "a second click did not untick it");
    return std::nullopt;
}

// Selects the preset by a click inside its row, then flips the row's own tick box, a separate node
// that is found by its longer label with the curly quotes.
Outcome export_preset_row(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto row = shown(h, "Item", "Web 2048 px");
    CHECK_ROW(row, "no preset Web 2048 px");
    h.click(row->box.x0 + 120, row->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(row->id); return n && n->selected == "1"; }),
              "a click did not select the preset");
    auto tick = shown(h, "CheckBox", "Export with \u201cWeb 2048 px\u201d");
    CHECK_ROW(tick, "no tick box on the preset row");
    const std::string was = tick->checked;
    h.click(*tick);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(tick->id); return n && n->checked != was; }),
              "a click did not tick the preset's box");
    h.click(*tick);
    // The second click puts the tick back. The result of this wait is dropped: it only gives the
    // window time to settle, and the row is judged on the first flip.
    h.within([&](const Record& r) { const Node* n = r.by_id(tick->id); return n && n->checked == was; });
    return std::nullopt;
}

// Renames the preset in place. It keeps the name Archive afterwards, so a row that looks up 16-bit
// TIFF has to come before this one.
Outcome export_preset_rename(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto row = shown(h, "Item", "16-bit TIFF");
    CHECK_ROW(row, "no preset 16-bit TIFF");
    h.double_click(row->box.x0 + 120, row->box.cy());
    // The pause gives the name field time to open after the double-click; keys sent sooner could
    // go elsewhere. Ctrl+A then selects the old name, so that the typing replaces it and does not
    // add to it.
    std::this_thread::sleep_for(200ms);
    h.key("ctrl+a");
    h.type("Archive");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Archive") != nullptr; }),
              "a double-click, typing and Enter did not rename the preset");
    return std::nullopt;
}

// Works on the Full-size JPEG preset in two steps: the Reduce segment is picked first, then a
// value from the Long side menu that goes with it.
Outcome export_segmented_and_value_menu(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto full = shown(h, "Item", "Full-size JPEG");
    CHECK_ROW(full, "no preset Full-size JPEG");
    h.click(full->box.x0 + 120, full->box.cy());
    auto reduce = shown(h, "Item", "Reduce");
    CHECK_ROW(reduce, "no Reduce segment");
    h.click(*reduce);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(reduce->id); return n && n->selected == "1"; }),
              "a click on Reduce did not pick it");
    // Long side's value menu: 1080 px, its first entry.
    auto rail = shown(h, "Slider", "Long side");
    CHECK_ROW(rail, "no Long side row");
    // face will point into this record's nodes, so r0 has to stay alive for as long as face is
    // used.
    const Record r0 = h.record();
    const Node* face = nullptr;
    for (const Node& n : r0.nodes) {
        // The menu is found by where it stands: a ComboBox whose vertical middle is less than 2
        // from that of the Long side slider. With the slider at 300, one at 301 matches and one at
        // 330 does not. If several match, the last one wins.
        if (n.role == "ComboBox" && std::abs(n.box.cy() - rail->box.cy()) < 2) face = &n;
    }
    CHECK_ROW(face, "no Long side menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the Long side menu did not open");
    // The list's entries are reached by position: 14 below its top edge falls on the first one.
    h.click(list->box.cx(), list->box.y0 + 14);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(f.id); return n && n->label == "1080"; }),
              "the Long side face shows \"" + node_label(h, f.id) + "\", not 1080");
    return std::nullopt;
}

Outcome export_value_box_quality(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto rail = shown(h, "Slider", "Quality");
    CHECK_ROW(rail, "no Quality row");
    // SliderAt turns the slider's node into points to aim at; box_x() and y() give the spot of the
    // value box, which a double-click opens for typing.
    const SliderAt s{*rail};
    h.double_click(s.box_x(), s.y());
    std::this_thread::sleep_for(150ms);
    h.key("ctrl+a");
    h.type("80");
    h.key("Return");
    // The value is compared as text, so the record has to show exactly "80".
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(rail->id); return n && n->value == "80"; }),
              "80 typed in Quality's box and Enter show \"" + node_value(h, rail->id) + "\"");
    return std::nullopt;
}

Outcome export_dropdown(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    // The menu is looked up by the value on its face, so this row needs the colour space to stand
    // at sRGB when it starts. It leaves it at Display P3.
    auto face = shown(h, "ComboBox", "sRGB");
    CHECK_ROW(face, "no colour space menu");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the colour space list did not open");
    // Display P3, the second row.
    h.click(face->box.cx(), list->box.y0 + 8 + 24 + 12);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(face->id); return n && n->label == "Display P3"; }),
              "the face shows \"" + node_label(h, face->id) + "\" after a click on Display P3");
    return std::nullopt;
}

// A key button inserts its key at the template's cursor, not at its end.
Outcome export_key_buttons(Hand& h) {
    if (auto failed = open_export_tab(h)) return failed;
    auto field = shown(h, "TextField", "File name");
    CHECK_ROW(field, "the template field is not in the accessibility record");
    const std::string was = field->value;
    // rfind with position 0 is a prefix test. The rest relies on it: the seven presses of Right
    // and substr(7) both count the seven characters of "{name}_".
    CHECK_ROW(was.rfind("{name}_", 0) == 0, "the template is \"" + was + "\"");
    // The click near the right end only gives the field the cursor. Home then sets a known start,
    // so that the presses of Right count from the first character.
    h.click(field->box.x1 - 10, field->box.cy());
    h.key("Home");
    for (int i = 0; i < 7; ++i) h.key("Right");  // after "{name}_"
    auto film = shown(h, "Button", "Film");
    CHECK_ROW(film, "no Film key button");
    h.click(*film);
    // For a template "{name}_web" this wants "{name}_{film}web". A key added at the end would give
    // "{name}_web{film}" and fail.
    const std::string want = "{name}_{film}" + was.substr(7);
    // The result is kept and checked only at the end, because a failed check here would leave
    // before the template is put back.
    const bool inserted = h.within([&](const Record& r) {
        const Node* n = r.by_id(field->id);
        return n != nullptr && n->value == want;
    });
    // Read before the restore below, so that the failure message shows what the Film key produced.
    const std::string now = h.record().by_id(field->id) ? h.record().by_id(field->id)->value : std::string();
    // The template as it was, typed back.
    if (auto f = reveal(h, field->id)) {
        h.click(f->box.x1 - 10, f->box.cy());
        h.key("ctrl+a");
        h.type(was);
        h.key("Return");
        h.within([&](const Record& r) { const Node* n = r.by_id(field->id); return n && n->value == was; });
    }
    CHECK_ROW(inserted, "the Film key with the cursor after {name}_ gave \"" + now + "\", not \"" + want + "\"");
    return std::nullopt;
}

// ------------------------------------------------------------ menu bar

// Kavrik ▸ the item at `item_y` of the menu at `menu_x`.
bool menu_item(Hand& h, float menu_x, float item_x, float item_y) {
    // The title is clicked at 9 down in the menu bar, and the item only once the record shows a
    // menu. Both are fixed points, so moving a menu or its items means changing the callers'
    // numbers. True says that the item was clicked, not that it did anything; the callers check
    // the effect.
    h.click(menu_x, 9);
    if (!h.within([](const Record& r) { return menu(r) != nullptr; }, 10s)) return false;
    h.click(item_x, item_y);
    return true;
}

Outcome menu_bar_escape(Hand& h) {
    h.click(25, 9);
    CHECK_ROW(h.within([](const Record& r) { return menu(r) != nullptr; }, 10s), "a click on Kavrik opened no menu");
    h.key("Escape");
    // The outcome is held back until the menu is gone. If Escape failed, a second click on the
    // title closes it, so the rows that follow do not start under an open menu.
    const bool closed = h.within([](const Record& r) { return menu(r) == nullptr; }, 10s);
    if (!closed) h.click(25, 9);
    h.within([](const Record& r) { return menu(r) == nullptr; }, 10s);
    CHECK_ROW(closed, "Escape did not close the Kavrik menu");
    // The next click lands.
    auto tab = h.node("SelectableLabel", "Export");
    CHECK_ROW(tab, "no Export tab");
    h.click(*tab);
    CHECK_ROW(h.within([](const Record& r) { const Node* n = r.find("SelectableLabel", "Export"); return n && n->selected == "1"; }, 10s),
              "the first click after the menu closed was lost");
    return std::nullopt;
}

Outcome menu_bar_opens_settings(Hand& h) {
    CHECK_ROW(menu_item(h, 25, 40, 54), "a click on Kavrik opened no menu");
    // Either sign will do: a window entry for the General pane, or the Films item among the
    // record's nodes.
    CHECK_ROW(h.within([](const Record& r) { return r.win("General###settings") != nullptr || r.find("Item", "Films"); }),
              "Kavrik ▸ Settings… opened no Settings window");
    return std::nullopt;
}

// ------------------------------------------------------------ Settings

// Settings and Help are windows of their own: the record's section for
// each (ids "settings" and "kavrik_help"), in that window's points, and the
// real X window the hand drives.

// The window of its own `id` open (opened by `open` when it is not) and
// the hand on it.
Outcome ensure_aside(Hand& h, const char* id, const std::function<void()>& open, const std::string& not_open) {
    // The hand may still be on a window from an earlier row. It has to leave that first, because
    // open() clicks the main window's menu bar in that window's coordinates.
    h.leave();
    // A window left open by an earlier row is reused, so rows can follow one another without
    // closing it.
    if (h.record().aside(id) == nullptr) open();
    // The wait can end without the window, hence the null check that follows. The record is kept
    // in r because a points into it.
    const Record r = h.wait_for([&](const Record& r) { return r.aside(id) != nullptr; });
    const Aside* a = r.aside(id);
    CHECK_ROW(a, not_open);
    CHECK_ROW(h.enter(id, a->title), not_open + ": no X window titled \"" + a->title + "\" shows");
    return std::nullopt;
}

Outcome ensure_settings(Hand& h) {
    // The result of menu_item is not needed: if the menu never opened, the wait in ensure_aside
    // finds no window and reports it.
    return ensure_aside(h, "settings", [&] { menu_item(h, 25, 40, 54); }, "the Settings window did not open");
}

// The window the hand is on has the keyboard.
Outcome has_the_keys(Hand& h, const char* id, const std::string& name) {
    h.focus();
    CHECK_ROW(h.within([&](const Record& r) { const Aside* a = r.aside(id); return a != nullptr && a->focused; }, 10s),
              name + " did not take the keyboard");
    return std::nullopt;
}

// Closed: gone from the record and from the screen.
bool aside_closed(Hand& h, const char* id, std::chrono::milliseconds limit) {
    // The screen is asked only once the record has dropped the window. Each half gets the limit
    // for itself, so with 10s the whole can take about 20s.
    return h.within([&](const Record& r) { return r.aside(id) == nullptr; }, limit) && !h.aside_still_shown(limit);
}

// The photo on a film with halation, at 40: a key that resets the photo
// shows.
Outcome halation_at_40(Hand& h) {
    // Halation is set over the window link and not by hand, so the hand stays on the window it is
    // on. The reply is dropped because settled() judges the result.
    window_link::Timings t;
    (void)window_link::ask_at(h.socket(), window_link::Command::edit(std::string("portra400"), std::nullopt, {{"halation", "40"}}), t);
    CHECK_ROW(settled(h, "halation", 40), "halation did not go to 40");
    return std::nullopt;
}

Outcome settings_panes_and_tick_box(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    // Films comes first so that the click on General has a pane to switch from, and General last
    // because Show the keys is looked up right after it.
    auto films = h.node("Item", "Films");
    CHECK_ROW(films, "no Films pane");
    h.click(*films);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(films->id); return n && n->selected == "1"; }),
              "a click did not open the Films pane");
    auto general = h.node("Item", "General");
    CHECK_ROW(general, "no General pane");
    h.click(*general);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(general->id); return n && n->selected == "1"; }),
              "a click did not open the General pane");
    auto keys = h.node("CheckBox", "Show the keys");
    CHECK_ROW(keys, "no Show the keys tick box");
    const std::string was = keys->checked;
    h.click(keys->box.x0 + 10, keys->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(keys->id); return n && n->checked != was; }),
              "a click did not flip Show the keys");
    h.click(keys->box.x0 + 10, keys->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(keys->id); return n && n->checked == was; }),
              "a second click did not flip it back");
    return std::nullopt;
}

// Opens Settings' Background menu and picks its first entry (0) or its
// last (100); the menu's face must then show it.
Outcome pick_background(Hand& h, bool last) {
    auto rail = h.node("Slider", "Background");
    CHECK_ROW(rail, "no Background row");
    const Record r0 = h.record();
    // beside() gives a pointer used together with r0, so the record is kept and the node is then
    // copied into f, whose id serves for the later checks.
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no Background menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the Background menu did not open");
    // Both ends are taken 14 in from the edge: for a list from 200 to 400, the first entry is
    // clicked at 214 and the last at 386.
    h.click(list->box.cx(), last ? list->box.y1 - 14 : list->box.y0 + 14);
    const std::string want = last ? "100" : "0";
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(f.id); return n && n->label == want; }),
              "the Background face shows \"" + node_label(h, f.id) + "\", not " + want);
    return std::nullopt;
}

Outcome settings_value_menu(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    // Picks 100 here, while settings_keys_after_a_menu_pick picks 0, so in the table's order that
    // later pick is a real change.
    return pick_background(h, true);
}

Outcome settings_keys_stay_in_settings(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    if (auto failed = halation_at_40(h)) return failed;
    if (auto failed = has_the_keys(h, "settings", "Settings")) return failed;
    h.key("r");
    // Nothing happening cannot be waited for, so the row gives a reset 400 ms to show and then
    // reads the setting. A setting that cannot be read fails too.
    std::this_thread::sleep_for(400ms);
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 40) < 0.01, "R pressed in Settings reset the photo: halation " + shown_number(v));
    return std::nullopt;
}

// After a pick in one of its menus Settings still has the keys.
Outcome settings_keys_after_a_menu_pick(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    if (auto failed = halation_at_40(h)) return failed;
    if (auto failed = pick_background(h, false)) return failed;
    // There is no has_the_keys() between the pick and this key on purpose of the check: its
    // focus() call would hand Settings the keyboard and hide that the pick had lost it.
    h.key("r");
    std::this_thread::sleep_for(400ms);
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 40) < 0.01,
              "R pressed after a pick in Settings' Background menu reset the photo: halation " + shown_number(v));
    return std::nullopt;
}

Outcome settings_escape_closes(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    if (auto failed = has_the_keys(h, "settings", "Settings")) return failed;
    h.key("Escape");
    const bool closed = aside_closed(h, "settings", 10s);
    // If Escape failed, the window is closed another way before the check reports it, so the next
    // row does not inherit it.
    if (!closed) {
        h.close_aside();
        aside_closed(h, "settings", 10s);
    }
    CHECK_ROW(closed, "Escape did not close Settings");
    return std::nullopt;
}

Outcome settings_close_button(Hand& h) {
    if (auto failed = ensure_settings(h)) return failed;
    // close_aside() returns a description of the way it closed the window, which goes into the
    // failure message.
    const std::string how = h.close_aside();
    CHECK_ROW(aside_closed(h, "settings", 10s), how + " did not close Settings");
    return std::nullopt;
}

// ------------------------------------------------------------ Help

Outcome ensure_help(Hand& h) {
    return ensure_aside(h, "kavrik_help", [&] { menu_item(h, 323, 350, 51); },  // Help ▸ Getting Started
                        "Help ▸ Getting Started opened no window");
}

// Keys pressed in Help stay in Help: Backspace does not remove the photo.
Outcome help_keys_stay_in_help(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    if (auto failed = has_the_keys(h, "kavrik_help", "Help")) return failed;
    h.key("BackSpace");
    std::this_thread::sleep_for(400ms);
    window_link::Timings t;
    auto reply = window_link::ask_at(h.socket(), window_link::Command::state(), t);
    CHECK_ROW(reply && *reply, "no answer from the window link");
    // reply has two layers, both tested above, so it takes two dereferences to reach the JSON. A
    // state without "photos" counts as 0 and fails the row.
    const nlohmann::json& state = **reply;
    const std::size_t photos = state.contains("photos") ? state["photos"].size() : 0;
    // Undo brings the photo back before the failure is reported. The hand leaves Help first, so
    // that Ctrl+Z goes to the main window.
    if (photos == 0) {
        h.leave();
        h.key("ctrl+z");
    }
    CHECK_ROW(photos == 1, "Backspace pressed in Help removed the photo");
    return std::nullopt;
}

Outcome help_tabs(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    const Record r = h.record();
    std::vector<Node> tabs;
    for (const Node& n : r.nodes) {
        // Tabs are told by role and by having a selected state at all; nodes marked "-" are passed
        // over. They are copied, so they do not depend on the record.
        if ((n.role == "SelectableLabel" || n.role == "Item") && n.selected != "-") tabs.push_back(n);
    }
    CHECK_ROW(tabs.size() >= 2, "the Help window has no tabs in the record; its windows: " + r.wins_text());
    // Picks a tab that is not open, so the click has something to change: the second if the first
    // is selected, otherwise the first.
    const Node& other = tabs[0].selected == "1" ? tabs[1] : tabs[0];
    h.click(other);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(other.id); return n && n->selected == "1"; }),
              "a click on the Help tab " + other.label + " did not open it");
    return std::nullopt;
}

// The close button is the frame's now, not drawn over the side panel's
// edge: whichever stands in for it (see close_aside) closes Help.
Outcome help_close_button_right_half(Hand& h) {
    if (auto failed = ensure_help(h)) return failed;
    const std::string how = h.close_aside();
    CHECK_ROW(aside_closed(h, "kavrik_help", 10s), how + " did not close Help");
    return std::nullopt;
}

}  // namespace

// Each entry gives a name, the expected state and the function. Order matters: rows leave changed
// values and open windows behind, and the Settings and Help rows open their window only when it is
// missing.
std::vector<Row> window_rows() {
    return {
        {"export_tick_box", WORKS, export_tick_box},
        {"export_preset_row", WORKS, export_preset_row},
        {"export_preset_rename", WORKS, export_preset_rename},
        {"export_segmented_and_value_menu", WORKS, export_segmented_and_value_menu},
        {"export_dropdown", WORKS, export_dropdown},
        {"export_value_box_quality", WORKS, export_value_box_quality},
        {"export_key_buttons", WORKS, export_key_buttons},
        {"menu_bar_escape", WORKS, menu_bar_escape},
        {"menu_bar_opens_settings", WORKS, menu_bar_opens_settings},
        {"settings_panes_and_tick_box", WORKS, settings_panes_and_tick_box},
        {"settings_value_menu", WORKS, settings_value_menu},
        {"settings_keys_stay_in_settings", WORKS, settings_keys_stay_in_settings},
        {"settings_keys_after_a_menu_pick", WORKS, settings_keys_after_a_menu_pick},
        {"settings_escape_closes", WORKS, settings_escape_closes},
        {"settings_close_button", WORKS, settings_close_button},
        {"help_tabs", WORKS, help_tabs},
        {"help_close_button_right_half", WORKS, help_close_button_right_half},
        // Last: on a branch where it fails the photo is gone.
        {"help_keys_stay_in_help", WORKS, help_keys_stay_in_help},
    };
}

}  // namespace hand
