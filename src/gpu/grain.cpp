// Grain on the GPU: the fields a render reads and the grain pass over them.
// A band or a whole photo at the area's size reads whole fields kept in a
// field set; a crop of a larger photo reads 512 × 512 tiles of the atlas, so
// panning and zooming reuse every tile already made.
//
//   grain -> one field: ensure_fields (slow, fast) -> "grain"
//         -> atlas: atlas_tiles (size, assign, make missing blocks) ->
//            "grain" once per pair of atlas pieces the tiles lie in
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "film/grain/plan.hpp"
#include "film/profile.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

namespace {

constexpr std::size_t VIEW_FIELDS = 6;
constexpr std::uint64_t TILE_FIELD_BUDGET = 268435456;  // 256 MiB
constexpr std::size_t TILE_FIELDS_KEPT = 2;              // kept even over the budget


film::grain::FieldKey fast_of(film::grain::FieldKey key) {
    key.fast = true;
    return key;
}

}  // namespace

BufferRef Renderer::ensure_fields(Encoder& enc, const BufferRef& look, const film::grain::FieldKey& key,
                                  Purpose purpose) {
    auto& set = purpose == Purpose::Tiles ? m_tile_fields : m_view_fields;
    const auto hit = std::find_if(set.begin(), set.end(), [&](const auto& e) { return e.first == key; });
    if (hit != set.end()) {
        std::rotate(set.begin(), hit, hit + 1);
        return set.front().second;
    }
    const film::grain::plan::FieldPlan plan = film::grain::plan::FieldPlan::new_(key);
    const BufferRef field =
        m_device->buffer("grain field", std::max<std::uint64_t>(plan.width * plan.height * 3, 4) * 4, device::Use::Storage);
    build_fields(enc, look, plan, 0, FieldTarget{field, nullptr});
    set.insert(set.begin(), {key, field});
    if (purpose == Purpose::Tiles) {
        auto bytes = [&] {
            std::uint64_t sum = 0;
            for (const auto& e : set) sum += e.second ? e.second->size : 0;
            return sum;
        };
        while (set.size() > TILE_FIELDS_KEPT && bytes() > TILE_FIELD_BUDGET) set.pop_back();
    } else if (set.size() > VIEW_FIELDS) {
        set.resize(VIEW_FIELDS);
    }
    return field;
}

std::vector<std::uint32_t> Renderer::atlas_tiles(Encoder& enc, const BufferRef& look, std::uint32_t w,
                                                 std::uint32_t h, const film::params::FilmParams& params,
                                                 const film::View& view, Purpose purpose, fields::TileSpan& span) {
    const film::Profile& profile = film::profile(params.stock);
    const bool film_stock = profile.is_film;
    const int kinds = film_stock ? 2 : 1;
    // Tiles are made with a margin of the fields' reach, so that the blurs at
    // a tile's edges see the noise beyond it. Both kinds count: the fast
    // emulsion's coarser grain reaches further.
    const std::uint64_t r = film::grain::field_reach(profile, params, view);
    span = fields::tiles_of(view.x, view.y, w, h);

    // The keys, index 2t + kind, tiles row by row.
    auto key_at = [&](std::uint64_t tile_x, std::uint64_t tile_y, std::uint64_t across, std::uint64_t down, int kind) {
        film::View at = view;
        at.x = tile_x * fields::TILE - r;  // wraps below 0 for the photo's first row or column, as the key keeps it
        at.y = tile_y * fields::TILE - r;
        film::grain::FieldKey key = film::grain::GrainFields::key_for(across * fields::TILE + 2 * r,
                                                                      down * fields::TILE + 2 * r, profile, params, at);
        key.fast = kind == 1;
        return key;
    };
    std::vector<std::optional<film::grain::FieldKey>> keys(2 * span.count());
    for (std::uint64_t t = 0; t < span.count(); ++t)
        for (int kind = 0; kind < kinds; ++kind)
            keys[2 * t + std::size_t(kind)] =
                key_at(span.first_x + t % span.across, span.first_y + t / span.across, 1, 1, kind);

    // Sizing: the last renders' demands decide.
    std::vector<fields::Demand> history = m_atlas ? m_atlas->history : std::vector<fields::Demand>{};
    fields::note_demand(history, purpose, fields::demand_of(span, film_stock));
    const auto slots = fields::resize(history, m_atlas ? std::optional<std::uint64_t>(m_atlas->slots) : std::nullopt);
    if (slots) {
        m_atlas.reset();  // the old tiles go before the new buffers are made
        fields::Atlas atlas;
        atlas.slots = *slots;
        const std::uint64_t limit = std::min({binding_limit(), m_device->limits.allocation, m_device->limits.buffer});
        atlas.pages.per_page = limit / fields::TILE_BYTES;
        if (atlas.pages.per_page == 0) {
            m_device->faults.error(fmt::format("grain: a tile of {} bytes is over the device's limit of {} bytes",
                                               fields::TILE_BYTES, limit));
            return {};
        }
        // Pieces of at most `per_page` slots: none is bound over the limit.
        for (std::uint64_t first = 0; first < atlas.slots; first += atlas.pages.per_page) {
            const std::uint64_t count = std::min(atlas.pages.per_page, atlas.slots - first);
            atlas.pages.buffers.push_back(m_device->buffer("grain atlas", count * fields::TILE_BYTES, device::Use::Storage));
        }
        m_atlas = std::move(atlas);
    }
    m_atlas->history = std::move(history);
    const fields::Assignment assigned = fields::assign(*m_atlas, keys);

    std::vector<bool> missing_index(keys.size(), false);
    for (std::size_t i : assigned.missing) missing_index[i] = true;
    for (int kind = 0; kind < kinds; ++kind) {
        std::vector<bool> missing(span.count());
        std::vector<std::uint32_t> table(span.count());
        for (std::uint64_t t = 0; t < span.count(); ++t) {
            missing[t] = missing_index[2 * t + std::size_t(kind)];
            table[t] = assigned.table[2 * t + std::size_t(kind)];
        }
        const std::uint64_t tile_reach = film::grain::reach(*keys[std::size_t(kind)]);
        for (const fields::Block& block : fields::blocks(span, fields::block_step(tile_reach, r), missing, table)) {
            const film::grain::plan::FieldPlan plan =
                film::grain::plan::FieldPlan::new_(key_at(block.tile_x, block.tile_y, block.across, block.down, kind));
            build_fields(enc, look, plan, r, FieldTarget{nullptr, &block});
            // A large fill reaches the GPU in pieces, not as one unbounded command buffer.
            if (m_passes_since_submit >= m_passes_per_submit) {
                submit(std::move(enc));
                enc = encoder();
            }
        }
    }
    return assigned.table;
}

void Renderer::grain(Encoder& enc, const BufferRef& look, const BufferRef& exposure, const BufferRef& out,
                     std::uint32_t w, std::uint32_t h, const film::params::FilmParams& params, const film::View& view,
                     Purpose purpose) {
    const film::Profile& profile = film::profile(params.stock);
    const std::uint64_t pixels = std::uint64_t(w) * h;
    const float rms = film::grain::plan::FieldPlan::new_(film::grain::GrainFields::key_for(1, 1, profile, params, view)).rms();
    const float rms_values[] = {rms};
    const BufferRef rms_buf = floats(enc, "rms", rms_values);

    const bool whole = view.x == 0 && view.y == 0 && view.size == std::max(w, h);
    if (purpose == Purpose::Band || whole) {
        const film::grain::FieldKey key = film::grain::GrainFields::key_for(w, h, profile, params, view);
        const BufferRef slow = ensure_fields(enc, look, key, purpose);
        const BufferRef fast = profile.is_film ? ensure_fields(enc, look, fast_of(key), purpose) : m_unused;
        pass(enc, "grain", Op::plain(w, h), look, {exposure, out, slow, fast, m_unused, m_unused, rms_buf}, pixels);
        return;
    }

    fields::TileSpan span;
    const std::vector<std::uint32_t> table = atlas_tiles(enc, look, w, h, params, view, purpose, span);
    if (!m_atlas || table.empty()) return;  // a fault is noted
    Op op = Op::plain(w, h);
    op.tile = std::uint32_t(fields::TILE);
    op.tiles_x = std::uint32_t(span.across);
    op.ox = std::int32_t(view.x % fields::TILE);
    op.oy = std::int32_t(view.y % fields::TILE);
    const fields::Pages& pages = m_atlas->pages;
    if (pages.buffers.size() == 1) {
        const BufferRef tiles = words(enc, "tiles", table);
        const BufferRef& atlas = pages.buffers.front();
        const BufferRef fast = profile.is_film ? atlas : m_unused;
        pass(enc, "grain", op, look, {exposure, out, atlas, fast, m_unused, tiles, rms_buf}, pixels);
        return;
    }
    // The atlas lies in several pieces: one dispatch per (slow, fast) pair
    // of pieces, each with the slots of its own tiles and the rest left alone.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::uint32_t>> by_pieces;
    for (std::uint64_t t = 0; t < span.count(); ++t) {
        const std::uint32_t slow = table[2 * t], fast = table[2 * t + 1];
        const auto pieces = std::pair{pages.page_of(slow), profile.is_film ? pages.page_of(fast) : 0};
        auto& local = by_pieces.try_emplace(pieces, table.size(), fields::LEAVE).first->second;
        local[2 * t] = pages.local(slow);
        local[2 * t + 1] = profile.is_film ? pages.local(fast) : 0;
    }
    for (const auto& [pieces, local] : by_pieces) {
        const BufferRef tiles = words(enc, "tiles", local);
        const BufferRef fast = profile.is_film ? pages.buffers[pieces.second] : m_unused;
        pass(enc, "grain", op, look, {exposure, out, pages.buffers[pieces.first], fast, m_unused, tiles, rms_buf},
             pixels);
    }
}

}  // namespace gpu
