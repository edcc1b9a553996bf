#pragma once
// The develop tab's edit over the selection, rebuilt every frame: the film
// settings of the selected photos (the primary photo's first), what each
// control shows of them, and the changes the controls queue instead of
// touching a photo. After the tab is drawn the panel moves the hover
// preview to the viewer and hands the queued writes, in order, to one
// Session::edit_selected call: one undo step, whatever the controls did.
//
//   Edit edit = Edit::over(session.selected_params(), fallback);
//   edit.use_defaults(preferences.defaults);
//   ... controls read edit.common(...) and queue edit.write_control(...) ...
//   hover.preview = edit.take_preview(); session.edit_selected(edit.writes)
//
// The Settings window's Defaults pane builds one over the user's default
// values alone and applies the writes to that record itself.
//
// A setting is reached through a field (a pointer to a member of
// FilmParams) and judged with its applies predicate (the settings table's):
// values are compared, collected and written only on the photos for which
// it holds. Reads never change `params`; the per-stock defaults are a
// cache filled on first use.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document/preferences.hpp"
#include "app/widgets/slider.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "settings/settings.hpp"
#include "style/group.hpp"

namespace app::mixed {

using film::params::Control;
using film::params::FilmParams;
using film::stock::Stock;
using settings::Applies;
using widgets::slider::MixState;

// A field of the settings reached by a control.
template <class T>
using Field = T FilmParams::*;

// One queued change, applied in place to one photo's settings; it owns what
// it captured, so it may be applied to many photos and outlive the frame.
using Write = std::function<void(FilmParams&)>;

// What a picker reports for one frame.
template <class T>
struct Picked {
    std::optional<T> chosen;   // clicked (or stepped to) this frame
    std::optional<T> hovered;  // under the pointer this frame
};

// A value write: the field set to `value` where `applies` holds.
template <class T>
Write write_to(Applies applies, Field<T> field, T value) {
    return [applies, field, value](FilmParams& p) {
        if (applies(p)) p.*field = value;
    };
}

// The rows of the settings table in `group`, in table order, without the
// grain seed (never compared or reset with a group).
std::vector<const settings::Spec*> in_group(style::Group group);

// Whether two settings records hold the same value of a row, compared as the
// row's kind reads it (floats exactly, whole numbers, words).
bool same_value(const settings::Spec& row, const FilmParams& a, const FilmParams& b);

struct Edit {
    std::vector<FilmParams> params;      // the photos edited; never empty
    std::vector<Write> writes;           // queued this frame, in order
    preferences::Defaults defaults;      // where each stock's defaults come from
    std::optional<Write> preview;        // the change of the option under the pointer
    mutable std::array<std::optional<FilmParams>, film::stock::COUNT> stock_defaults;  // by stock value

    // Over `selected`, or over one copy of `fallback` when nothing is
    // selected; the built-in defaults.
    static Edit over(std::vector<FilmParams> selected, const FilmParams& fallback);
    // Replaces the defaults (the user's) and forgets the stocks' defaults.
    void use_defaults(const preferences::Defaults& user);

    // --- reads ---

    // The starting settings of a stock under `defaults`, computed once.
    const FilmParams& default_for(Stock stock) const;

    // The field's value on every record for which `applies` holds, in order.
    template <class T>
    std::vector<T> values(Applies applies, Field<T> field) const {
        std::vector<T> out;
        for (const FilmParams& p : params)
            if (applies(p)) out.push_back(p.*field);
        return out;
    }
    // The value the applicable records share, none when they differ; the
    // first record's when the setting applies to none of them.
    template <class T>
    std::optional<T> common(Applies applies, Field<T> field) const {
        std::optional<T> first;
        for (const FilmParams& p : params) {
            if (!applies(p)) continue;
            if (!first) first = p.*field;
            else if (!(p.*field == *first)) return std::nullopt;
        }
        if (!first) return params.front().*field;
        return first;
    }
    // The text every record gives; none when two give different texts.
    // Records equal to one already formatted are not formatted again (up
    // to 16 remembered).
    std::optional<std::string> common_text(const std::function<std::string(const FilmParams&)>& text) const;
    // Mixed when the applicable records disagree; changed (1) when one of
    // them differs from its stock's default.
    MixState mix_control(Applies applies, Field<Control> field) const { return mix(applies, field); }
    MixState mix_value(Applies applies, Field<float> field) const { return mix(applies, field); }
    // The common value of a slider, or `own` while the records disagree.
    float shown_control(Applies applies, Field<Control> field, float own) const {
        return common(applies, field).value_or(own);
    }
    // Whether a record has a setting of the group (where it applies) away
    // from its stock's default.
    bool group_changed(style::Group group) const;
    // The number of records for which `applies` holds.
    std::size_t count(Applies applies) const;

    // --- queueing ---

    // The field back to each record's own stock default, where `applies`
    // holds; it keeps a copy of the defaults as they are now.
    template <class T>
    Write reset(Applies applies, Field<T> field) const {
        return [d = defaults, applies, field](FilmParams& p) {
            if (applies(p)) p.*field = d.for_stock(p.stock).*field;
        };
    }
    // Every setting of the group back to the record's stock default, judged
    // on the record as it was before the reset; never the grain seed.
    Write reset_group(style::Group group) const;

    // After a slider row: a reset when its reset mark is set, else a value
    // write of `after` when it differs from `before`, else nothing.
    void write_control(Applies applies, Field<Control> field, const MixState& state, float before, float after);
    // After a picker: a chosen option is written (also when it is already
    // the common value); else a hovered option other than the common value
    // becomes the preview.
    template <class T>
    void pick(Applies applies, Field<T> field, const Picked<T>& picked) {
        if (picked.chosen) {
            writes.push_back(write_to(applies, field, *picked.chosen));
            return;
        }
        if (!picked.hovered) return;
        const std::optional<T> now = common(applies, field);
        if (!now || !(*now == *picked.hovered)) preview = write_to(applies, field, *picked.hovered);
    }

    // The preview, moved out (none left behind).
    std::optional<Write> take_preview() { return std::exchange(preview, std::nullopt); }

private:
    MixState mix(Applies applies, Field<float> field) const;
};

}  // namespace app::mixed
