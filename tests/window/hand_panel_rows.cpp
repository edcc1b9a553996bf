// The hand's rows on the develop tab, the viewer's floating buttons and
// the styles list, and the Tab walk over the panel.
#include <gtest/gtest.h>

#include "window/hand.hpp"

namespace hand {

namespace {

// ------------------------------------------------------------ develop tab

Outcome film_list_stays_in_the_window(Hand& h) {
    // The face is looked up by its label, so this row needs to start with no film chosen. Its id
    // is what later checks use, because the label changes once a film is picked.
    auto face = shown(h, "ComboBox", "No film");
    CHECK_ROW(face, "no film menu face");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the film list did not open");
    const Box b = list->box;
    // The lower limit allows half a point past the window's height of 900, so an edge at 900.3
    // passes and one at 901 fails.
    if (!(b.y1 <= 900.5 && b.y0 >= 19)) {
        // The list is closed before the failure is returned, or the next row would begin with a
        // popup over the panel. If Escape has not closed it within 10 s, a click on the face is
        // tried.
        h.key("Escape");
        if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 10s)) h.click(*face);
        return "the film list runs off the 1400 × 900 window: y " + std::to_string(b.y0) + " to " + std::to_string(b.y1);
    }
    // The wheel brings the last film into the list, and a click picks it.
    h.wheel(b.cx(), b.cy(), true, 12);
    std::this_thread::sleep_for(200ms);
    // Aimed at the last visible row, measured up from the bottom edge. Which film lies there
    // depends on the scrolling before it, and that is what the row tests.
    h.click(b.cx(), b.y1 - 14);
    const bool picked = h.within([&](const Record& r) {
        const Node* n = r.by_id(face->id);
        return n != nullptr && n->label.find("Tri-X") != std::string::npos;
    });
    // Done before the check below, because CHECK_ROW returns at once and would leave the list open
    // when the pick failed.
    if (popup(h.record()) != nullptr) h.key("Escape");
    CHECK_ROW(picked, "the last row of the scrolled film list gave \"" + node_label(h, face->id) + "\", not Tri-X 400");
    return std::nullopt;
}

Outcome film_dropdown_picks_a_film(Hand& h) {
    // The lookup below matches only a face labelled "No film", while the row listed before this
    // one leaves a film chosen when it passes. The edit through the link therefore has to come
    // first.
    set_by_link(h, "stock", "ravev");
    auto face = shown(h, "ComboBox", "No film");
    CHECK_ROW(face, "no film menu face");
    h.click(*face);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the film list did not open");
    // Kodak Portra 400, the sixth row: rows are 24 points from the list's top.
    h.click(face->box.cx(), list->box.y0 + 8 + 5 * 24 + 12);
    const bool picked = h.within([&](const Record& r) {
        const Node* n = r.by_id(face->id);
        return n != nullptr && n->label.find("Portra") != std::string::npos;
    });
    CHECK_ROW(picked, "the film face shows \"" + node_label(h, face->id) + "\" after a click on Kodak Portra 400");
    CHECK_ROW(h.within([](const Record& r) { return popup(r) == nullptr; }, 10s), "the list stays open after the pick");
    // Choosing a film is what enables Halation, and the slider rows listed after this one drag
    // that rail.
    const bool enabled = h.within([](const Record& r) {
        const Node* n = r.find("Slider", "Halation");
        return n != nullptr && n->enabled;
    });
    CHECK_ROW(enabled, "Halation stays disabled with a film chosen");
    return std::nullopt;
}

Outcome slider_rail_drag(Hand& h) {
    set_by_link(h, "halation", "0");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // Only a wait: its result is dropped. It lets the drawn row catch up with the edit made
    // through the link, so that the position measured next belongs to a settled panel.
    h.within([&](const Record& r) { const Node* n = r.by_id(s->rail.id); return n && n->value == "0%"; });
    s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // The knob's centre travels between points 6 in from each end of the rail. On a rail from 100
    // to 312 that is 106 to 306, so 20 lies at 146 and 60 at 226.
    h.drag(s->knob_x(20), s->y(), s->knob_x(60), s->y());
    const std::optional<double> v = h.setting("halation");
    // The hand rounds the pointer to whole points, so the value under it is seldom exactly 60,
    // hence the margin of 3. One read is enough because drag returns after the release has been
    // taken in.
    CHECK_ROW(v && std::abs(*v - 60) <= 3, "a drag to 60 % left halation at " + shown_number(v) + " (rail " +
                                               std::to_string(s->rail.box.x0) + " to " + std::to_string(s->rail.box.x1) +
                                               ", now " + std::to_string(h.record().by_id(s->rail.id)->box.x1) + ")");
    return std::nullopt;
}

Outcome slider_drag_lands_on_whole_steps(Hand& h) {
    auto s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // The end point is deliberately between two steps. The check does not ask for 73 itself, only
    // for a whole number: 73 passes, while 73.3 is 0.3 away from its nearest step and fails.
    h.drag(s->knob_x(60), s->y(), s->knob_x(73.3), s->y());
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - std::round(*v)) < 1e-4,
              "a drag lands between steps: halation " + shown_number(v) + ", shown " + node_value(h, s->rail.id));
    return std::nullopt;
}

Outcome slider_at_minimum_grabbed_by_left_half(Hand& h) {
    set_by_link(h, "halation", "0");
    CHECK_ROW(settled(h, "halation", 0), "halation did not go to 0");
    auto s = stable_slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // Both ends of the drag are shifted by the same 5 points, so the knob's centre should travel
    // from 0 to 50. With the 6-point inset the press lands one point inside the rail's left end:
    // at 101 on a rail that starts at 100.
    h.drag(s->knob_x(0) - 5, s->y(), s->knob_x(50) - 5, s->y());
    const std::optional<double> v = h.setting("halation");
    CHECK_ROW(v && std::abs(*v - 50) <= 4, "a drag from the knob's left half at 0 left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome double_click_on_label_resets(Hand& h) {
    // The value has to differ from the default of 50 that the double-click restores, or a click
    // that did nothing would pass.
    set_by_link(h, "curve", "80");
    CHECK_ROW(settled(h, "curve", 80), "curve did not go to 80");
    auto label = shown(h, "Label", "Curve");
    CHECK_ROW(label, "no Curve label");
    h.double_click(label->box.cx(), label->box.cy());
    const std::optional<double> v = settle(h, "curve", 50);
    CHECK_ROW(v && std::abs(*v - 50) < 0.01, "a double-click on the label left curve at " + shown_number(v));
    return std::nullopt;
}

// Two rows named Color (the film's and the grain's) are two controls.
Outcome film_color_leaves_grain_color(Hand& h) {
    set_by_link(h, "film_color", "100");
    set_by_link(h, "grain_color", "45");
    // Only grain_color is waited for. It is the second of the two edits, and the value that must
    // still be there after the drag.
    CHECK_ROW(settled(h, "grain_color", 45), "grain_color did not go to 45");
    // Two sliders carry this label, and the lookup returns the first in drawing order, which is
    // meant to be the film's.
    auto s = stable_slider(h, "Color");
    CHECK_ROW(s, "no Color slider");
    CHECK_ROW(s->rail.box.y0 < 900, "the film's Color rail is not where the film section is");
    h.drag(s->knob_x(100), s->y(), s->knob_x(50), s->y());
    const std::optional<double> film = h.setting("film_color");
    const std::optional<double> grain = h.setting("grain_color");
    CHECK_ROW(film && std::abs(*film - 50) <= 3, "a drag on the film's Color left film_color at " + shown_number(film));
    // Much tighter than the film's margin of 3, since this control was never touched and should
    // still hold the 45 it was given.
    CHECK_ROW(grain && std::abs(*grain - 45) < 0.01, "a drag on the film's Color moved grain_color to " + shown_number(grain));
    return std::nullopt;
}

// No tooltip opens over the next row while a knob is held.
Outcome no_tooltip_while_dragging(Hand& h) {
    set_by_link(h, "halation", "20");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // The press, moves and release are spelled out rather than left to drag, because the record
    // has to be looked at while the button is still down.
    h.hover(s->knob_x(20), s->y());
    xdotool({"mousedown", "1"});
    bool tip = false;
    for (int i = 1; i <= 10; ++i) {
        // Ten moves of 2 each take the knob from 22 to 40. The record is sampled for a tooltip
        // from the third move on, at 26.
        h.move(s->knob_x(20 + 2 * i), s->y());
        h.seen_at(s->knob_x(20 + 2 * i), s->y());
        // A tip the hover opened before the press may take a frame to go.
        if (i > 2) tip = tip || h.record().win("##Tooltip") != nullptr;
    }
    // Released before the result is checked, so that a failing row does not hand a held button to
    // the next one.
    xdotool({"mouseup", "1"});
    h.handled();
    CHECK_ROW(!tip, "a tooltip opened while the knob was dragged");
    return std::nullopt;
}

// The In-camera EV face rounds before it takes the sign.
Outcome ev_face_has_no_signed_zero(Hand& h) {
    // Rounded to one decimal this is zero, but a sign taken from the unrounded value would still
    // give "-0". The face must read plain "0".
    set_by_link(h, "shot_ev", "-0.04");
    auto rail = shown(h, "Slider", "In-camera EV");
    CHECK_ROW(rail, "no In-camera EV row");
    const bool zero = h.within([&](const Record& r) {
        const Node* f = beside(r, *rail);
        return f != nullptr && f->label == "0";
    });
    // The record is kept in a local because beside returns a pointer into its nodes, and that
    // pointer is still read in the failure text, after the setting has been put back.
    const Record r = h.record();
    const Node* f = beside(r, *rail);
    set_by_link(h, "shot_ev", "0");
    CHECK_ROW(zero, "−0.04 EV shows \"" + std::string(f ? f->label : "(none)") + "\" on the face, not 0");
    return std::nullopt;
}

// Opens the value box of Halation (a double-click or a Ctrl+click on it),
// types `text` and ends with `end`; the value then.
std::optional<double> type_in_value_box(Hand& h, bool ctrl, const std::string& text,
                                        const std::function<void(const SliderAt&)>& end) {
    set_by_link(h, "halation", "10");
    if (!settle(h, "halation", 10)) return std::nullopt;
    auto s = slider(h, "Halation");
    if (!s) return std::nullopt;
    if (ctrl) {
        h.ctrl_click(s->box_x(), s->y());
    } else {
        h.double_click(s->box_x(), s->y());
    }
    // Gives the box time to open for editing. Keys sent earlier could go to whatever had the
    // keyboard before.
    std::this_thread::sleep_for(150ms);
    // Selects the old value so that the typed text replaces it instead of being added to it.
    h.key("ctrl+a");
    h.type(text);
    // The box shows what is typed while it is edited.
    h.within([&](const Record& r) {
        const Node* box = r.find("TextField", "Halation");
        return box != nullptr && box->value == text;
    }, 10s);
    // The caller decides how editing ends. It gets the slider's geometry so that an ending made
    // with the pointer can aim relative to the row.
    end(*s);
    // A fixed pause rather than settle: after Escape the expected value is the starting 10, so
    // polling for it would succeed at once and prove nothing.
    std::this_thread::sleep_for(300ms);
    return h.setting("halation");
}

Outcome value_box_enter(Hand& h) {
    // 37 differs from the starting 10, so the value shows whether Enter committed the text.
    auto v = type_in_value_box(h, false, "37", [&](const SliderAt&) { h.key("Return"); });
    CHECK_ROW(v && std::abs(*v - 37) < 0.01, "37 typed in the value box and Enter left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome value_box_ctrl_click_enter(Hand& h) {
    auto v = type_in_value_box(h, true, "22", [&](const SliderAt&) { h.key("Return"); });
    CHECK_ROW(v && std::abs(*v - 22) < 0.01,
              "22 typed in the value box opened by Ctrl+click, then Enter, left halation at " + shown_number(v));
    return std::nullopt;
}

Outcome value_box_escape(Hand& h) {
    auto v = type_in_value_box(h, false, "12", [&](const SliderAt&) { h.key("Escape"); });
    // Here the starting value is the expected one: 12 would mean that Escape committed the text.
    CHECK_ROW(v && std::abs(*v - 10) < 0.01, "Escape after typing 12 left halation at " + shown_number(v) + ", not 10");
    return std::nullopt;
}

// 45 typed, then a click on the label of the row `above` or below
// Halation: a single click on a label changes nothing of its own.
Outcome click_away_to(Hand& h, const char* row) {
    auto v = type_in_value_box(h, false, "45", [&](const SliderAt& s) {
        const Record r = h.record();
        const Node* label = r.find("Label", row);
        // The label's place is read after the typing, from the current record. If the label is not
        // there, the click goes 60 points left of Halation's own rail, which is still outside the
        // value box.
        h.click(label != nullptr ? label->box.cx() : s.rail.box.x0 - 60, label != nullptr ? label->box.cy() : s.y());
    });
    CHECK_ROW(v && std::abs(*v - 45) < 0.01,
              std::string("45 typed, then a click on the ") + row + " label, left halation at " + shown_number(v));
    return std::nullopt;
}
// The row above is drawn before the box in the frame.
Outcome value_box_click_away(Hand& h) { return click_away_to(h, "Curve"); }
// The counterpart of the row above: this label comes later in the frame than the value box, so the
// box is drawn before the widget that receives the click.
Outcome value_box_click_away_below(Hand& h) { return click_away_to(h, "Expired"); }

Outcome typed_digits_on_a_focused_rail(Hand& h) {
    set_by_link(h, "halation", "30");
    CHECK_ROW(settled(h, "halation", 30), "halation did not go to 30");
    auto s = slider(h, "Halation");
    CHECK_ROW(s, "no Halation slider");
    // Clicking where the knob already stands gives the rail the focus without asking for another
    // value.
    h.click(s->knob_x(30), s->y());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(s->rail.id); return n && n->focused; }),
              "a click on the knob did not give the rail the keyboard focus");
    h.type("25");
    h.key("Return");
    std::optional<double> v = settle(h, "halation", 25);
    CHECK_ROW(v && std::abs(*v - 25) < 0.01, "25 and Enter typed on the focused rail left halation at " + shown_number(v));
    // Backspace with nothing typed puts the default back.
    h.click(s->knob_x(25), s->y());
    // The rail was clicked again first because Enter gives up the focus. The default is 0, so a
    // Backspace that was ignored would leave 25.
    h.key("BackSpace");
    v = settle(h, "halation", 0);
    CHECK_ROW(v && std::abs(*v) < 0.01, "Backspace on the focused rail left halation at " + shown_number(v));
    // Gives up the keyboard focus, so that keys sent by a later row do not reach this rail.
    h.key("Escape");
    return std::nullopt;
}

// Opens the value menu beside slider `label` and clicks the entry at
// `from_top` points below the list's top (negative: above its bottom).
Outcome pick_in_value_menu(Hand& h, std::string_view slider_label, float from_top, const std::string& want_face,
                           const std::string& key, double want) {
    auto rail = shown(h, "Slider", slider_label);
    CHECK_ROW(rail, "no slider " + std::string(slider_label));
    const Record r0 = h.record();
    // The menu face is matched by position: it is the first ComboBox whose vertical centre is
    // within 2 points of the rail's. It therefore has to be looked up in a record taken after the
    // row was scrolled into view.
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no value menu beside " + std::string(slider_label));
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the value menu did not open");
    // Zero and above count down from the top, negative values up from the bottom. With a list from
    // 200 to 400, 14 gives 214 and -14 gives 386, so the last entry can be reached without knowing
    // how many there are.
    const float y = from_top >= 0 ? list->box.y0 + from_top : list->box.y1 + from_top;
    h.click(list->box.cx(), y);
    const bool faced = h.within([&](const Record& r) {
        const Node* n = r.by_id(f.id);
        return n != nullptr && n->label == want_face;
    });
    CHECK_ROW(faced, "the face shows \"" + node_label(h, f.id) + "\", not \"" + want_face + "\"");
    // The face and the setting are checked separately, since a menu could show the new choice
    // without the setting having followed.
    const std::optional<double> v = settle(h, key, want);
    CHECK_ROW(v && std::abs(*v - want) < 0.01, key + " is " + shown_number(v));
    return std::nullopt;
}

// Picks the last entry. The face shows the film speed, 3200, while the setting behind it holds
// 100, so the two expected values are not on the same scale.
Outcome value_menu_iso(Hand& h) { return pick_in_value_menu(h, "ISO", -14, "3200", "iso", 100); }
// The face uses the typographic minus sign, and labels are compared exactly, so an ASCII hyphen
// would not match. The escape takes four hex digits, which leaves the final 2 as the digit shown.
Outcome value_menu_in_camera_ev(Hand& h) { return pick_in_value_menu(h, "In-camera EV", 14, "\u22122", "shot_ev", -2); }

Outcome value_menu_shows_its_entries(Hand& h) {
    auto rail = shown(h, "Slider", "ISO");
    CHECK_ROW(rail, "no ISO slider");
    const Record r0 = h.record();
    const Node* face = beside(r0, *rail);
    CHECK_ROW(face, "no ISO menu");
    const Node f = *face;
    h.click(f);
    const std::optional<Win> list = open_list(h);
    CHECK_ROW(list, "the ISO menu did not open");
    const Box b = list->box;
    // The list's box has already been copied, so the menu can be closed before either size check
    // has a chance to return.
    h.key("Escape");
    if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 10s)) h.click(f);
    // "ISO 3200" at 13 points and the menu's margins: well over the face's width.
    CHECK_ROW(b.w() >= f.box.w(), "the ISO menu is " + std::to_string(b.w()) + " points wide, narrower than its face");
    // A floor rather than an exact height: seven entries at 16 points each make 112.
    CHECK_ROW(b.h() >= 7 * 16, "the ISO menu is " + std::to_string(b.h()) + " points high for seven entries");
    return std::nullopt;
}

Outcome segmented_push(Hand& h) {
    auto plus = shown(h, "Item", "+1");
    CHECK_ROW(plus, "no +1 segment");
    h.click(*plus);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(plus->id); return n && n->selected == "1"; }),
              "+1 is not selected after a click");
    const std::optional<double> v = settle(h, "push", 1);
    CHECK_ROW(v && *v == 1, "push is " + shown_number(v));
    // Puts push back for the rows that follow. This is best effort: a missing segment is passed
    // over, and the result is not checked.
    auto zero = h.node("Item", "0");
    if (zero) h.click(*zero);
    return std::nullopt;
}

Outcome segmented_grain_type(Hand& h) {
    auto coarse = shown(h, "Item", "Coarse");
    CHECK_ROW(coarse, "no Coarse segment");
    h.click(*coarse);
    // The choice is followed by node id until the record marks it selected. Nothing is put back,
    // so the grain type stays Coarse for later rows.
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(coarse->id); return n && n->selected == "1"; }),
              "Coarse is not selected after a click");
    return std::nullopt;
}

Outcome format_picker(Hand& h) {
    auto medium = shown(h, "Item", "Medium format, 6×4.5 · 6×6 · 6×7");
    CHECK_ROW(medium, "no medium format frame");
    h.click(*medium);
    // The result is stored rather than checked on the spot, so that the format can be restored
    // before the row returns.
    const bool on = h.within([&](const Record& r) { const Node* n = r.by_id(medium->id); return n && n->selected == "1"; });
    // Back to 35 mm for the rows after.
    if (on) {
        if (auto small = h.node("Item", "35 mm, 36 × 24 mm")) h.click(*small);
    }
    CHECK_ROW(on, "a click on the medium format frame did not pick it");
    return std::nullopt;
}

const Node* grain_band(const Record& r) {
    for (const Node& n : r.nodes) {
        // The section is recognised by its description, not its label. The returned pointer refers
        // into the record passed in, so the caller must keep that record alive.
        if (n.role == "Section" && n.description == "Grain") return &n;
    }
    return nullptr;
}

Outcome section_fold(Hand& h) {
    const Record r0 = h.wait_for([](const Record& r) { return grain_band(r) != nullptr; });
    const Node* band = grain_band(r0);
    CHECK_ROW(band, "no Grain section");
    auto b = reveal(h, band->id);
    CHECK_ROW(b, "the Grain section is gone");
    // 60 points in from the left edge, at mid-height, so that the click lands on the band itself.
    h.click(b->box.x0 + 60, b->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(b->id); return n && n->expanded == "0"; }),
              "a click on the Grain band did not fold it");
    // Folding changes the height of the panel's content and can move the band, so its place is
    // looked up again before the second click.
    auto again = reveal(h, b->id);
    CHECK_ROW(again, "the Grain section is gone once folded");
    h.click(again->box.x0 + 60, again->box.cy());
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(b->id); return n && n->expanded == "1"; }),
              "a second click did not open it again");
    return std::nullopt;
}

// The viewer's floating buttons answer a click and leave the loupe where it was.
Outcome floating_buttons(Hand& h) {
    // Looked up with node, not shown: these buttons float over the viewer, and scrolling the side
    // panel would not bring them into view.
    auto split = h.node("Button", "Split view, original on the left (Y)");
    CHECK_ROW(split, "no Split button");
    h.click(*split);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(split->id); return n && n->selected == "1"; }),
              "a click on Split did not turn the split view on");
    // Clicks the place recorded before the first click. The wait above matters here: the split
    // view must be seen on before it is switched off again.
    h.click(*split);
    CHECK_ROW(h.within([&](const Record& r) { const Node* n = r.by_id(split->id); return n && n->selected == "0"; }),
              "a second click on Split did not turn it off");
    auto zoom = h.node("Button", "Zoom level (Z switches between fit and 100%)");
    CHECK_ROW(zoom, "no zoom button");
    h.click(*zoom);
    const bool menu_open = h.within([](const Record& r) { return popup(r) != nullptr; }, 10s);
    // The open state was noted first, so the menu can be closed here and a failure still be
    // reported afterwards.
    if (menu_open) {
        h.key("Escape");
        if (!h.within([](const Record& r) { return popup(r) == nullptr; }, 10s)) h.click(*zoom);
    }
    CHECK_ROW(menu_open, "a click on the zoom button opened no menu");
    return std::nullopt;
}

// The loupe's picture on screen, by GraphicsMagick (the window sits at the
// screen's corner without a window manager), once two looks agree.
std::string loupe_pixels(Hand& h) {
    const Record r = h.wait_for([](const Record& r) { return r.find("Area", "Loupe") != nullptr; });
    const Node* loupe = r.find("Area", "Loupe");
    if (loupe == nullptr) return {};
    // The crop is inset by 4 points on each side: a loupe 800 wide at x = 0 gives 792 from x = 4.
    // Record coordinates serve as screen coordinates only because the window sits at the screen's
    // corner.
    const std::string crop = std::to_string(int(loupe->box.w()) - 8) + "x" + std::to_string(int(loupe->box.h()) - 8) +
                             "+" + std::to_string(int(loupe->box.x0) + 4) + "+" + std::to_string(int(loupe->box.y0) + 4);
    std::string last;
    for (int i = 0; i < 20; ++i) {
        std::string now = testing_support::run_child({"gm", "import", "-window", "root", "-crop", crop, "rgb:-"}).out;
        // An empty result never counts as agreement, so two failed captures in a row are not taken
        // for a steady picture.
        if (!now.empty() && now == last) return now;
        last = std::move(now);
        std::this_thread::sleep_for(100ms);
    }
    // After 20 looks the last one is returned even if the picture was still changing. It is empty
    // when that capture failed.
    return last;
}

Outcome floating_button_leaves_the_loupe(Hand& h) {
    const std::string before = loupe_pixels(h);
    CHECK_ROW(!before.empty(), "no picture of the loupe (gm import)");
    for (const char* name : {"Search (K)", "Zoom level (Z switches between fit and 100%)", "Split view, original on the left (Y)"}) {
        auto button = h.node("Button", name);
        CHECK_ROW(button, std::string("no button ") + name);
        h.click(*button);
        std::this_thread::sleep_for(300ms);
        // Closes whatever the button opened, so that it does not cover the loupe in the next
        // picture.
        h.key("Escape");
        // The split view is a toggle and not a popup, so it takes a second click to turn it off.
        if (std::string(name).rfind("Split", 0) == 0) h.click(*button);
        h.within([](const Record& r) { return secondary(r) == nullptr && popup(r) == nullptr; }, 10s);
        // The pictures are compared byte for byte with the one taken before the loop, so any
        // changed pixel fails the row, and a shift left by one button would also show under the
        // next.
        CHECK_ROW(loupe_pixels(h) == before, std::string("a click on ") + name + " moved the loupe");
    }
    return std::nullopt;
}

// ------------------------------------------------------------ styles

Outcome style_row(Hand& h) {
    auto save = shown(h, "Button", "Save as style");
    CHECK_ROW(save, "no Save as style button");
    h.click(*save);
    CHECK_ROW(h.within([](const Record& r) { return secondary(r) != nullptr; }), "Save as style opened no dialog");
    std::this_thread::sleep_for(200ms);
    h.type("Hand");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Hand") != nullptr; }),
              "no style row Hand after saving; windows: " + h.record().wins_text());
    // Moves halation away from what the style was saved with, so that applying it is visible. The
    // expected 0 is the value typed_digits_on_a_focused_rail leaves behind, and no row listed
    // between the two changes it.
    set_by_link(h, "halation", "70");
    auto row = shown(h, "Item", "Hand");
    CHECK_ROW(row, "the style row is gone");
    // 40 points in from the row's left edge, a spot that the double-click further down uses too.
    h.click(row->box.x0 + 40, row->box.cy());
    const std::optional<double> v = settle(h, "halation", 0, 0.01, 10s);
    CHECK_ROW(v && std::abs(*v) < 0.01, "a click on the style row did not apply it: halation " + shown_number(v));
    // A double-click renames it in place.
    auto again = shown(h, "Item", "Hand");
    CHECK_ROW(again, "the style row is gone");
    h.double_click(again->box.x0 + 40, again->box.cy());
    std::this_thread::sleep_for(200ms);
    // Selects the old name, so that "Palm" replaces "Hand" rather than extending it.
    h.key("ctrl+a");
    h.type("Palm");
    h.key("Return");
    CHECK_ROW(h.within([](const Record& r) { return r.find("Item", "Palm") != nullptr; }),
              "a double-click, typing and Enter did not rename the style");
    return std::nullopt;
}

// ------------------------------------------------------------ Tab walk

Outcome tab_walk(Hand& h) {
    // Every enabled keyboard control of the develop panel, as drawn.
    auto controls = [](const Record& r) {
        std::map<std::uint64_t, std::string> out;
        for (const Node& n : r.nodes) {
            // Nodes that start left of x = 1060 are outside the panel. Disabled ones are left out
            // because the walk is not expected to stop at them.
            if (!n.enabled || n.box.x0 < 1060) continue;
            const bool control = n.role == "Slider" || n.role == "Track" || (n.role == "Area" && n.label == "Format") ||
                                 (n.role == "ComboBox" && n.box.w() > 100);  // the film and filter lists, not value menus
            if (control) out[n.id] = n.role + " " + n.label;
        }
        return out;
    };
    const std::map<std::uint64_t, std::string> expected =
        controls(h.wait_for([&](const Record& r) { return controls(r).size() > 15; }));
    CHECK_ROW(expected.size() > 15, "too few panel controls in the record");
    // From no focus: Enter and Escape give a focused control's focus up.
    h.key("Escape");
    h.within([](const Record& r) { return r.focused() == nullptr; }, 10s);
    std::vector<std::uint64_t> walked;
    std::map<std::uint64_t, int> times;
    std::string stuck;
    // A bound for a walk that never returns to its start: 20 controls allow 60 presses. The slack
    // also covers stops that are not among the expected controls, which are recorded but not
    // reported.
    for (int i = 0; i < 3 * int(expected.size()); ++i) {
        h.key("Tab");
        const std::uint64_t last = walked.empty() ? 0 : walked.back();
        const Record now = h.wait_for([&](const Record& r) {
            const Node* f = r.focused();
            // Waits for a change and not merely for some focus, since the record may still show
            // the control from before the key.
            return f != nullptr && f->id != last;
        }, 10s);
        const Node* f = now.focused();
        if (f == nullptr || f->id == last) {
            stuck = "Tab did not move the focus from " + std::string(f ? f->label : "(none)");
            break;
        }
        // Back at the first stop, so the lap is complete. Leaving before the push keeps that
        // control's count at one.
        if (!walked.empty() && f->id == walked.front()) break;
        walked.push_back(f->id);
        ++times[f->id];
    }
    h.key("Escape");
    std::string missing;
    for (const auto& [id, name] : expected) {
        // Indexing the map gives 0 for a control that was never reached, so skipped controls (0×)
        // and repeated ones (2×) are reported the same way.
        if (times[id] != 1) missing += name + " (" + std::to_string(times[id]) + "×); ";
    }
    // Checked first, because a walk that got stuck also leaves controls unreached, and the place
    // where it stopped says more than that list.
    CHECK_ROW(stuck.empty(), stuck);
    CHECK_ROW(missing.empty(), "Tab does not reach every panel control once: " + missing);
    return std::nullopt;
}

}  // namespace

// The order carries state from row to row: film_dropdown_picks_a_film leaves a film chosen, which
// the Halation rows need, and typed_digits_on_a_focused_rail leaves halation at 0, which style_row
// saves. Check what a row expects and leaves behind before moving it.
std::vector<Row> panel_rows() {
    return {
        {"film_list_stays_in_the_window", WORKS, film_list_stays_in_the_window},
        {"film_dropdown_picks_a_film", WORKS, film_dropdown_picks_a_film},
        {"slider_rail_drag", WORKS, slider_rail_drag},
        {"film_color_leaves_grain_color", WORKS, film_color_leaves_grain_color},
        {"no_tooltip_while_dragging", WORKS, no_tooltip_while_dragging},
        {"slider_drag_lands_on_whole_steps", WORKS, slider_drag_lands_on_whole_steps},
        {"slider_at_minimum_grabbed_by_left_half", WORKS, slider_at_minimum_grabbed_by_left_half},
        {"double_click_on_label_resets", WORKS, double_click_on_label_resets},
        {"value_box_enter", WORKS, value_box_enter},
        {"value_box_escape", WORKS, value_box_escape},
        {"value_box_click_away", WORKS, value_box_click_away},
        {"value_box_click_away_below", WORKS, value_box_click_away_below},
        {"value_box_ctrl_click_enter", WORKS, value_box_ctrl_click_enter},
        {"typed_digits_on_a_focused_rail", WORKS, typed_digits_on_a_focused_rail},
        {"value_menu_shows_its_entries", WORKS, value_menu_shows_its_entries},
        {"value_menu_iso", WORKS, value_menu_iso},
        {"value_menu_in_camera_ev", WORKS, value_menu_in_camera_ev},
        {"ev_face_has_no_signed_zero", WORKS, ev_face_has_no_signed_zero},
        {"segmented_push", WORKS, segmented_push},
        {"segmented_grain_type", WORKS, segmented_grain_type},
        {"format_picker", WORKS, format_picker},
        {"section_fold", WORKS, section_fold},
        {"floating_buttons", WORKS, floating_buttons},
        {"floating_button_leaves_the_loupe", WORKS, floating_button_leaves_the_loupe},
        {"style_row", WORKS, style_row},
        {"tab_walk", WORKS, tab_walk},
    };
}

}  // namespace hand
