// The agent's window commands. Flow of one pass:
//   pass -> (additions idle?) -> answer a kept Open -> try_recv -> start()
//        -> carry_out: State | Select | Edit answered now, Open kept
#include "app/styles_ui/applied.hpp"
#include "app/shell/agent_commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/state.hpp"
#include "diag/diag.hpp"
#include "request/catalog.hpp"
#include "request/check.hpp"
#include "request/request.hpp"
#include "settings/settings.hpp"
#include "util/text.hpp"

namespace app::agent {

namespace {

using film::params::FilmParams;
using nlohmann::json;
using session::Photo;
using session::PhotoId;
using window_link::Command;
using window_link::Reply;

// A path as a JSON text: bytes that are not UTF-8 become U+FFFD, and the
// object says so.
void put_path(json& object, const fs::path& path) {
    const std::string& bytes = path.native();
    if (util::text::valid_utf8(bytes)) {
        object["path"] = bytes;
        return;
    }
    object["path"] = util::text::lossy_utf8(bytes);
    object["path_not_utf8"] = true;
}

// Null when the library does not list the path; callers check for it before reading the entry.
const style::library::Entry* style_at(const style::library::Library& styles, const fs::path& path) {
    return styles.get(style::library::StyleId{path});
}

// The style all selected photos carry when the library lists it, and
// whether some selected photo's settings differ from what it gives.
json applied_style(const State& state, const style::library::Library& styles) {
    // The answer is JSON null both when the selection has no common style and when the library
    // does not list that style.
    auto common = state.session.common_style();
    if (!common) return nullptr;
    const style::library::Entry* entry = style_at(styles, *common);
    if (entry == nullptr) return nullptr;
    bool modified = false;
    for (const Photo* p : state.session.selection()) {
        // The style is applied again to the photo's own settings. If that changes nothing, the
        // photo still has what the style gives; a difference counts as modified, whether the photo
        // or the library's copy of the style has changed.
        if (!(state.preferences.defaults.apply_style(entry->style, p->params) == p->params)) modified = true;
    }
    return json{{"name", entry->style.name}, {"modified", modified}};
}

// Works on a copy: the seed reported is the one the session derives for the file's path, and the
// photo's stored settings stay as they are.
FilmParams with_seed(const session::Session& s, const Photo& photo) {
    FilmParams params = photo.params;
    params.grain_seed = film::params::GrainSeed::of_number(s.seed_of(photo.path));
    return params;
}

json photo_json(const State& state, const Photo& photo, std::size_t place, const style::library::Library& styles) {
    const session::Session& s = state.session;
    // A photo counts as edited as soon as it carries a style, even if its settings equal those
    // given to new photos. "style" stays null unless the library lists the photo's style, so a
    // photo can be edited and still show no style name.
    json out = {
        {"place", place},
        {"label", s.label(photo)},
        {"stock", film::stock::slug(photo.params.stock)},
        {"style", nullptr},
        {"edited", photo.style.has_value() || !(photo.params == s.new_params)},
        {"selected", s.is_selected(photo.id)},
    };
    put_path(out, photo.path);
    if (photo.style) {
        if (const auto* entry = style_at(styles, *photo.style)) out["style"] = entry->style.name;
    }
    if (photo.problem) out["problem"] = *photo.problem;
    return out;
}

// Describes the selection through its primary photo: settings and path are the primary's, and the
// other selected photos only add the names of settings in which they differ. Null when there is no
// primary photo.
json selection_json(const State& state, const style::library::Library& styles) {
    const session::Session& s = state.session;
    const Photo* primary = s.primary();
    if (primary == nullptr) return nullptr;
    const std::vector<const Photo*> list = s.list();
    json places = json::array();
    json primary_place = nullptr;
    // Places are indices into the session's list, the same numbering that state_json gives each
    // photo, so an agent can send them back in a Select.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (s.is_selected(list[i]->id)) places.push_back(i);
        if (list[i]->id == primary->id) primary_place = i;
    }
    const json settings = request::catalog::all_settings(with_seed(s, *primary));
    json differs = json::array();
    std::set<std::string> listed;
    for (const Photo* other : s.selection()) {
        if (other->id == primary->id) continue;
        const json theirs = request::catalog::all_settings(with_seed(s, *other));
        for (const auto& [key, value] : settings.items()) {
            // The grain seed comes from the file's path and not from an edit, so it is left out of
            // the comparison. The set keeps a key from being listed twice when several photos
            // differ from the primary in it.
            if (key == "grain_seed" || listed.count(key) != 0) continue;
            if (!theirs.contains(key) || theirs[key] != value) {
                listed.insert(key);
                differs.push_back(key);
            }
        }
    }
    json out = {
        {"places", places},
        {"primary", primary_place},
        {"settings", settings},
        {"effective", request::catalog::effective(primary->params)},
        {"style", applied_style(state, styles)},
        {"differs_between_photos", differs},
    };
    put_path(out, primary->path);
    return out;
}

Reply answer(json value) { return Reply(std::move(value)); }
Reply refuse(std::string text) { return Reply(util::fail(std::move(text))); }

// All places are checked before the session is touched, so a refused Select leaves the selection
// as it was. The first photo in the reduced order becomes primary and anchor; the rest are added
// one by one.
Reply select(State& state, const std::vector<std::size_t>& places, const style::library::Library& styles) {
    if (places.empty()) return refuse("places: expected at least one place in the list");
    session::Session& s = state.session;
    const std::vector<PhotoId> ids = s.visible_ids();
    for (std::size_t place : places) {
        if (place >= ids.size()) return refuse(fmt::format("place {}: the list has {} photos", place, ids.size()));
    }
    // Each place once, at its last occurrence.
    std::vector<std::size_t> order;
    // Places 2, 0, 2 become 0, 2: photo 0 is then the primary one, and toggle below gets each
    // remaining photo just once.
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (std::find(places.begin() + static_cast<std::ptrdiff_t>(i) + 1, places.end(), places[i]) == places.end()) {
            order.push_back(places[i]);
        }
    }
    const PhotoId first = ids[order.front()];
    // The selection fields below are written directly, so the revision is raised by hand here.
    ++s.revision;
    s.selected = {first};
    s.primary_id = first;
    s.anchor = first;
    for (std::size_t i = 1; i < order.size(); ++i) s.toggle(ids[order[i]]);
    // Runs once the whole selection is in place and before the answer is built, so the JSON
    // describes the result.
    state.after_selection();
    return answer(state_json(state, styles));
}

// Carries out an Edit in two halves. First everything that can be refused is checked and the new
// settings of each selected photo are worked out in a local list; only then does the history write
// them to the session. A refusal on the third photo therefore leaves the first two unchanged as
// well.
Reply edit(State& state, Agent& agent, const Command& command, double now) {
    session::Session& s = state.session;
    if (s.selection().empty()) return refuse("no photo is selected in the window (window_open, window_select)");
    // The film may be asked for in its own field or as a "stock" setting, so both go in here and
    // the pair is dropped from the list below. The result has two levels: no outer value is a
    // refusal, no inner value means that no film was asked for.
    auto stock = request::asked_stock(command.stock, command.settings);
    if (!stock) return refuse(stock.error());
    Pairs pairs;
    for (const auto& pair : command.settings) {
        if (pair.first != "stock") pairs.push_back(pair);
    }
    for (const auto& pair : pairs) {
        if (pair.first == "grain_seed") {
            return refuse("grain_seed: the window keeps one grain pattern per file; it is a setting of render");
        }
    }
    if (pairs.empty() && !*stock && !command.style) return refuse("nothing to change: give stock, style or settings");
    // This trial finds a bad value even for a setting that would be skipped as not applicable on
    // the selected photos.
    if (auto checked = check_settings(pairs); !checked) return refuse(checked.error());
    // Settings that depend on others go last.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        auto late = [](const std::string& key) {
            const settings::Spec* spec = settings::find(key);
            return spec != nullptr && spec->late;
        };
        // True only for an ordinary key against a late one, so the stable sort keeps the sender's
        // order within each group: if L is late, L, a, b becomes a, b, L. A key without a spec
        // counts as ordinary.
        return !late(a.first) && late(b.first);
    });

    Change change{pairs, *stock, std::nullopt};
    if (command.style) {
        styles_ui::refresh_styles(state);  // the window's list sees the same folder
        // The agent looks styles up in its own library, separate from the window's list, so it has
        // to be reloaded before the search.
        agent.styles.reload_if_changed();
        const style::library::Entry* entry = agent.styles.find(*command.style);
        if (entry == nullptr) return refuse(request::no_style(*command.style));
        // The change holds its own path and style content, so nothing below depends on the library
        // entry staying where it is.
        change.style.emplace(entry->path, entry->style);
    }

    std::vector<std::string> warnings;
    std::vector<std::pair<PhotoId, FilmParams>> edits;
    json not_applicable = json::array();
    const std::vector<const Photo*> list = s.list();
    // Counts through the whole list and skips unselected photos inside the loop, so that the place
    // reported for a skipped setting matches the places in the state JSON.
    for (std::size_t place = 0; place < list.size(); ++place) {
        const Photo* photo = list[place];
        if (!s.is_selected(photo->id)) continue;
        auto applied = change.apply(photo->params, state.preferences.defaults, warnings);
        if (!applied) return refuse(applied.error());
        for (const std::string& key : applied->not_applicable) {
            not_applicable.push_back({{"place", place}, {"setting", key}});
        }
        edits.emplace_back(photo->id, applied->params);
    }
    std::optional<fs::path> style_path;
    if (change.style) style_path = change.style->first;
    // All photos go in with one call, which makes the Edit a single undo step.
    state.history.one_step(s, edits, style_path, now);
    // The hovered style feeds the settings that the centre renders, so it is dropped to let the
    // edited settings show.
    state.styles.hovered.reset();
    if (change.stock) state.viewer.navigation.split.reset();

    warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
    // The state is read after the history step, so it already holds the new settings. "changed"
    // counts the photos the edit was made on, including those whose settings came out the same.
    json out = {{"changed", edits.size()}, {"window", state_json(state, agent.styles)}};
    if (!not_applicable.empty()) out["not_applicable"] = not_applicable;
    if (!warnings.empty()) out["warnings"] = warnings;
    return answer(std::move(out));
}

}  // namespace

std::optional<util::Receiver<window_link::Incoming>> listen(window::Repainter repaint, window_link::Timings timings) {
    if (diag::posing() && std::getenv("KAVRIK_SOCKET") == nullptr) return std::nullopt;
    // Commands are only taken in the per-pass step, so the link needs a way to ask for a frame.
    // The repainter is captured by copy because the callback can outlive this call.
    auto link = window_link::listen(window_link::socket_path(), [repaint] { repaint.request(); }, timings);
    if (!link) {
        diag::log(fmt::format("agents cannot reach this window: {}", link.error()));
        return std::nullopt;
    }
    return std::move(*link);
}

util::Result<void, std::string> check_path(std::string_view path) {
    if (path.empty() || path.front() != '/') return util::fail(fmt::format("{}: expected an absolute path", path));
    std::error_code ec;
    // With an error code this call does not throw: a path that cannot be examined counts as no
    // folder and goes on to check_input, which words the refusal.
    if (fs::is_directory(fs::path(path), ec)) return {};
    return request::check_input(fs::path(path));
}

util::Result<void, std::string> check_settings(const Pairs& pairs) {
    // Only the refusal matters here. The scratch settings and their warnings are thrown away, and
    // Change::apply gathers the warnings again for the real photos.
    FilmParams scratch;
    std::vector<std::string> warnings;
    for (const auto& [key, value] : pairs) {
        if (auto applied = request::apply_setting(scratch, key, value, warnings); !applied) return applied;
    }
    return {};
}

// Applies the broadest part first: style, then film, then single settings. A film asked for thus
// wins over the style's film, and a setting asked for wins over both. The input settings are not
// changed; a refused setting ends the work with its error.
util::Result<Change::Applied, std::string> Change::apply(const FilmParams& params,
                                                         const preferences::Defaults& defaults,
                                                         std::vector<std::string>& warnings) const {
    Applied out{params, {}};
    if (style) out.params = defaults.apply_style(style->second, out.params);
    // Compared with the film after the style was applied: if the style already brought the film
    // asked for, the film change is not made again.
    if (stock && *stock != out.params.stock) out.params = defaults.with_film(out.params, *stock);
    for (const auto& [key, value] : settings) {
        auto applies = settings::applies_to(key);
        // The test looks at the settings as built up so far, so an earlier pair can decide whether
        // a later one applies; this is why edit moves the late ones to the end. A key without a
        // test goes straight to apply_setting, and a skipped key is reported, not refused.
        if (applies && *applies != nullptr && !(*applies)(out.params)) {
            out.not_applicable.push_back(key);
            continue;
        }
        if (auto applied = request::apply_setting(out.params, key, value, warnings); !applied) {
            return util::fail(applied.error());
        }
    }
    return out;
}

json state_json(const State& state, const style::library::Library& styles) {
    json photos = json::array();
    const std::vector<const Photo*> list = state.session.list();
    for (std::size_t place = 0; place < list.size(); ++place) photos.push_back(photo_json(state, *list[place], place, styles));
    return {
        {"app", {{"pid", ::getpid()}, {"version", diag::VERSION}}},
        {"photos", photos},
        {"selection", selection_json(state, styles)},
    };
}

// Takes the command by value because it owns the reply: each branch either sends it or, for an
// Open, moves it into the agent.
void carry_out(Agent& agent, State& state, window_link::Incoming::Begun begun, double now,
               const Additions& additions) {
    const Command& command = begun.command;
    switch (command.kind) {
        case Command::Kind::State:
            begun.reply.send(answer(state_json(state, agent.styles)));
            return;
        case Command::Kind::Select:
            begun.reply.send(select(state, command.places, agent.styles));
            return;
        case Command::Kind::Edit:
            begun.reply.send(edit(state, agent, command, now));
            return;
        case Command::Kind::Open: {
            if (command.paths.empty()) {
                begun.reply.send(refuse("paths: expected at least one photo or folder"));
                return;
            }
            // All paths are checked before one is added, so a single bad path refuses the whole
            // Open and adds no photo.
            for (const std::string& path : command.paths) {
                if (auto checked = check_path(path); !checked) {
                    begun.reply.send(refuse(checked.error()));
                    return;
                }
            }
            std::vector<fs::path> paths(command.paths.begin(), command.paths.end());
            // A reply still kept is dropped: its agent hears "not carried out".
            agent.open_reply = std::move(begun.reply);
            // The reply is already stored at this point. Without an add function nothing is
            // queued, and pass answers the Open on its next idle turn.
            if (additions.add) additions.add(std::move(paths));
            return;
        }
    }
}

void pass(Agent& agent, State& state, double now, const Additions& additions) {
    // A missing idle function counts as idle.
    auto idle = [&] { return !additions.idle || additions.idle(); };
    // Idleness is tested again on each turn. After an Open that starts additions the loop ends, so
    // a State queued behind it waits; once the additions are done, a later pass answers the Open
    // first and then the State, both with the new photos in the list.
    while (agent.link && idle()) {
        if (agent.open_reply) {
            // The reply is moved out and its slot emptied before sending, so that the slot is free
            // for an Open taken later in this loop.
            window_link::ReplySender reply = std::move(*agent.open_reply);
            agent.open_reply.reset();
            reply.send(answer(state_json(state, agent.styles)));
        }
        std::optional<window_link::Incoming> incoming = agent.link->try_recv();
        if (!incoming) break;
        std::optional<window_link::Incoming::Begun> begun = std::move(*incoming).start();
        if (!begun) continue;  // the connection gave up and answered itself
        carry_out(agent, state, std::move(*begun), now, additions);
    }
    // Outside the loop, so the counters stay current without a link and while photos are being
    // added.
    publish_counters(state);
}

void publish_counters(const State& state) {
    // Each counter stands alone, so no ordering between them is promised to a reader: it may see
    // one updated before another.
    constexpr auto relaxed = std::memory_order_relaxed;
    diag::LOADING.store(state.in_view.pending.has_value(), relaxed);
    std::uint64_t left = 0;
    // Guards the subtraction: 3 of 5 done leaves 2, while a done count above the total gives 0 and
    // not a huge unsigned number.
    if (const auto& run = state.writing.export_run) left = run->total > run->done ? run->total - run->done : 0;
    diag::EXPORT_LEFT.store(left, relaxed);
    diag::EXPORTING.store(left > 0, relaxed);
    std::uint64_t problems = 0;
    for (const Photo* p : state.session.list()) problems += p->problem ? 1 : 0;
    diag::PHOTOS_WITH_PROBLEM.store(problems, relaxed);
}

}  // namespace app::agent
