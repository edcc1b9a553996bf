// The walk over one group's settings, shared by reading a style section and
// capturing an edit. Walk order: the stock (film group only), then every
// settings row of the group in table order, grain_seed excluded.
#include "style/fields.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"

namespace style::fields {

namespace {

using film::params::FilmParams;
using settings::Spec;

Scale scale_of(const settings::Slider& s) { return s.iso_scale ? Scale::Iso : Scale::Plain; }

// Slider 0 gives ISO 100 and every 20 steps double it, so 20 gives 200, 100 gives 3200 and -20
// gives 50.
double to_file(Scale scale, float x) {
    switch (scale) {
        case Scale::Plain: return static_cast<double>(x);
        case Scale::Iso: return 100.0 * std::exp2(static_cast<double>(x) / 20.0);
    }
    return x;
}

// The inverse of to_file: ISO 400 gives log2(4) / 5 * 100 = 40. On the Iso scale v has to be
// positive for the logarithm; the readers clamp to at least 50 before they call this.
float from_file(Scale scale, double v) {
    switch (scale) {
        case Scale::Plain: return static_cast<float>(v);
        case Scale::Iso: return static_cast<float>(std::log2(v / 100.0) / 5.0 * 100.0);
    }
    return static_cast<float>(v);
}

// The stock words of the refusal message, in listing order.
std::string stock_words() {
    std::string out;
    for (film::stock::Stock s : film::stock::MENU_ORDER) {
        if (!out.empty()) out += ", ";
        out += film::stock::slug(s);
    }
    return out;
}

std::string one_of(std::string_view list) {
    return i18n::fill(i18n::text("style_file.expected.one_of"), {{"list", list}});
}

std::string expected(std::string_view which) {
    return std::string(i18n::text(fmt::format("style_file.expected.{}", which)));
}

// The value a slider takes when its table form says enabled = false.
float switched_off(const Spec& spec, const FilmParams& params) {
    if (spec.key == "scan_black") return 50.0f;
    // The walk handles the stock before any slider, so when the film section is read this is the
    // default speed of the stock that section names. Like the other two results it is an internal
    // slider value, not a file value.
    if (spec.key == "iso") return film::params::default_iso(params.stock);
    return 0.0f;
}

// Reading one section.
struct Reader {
    Group group;
    // Section and warnings are borrowed from the caller and must outlive the reader; only the
    // result belongs to it.
    const Table& section;
    std::vector<Warning>& warnings;
    ReadResult result;

    std::string_view section_name() const { return group_name(group); }

    // Notes a key as asked for whether or not the section holds it, and once only, in the order of
    // the first request.
    void looked(std::string_view key) {
        if (std::find(result.looked_up.begin(), result.looked_up.end(), key) == result.looked_up.end())
            result.looked_up.emplace_back(key);
    }

    // The current key wins over its former names, and among those the first one present wins. All
    // of them are noted as looked up before the search, so a leftover old key standing beside the
    // new one is still counted as asked for.
    const Value* get(std::string_view key, std::span<const std::string_view> former) {
        looked(key);
        for (std::string_view f : former) looked(f);
        if (const Value* v = section.find(key)) return v;
        for (std::string_view f : former)
            if (const Value* v = section.find(f)) {
                // From here on path() shows this setting under the name the file really uses. It
                // is recorded only when the current key is absent.
                result.former_used.emplace_back(std::string(key), std::string(f));
                return v;
            }
        return nullptr;
    }

    // Takes the current key, even when the value was found under a former one.
    void accept(std::string_view key) { result.accepted.emplace_back(key); }

    // Builds the name a warning shows. Only the part before the first dot is swapped for the
    // former key: with key "a" read from "b" in the film section, "a.value" becomes
    // "film.b.value". It relies on former_used, so get() must have run for the key first.
    std::string path(std::string_view name) const {
        std::string_view head = name.substr(0, name.find('.'));
        std::string_view rest = head.size() < name.size() ? name.substr(head.size()) : std::string_view{};
        std::string first(head);
        for (const auto& [key, former] : result.former_used)
            if (key == head) first = former;
        return fmt::format("{}.{}{}", section_name(), first, rest);
    }

    void invalid(std::string_view name, const Value& value, std::string expected_text) {
        // The namespace is spelled out because the bare name would find this method instead of the
        // free function.
        warnings.push_back(style::invalid(path(name), inline_text(value), std::move(expected_text)));
    }

    void out_of_range(std::string_view name, const Value& value, std::string used) {
        Warning w;
        w.kind = Warning::Kind::OutOfRange;
        w.key = shown(path(name));
        w.value = shown(inline_text(value));
        w.used = std::move(used);
        warnings.push_back(std::move(w));
    }

    void unknown(std::string_view name) {
        Warning w;
        w.kind = Warning::Kind::Unknown;
        w.key = shown(path(name));
        warnings.push_back(std::move(w));
    }

    // A number checked and clamped to [lo, hi] of the file; none when refused.
    std::optional<double> read_number(std::string_view name, const Value& value, double lo, double hi) {
        double v;
        if (const std::int64_t* i = value.integer()) {
            v = static_cast<double>(*i);
        } else if (const double* d = value.floating(); d != nullptr && std::isfinite(*d)) {
            // Infinities and NaN are refused here, since clamping would turn the first into a
            // plausible limit and leave the second as it is.
            v = *d;
        } else {
            invalid(name, value, expected("number"));
            return std::nullopt;
        }
        double c = std::clamp(v, lo, hi);
        // A clamped number is still returned and used: 150 in a 0..100 range gives 100 plus a
        // warning, whereas a refused one gives nothing.
        if (c != v) out_of_range(name, value, fmt::format("{}", c));
        return c;
    }

    // The stock: absent stays; a known slug moves the edit (see the walk).
    void stock(FilmParams& params) {
        const Value* v = get("stock", {});
        if (v == nullptr) return;
        const std::string* s = v->string();
        // Stays empty both for a value that is not a string and for a word that names no stock, so
        // the two share one warning and leave the current stock in place.
        std::optional<film::stock::Stock> found;
        if (s != nullptr) found = film::stock::from_slug(*s);
        if (!found) {
            invalid("stock", *v, one_of(stock_words()));
            return;
        }
        accept("stock");
        if (*found == params.stock) return;
        film::stock::Stock old = params.stock;
        // The speed and the grain colour follow the stock only while they sit at the old stock's
        // default; a value that differs from it is kept. The old default has to be compared before
        // it is replaced.
        if (params.iso == film::params::default_iso(old)) params.iso = film::params::default_iso(*found);
        if (params.grain_color == film::params::default_grain_color(old))
            params.grain_color = film::params::default_grain_color(*found);
        params.stock = *found;
    }

    // Takes an absent key, a bare number or a table with "value" and "enabled"; anything else is
    // refused. Each path ends by setting the parameter, so what params held before for this slider
    // does not survive the read.
    void slider(const Spec& spec, const settings::Slider& s, FilmParams& params,
                const FilmParams& defaults) {
        // What a missing or refused value falls back to. For a row in Implied mode that is the
        // row's own implied value, which may differ from the default of the stock.
        float d = spec.in_style.mode == settings::InStyle::Mode::Implied ? spec.in_style.implied
                                                                          : s.get(defaults);
        const Value* v = get(spec.key, spec.former_keys);
        Scale scale = scale_of(s);
        // The limits are in file units and are applied before from_file. For Iso, 50..3200 becomes
        // -20..100 on the slider.
        double lo = scale == Scale::Iso ? 50.0 : 0.0;
        double hi = scale == Scale::Iso ? 3200.0 : 100.0;
        if (v == nullptr) {
            s.set(params, d);
            return;
        }
        if (v->integer() != nullptr || v->floating() != nullptr) {
            std::optional<double> n = read_number(spec.key, *v, lo, hi);
            if (n) {
                s.set(params, from_file(scale, *n));
                accept(spec.key);
            } else {
                s.set(params, d);
            }
            return;
        }
        if (const Table* t = v->table()) {
            // Starting from the fallback means a table with no usable "value" member still yields
            // a defined setting.
            float x = d;
            bool on = true;
            std::string value_name = fmt::format("{}.value", spec.key);
            std::string enabled_name = fmt::format("{}.enabled", spec.key);
            Table extra;
            for (const auto& [member, mv] : t->entries) {
                if (member == "value") {
                    if (std::optional<double> n = read_number(value_name, mv, lo, hi)) x = from_file(scale, *n);
                } else if (member == "enabled") {
                    if (const bool* b = mv.boolean())
                        on = *b;
                    else
                        invalid(enabled_name, mv, expected("bool"));
                } else {
                    // An unknown member is reported and also kept with its value, so the caller
                    // receives it in extras.
                    unknown(fmt::format("{}.{}", spec.key, member));
                    extra.set(member, mv);
                }
            }
            // Filed under the current key even when the table stood under a former one.
            if (!extra.empty()) result.extras.set(spec.key, std::move(extra));
            // Applied after the loop, so the order of the members does not matter: enabled = false
            // beats any value given, though that value has still been checked and may have raised
            // a warning.
            if (!on) x = switched_off(spec, params);
            s.set(params, x);
            // The table form counts as accepted even if one of its members was refused.
            accept(spec.key);
            return;
        }
        invalid(spec.key, *v, expected("number_or_table"));
        s.set(params, d);
    }

    void number(const Spec& spec, const settings::Number& n, FilmParams& params,
                const FilmParams& defaults) {
        float d = n.get(defaults);
        const Value* v = get(spec.key, spec.former_keys);
        if (v == nullptr) {
            n.set(params, d);
            return;
        }
        if (v->integer() != nullptr || v->floating() != nullptr) {
            // On refusal read_number has already added the warning, so control only drops to the
            // fallback below and does not warn twice.
            if (std::optional<double> x = read_number(spec.key, *v, n.min, n.max)) {
                n.set(params, static_cast<float>(*x));
                accept(spec.key);
                return;
            }
        } else {
            invalid(spec.key, *v, expected("number"));
        }
        n.set(params, d);
    }

    // A float is taken when it has no fraction: 3.0 reads as 3, while 3.5 is refused and leaves
    // the default.
    void whole(const Spec& spec, const settings::Int& i, FilmParams& params, const FilmParams& defaults) {
        std::int64_t d = i.get(defaults);
        const Value* v = get(spec.key, spec.former_keys);
        if (v == nullptr) {
            i.set(params, d);
            return;
        }
        std::optional<std::int64_t> n;
        if (const std::int64_t* x = v->integer()) {
            n = *x;
        } else if (const double* f = v->floating();
                   f != nullptr && std::isfinite(*f) && *f == std::floor(*f)) {
            // Clamped as a double first so that 1e300 cannot overflow the cast.
            n = static_cast<std::int64_t>(
                std::clamp(*f, static_cast<double>(i.min) - 1.0, static_cast<double>(i.max) + 1.0));
        }
        if (!n) {
            invalid(spec.key, *v, expected("integer"));
            i.set(params, d);
            return;
        }
        // The float path clamps to one step beyond each limit so that this comparison still
        // notices the excess: with a maximum of 10, 1e300 arrives as 11, is set to 10 and is
        // reported.
        std::int64_t c = std::clamp(*n, i.min, i.max);
        if (c != *n) out_of_range(spec.key, *v, fmt::format("{}", c));
        i.set(params, c);
        accept(spec.key);
    }

    void choice(const Spec& spec, const settings::Enum& e, FilmParams& params, const FilmParams& defaults) {
        std::string_view d = e.get(defaults);
        const Value* v = get(spec.key, spec.former_keys);
        if (v == nullptr) {
            e.set(params, d);
            return;
        }
        if (const std::string* s = v->string()) {
            std::string_view word = *s;
            // A synonym is replaced once, by the first match; the canonical word is not looked up
            // again.
            for (const settings::Synonym& syn : e.synonyms)
                if (syn.word == word) {
                    word = syn.canonical;
                    break;
                }
            // The word is tried on a copy, so params takes on the result only when set reports
            // success.
            FilmParams trial = params;
            if (e.set(trial, word)) {
                params = trial;
                accept(spec.key);
                return;
            }
        }
        // Reached both by a value that is not a string and by a word that set refused; the warning
        // lists the accepted words.
        std::string list;
        for (std::string_view w : e.word_list()) {
            if (!list.empty()) list += ", ";
            list += w;
        }
        invalid(spec.key, *v, one_of(list));
        e.set(params, d);
    }
};

// The visitor needs the methods stock, slider, number, whole and choice. They receive the same
// params, so a change made by one is seen by those after it.
template <class Visit>
void walk(Group group, FilmParams& params, Visit& visit) {
    if (group == Group::Film) visit.stock(params);
    // Computed after the stock has been visited, so settings missing from a film section fall back
    // to the defaults of the newly read stock and not of the previous one.
    const FilmParams defaults = FilmParams::defaults_for(params.stock);
    for (const Spec& spec : settings::table::rows) {
        if (spec.group != group || spec.in_style.mode == settings::InStyle::Mode::Never) continue;
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                // Picks the visitor's method by the row's kind at compile time. A new kind needs
                // its own branch here, because one without a branch is passed over silently.
                if constexpr (std::is_same_v<K, settings::Slider>) visit.slider(spec, kind, params, defaults);
                else if constexpr (std::is_same_v<K, settings::Number>) visit.number(spec, kind, params, defaults);
                else if constexpr (std::is_same_v<K, settings::Int>) visit.whole(spec, kind, params, defaults);
                else if constexpr (std::is_same_v<K, settings::Enum>) visit.choice(spec, kind, params, defaults);
            },
            spec.kind);
    }
}

// Capturing: every visited setting with its current value.
struct Capturer {
    // Filled under current keys only. The defaults are ignored, so a setting is written even when
    // it equals its default, and a slider is written as a bare number, not in the table form.
    Table table;
    void stock(FilmParams& params) { table.set("stock", std::string(film::stock::slug(params.stock))); }
    void slider(const Spec& spec, const settings::Slider& s, FilmParams& params, const FilmParams&) {
        table.set(spec.key, write(scale_of(s), s.get(params)));
    }
    void number(const Spec& spec, const settings::Number& n, FilmParams& params, const FilmParams&) {
        table.set(spec.key, write(Scale::Plain, n.get(params)));
    }
    void whole(const Spec& spec, const settings::Int& i, FilmParams& params, const FilmParams&) {
        table.set(spec.key, i.get(params));
    }
    void choice(const Spec& spec, const settings::Enum& e, FilmParams& params, const FilmParams&) {
        table.set(spec.key, std::string(e.get(params)));
    }
};

}  // namespace

// Tries 0 to 9 decimals and keeps the first text that from_file turns back into exactly x. The
// float 0.1 is 0.10000000149 as a double, yet "0.1" already reads back, so 0.1 is written; Iso
// slider 40 gives the integer 400.
Value write(Scale scale, float x) {
    double v = to_file(scale, x);
    if (!std::isfinite(v)) return Value(v);
    for (int p = 0; p <= 9; ++p) {
        std::string text = fmt::format("{:.{}f}", v, p);
        double w = std::strtod(text.c_str(), nullptr);
        if (from_file(scale, w) == x) {
            // Text without a point comes only from the pass with no decimals. The bound lies just
            // under the 64-bit integer limit, so the cast cannot overflow; larger whole numbers
            // stay floats.
            if (text.find('.') == std::string::npos && std::fabs(w) < 9.0e18)
                return Value(static_cast<std::int64_t>(w));
            return Value(w);
        }
    }
    // Reached when nine decimals are too few, as for 1e-12, which prints as zero; the full double
    // is written instead.
    return Value(v);
}

Table capture_group(Group group, const FilmParams& params) {
    // The walk takes its parameters as mutable for the reader's sake, so the capture runs on a
    // copy.
    FilmParams copy = params;
    Capturer capture;
    walk(group, copy, capture);
    return std::move(capture.table);
}

// Settings of the group that the section leaves out are reset to their fallback, not left alone,
// except the stock. Section keys the walk did not ask for raise no warning here; looked_up shows
// which ones it did ask for.
ReadResult read_group(Group group, const Table& section, FilmParams& params,
                      std::vector<Warning>& warnings) {
    Reader reader{group, section, warnings, {}};
    walk(group, params, reader);
    return std::move(reader.result);
}

}  // namespace style::fields
