/*
 * Works out which grain tiles a render needs and where they live, with plain arithmetic and lists.
 * An area becomes a tile span, its demand joins a short history that decides the atlas's size, and
 * assign then maps keys to slots and lists what is missing. The missing tiles are grouped into
 * blocks. The atlas must be sized before assign runs, since assign reuses old slots but never adds
 * any.
 */
#include "gpu/fields.hpp"

#include <algorithm>
#include <cassert>

namespace gpu::fields {

TileSpan tiles_of(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
    TileSpan s;
    s.first_x = x / TILE;
    s.first_y = y / TILE;
    // Counts up to the tile of the last pixel: x = 500 and w = 20 end at pixel 519, in tile 1, so
    // two tiles. A width of 0 counts as 1.
    s.across = (x + std::max<std::uint64_t>(w, 1) - 1) / TILE - s.first_x + 1;
    s.down = (y + std::max<std::uint64_t>(h, 1) - 1) / TILE - s.first_y + 1;
    return s;
}

std::uint64_t demand_of(const TileSpan& span, bool film) { return span.count() * (film ? 2 : 1); }

void note_demand(std::vector<Demand>& history, Purpose purpose, std::uint64_t demand) {
    if (history.size() >= HISTORY) history.erase(history.begin(), history.end() - (HISTORY - 1));
    history.push_back({purpose, demand});
}

std::optional<std::uint64_t> resize(const std::vector<Demand>& history, std::optional<std::uint64_t> slots) {
    std::uint64_t main = 0, loupe = 0, tiles = 0;
    for (const Demand& d : history) {
        switch (d.purpose) {
            case Purpose::Main: main = std::max(main, d.slots); break;
            case Purpose::Loupe: loupe = std::max(loupe, d.slots); break;
            case Purpose::Tiles: tiles = std::max(tiles, d.slots); break;
            case Purpose::Band: break;  // bands never use the atlas
        }
    }
    const std::uint64_t need = main + loupe + tiles;
    const bool too_small = !slots || *slots < need;
    // Shrinking waits for a full history and a need below half the slots, so one small render does
    // not throw the atlas away.
    const bool too_large = slots && history.size() >= HISTORY && 2 * need < *slots;
    if (!too_small && !too_large) return std::nullopt;
    // The spare is half the largest peak: peaks of 8, 4 and 0 need 12 slots and get 16.
    return need + std::max({main, loupe, tiles}) / 2;
}

Assignment assign(Atlas& atlas, const std::vector<std::optional<film::grain::FieldKey>>& keys) {
    Assignment a;
    a.table.assign(keys.size(), 0);
    std::vector<bool> found(keys.size(), false);
    // Tiles already held go to the front before any slot is taken, so the second loop evicts from
    // the back tiles this render does not use.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) continue;
        const auto hit = std::find_if(atlas.tiles.begin(), atlas.tiles.end(),
                                      [&](const auto& t) { return t.first == *keys[i]; });
        if (hit == atlas.tiles.end()) continue;
        a.table[i] = hit->second;
        found[i] = true;
        std::rotate(atlas.tiles.begin(), hit, hit + 1);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i] || found[i]) continue;
        std::uint32_t slot = 0;
        if (atlas.tiles.size() < atlas.slots) {
            // An evicted entry is replaced at once, so slots 0 to size - 1 are in use and size is
            // the next free one.
            slot = std::uint32_t(atlas.tiles.size());
        } else {
            assert(!atlas.tiles.empty() && "a full atlas has at least one slot in use");
            slot = atlas.tiles.back().second;
            atlas.tiles.pop_back();
        }
        atlas.tiles.insert(atlas.tiles.begin(), {*keys[i], slot});
        a.table[i] = slot;
        a.missing.push_back(i);
    }
    return a;
}

std::pair<std::uint64_t, std::uint64_t> block_step(std::uint64_t tile_reach, std::uint64_t margin) {
    return tile_reach > margin ? std::pair<std::uint64_t, std::uint64_t>{1, 1} : BLOCK_STEP;
}

std::vector<Block> blocks(const TileSpan& span, std::pair<std::uint64_t, std::uint64_t> step,
                          const std::vector<bool>& missing, const std::vector<std::uint32_t>& table) {
    std::vector<Block> out;
    for (std::uint64_t by = 0; by < span.down; by += step.second) {
        for (std::uint64_t bx = 0; bx < span.across; bx += step.first) {
            const std::uint64_t x_end = std::min(bx + step.first, span.across);
            const std::uint64_t y_end = std::min(by + step.second, span.down);
            // Starts inside out, so a block with nothing missing keeps x0 >= x1 and is skipped.
            std::uint64_t x0 = x_end, x1 = bx, y0 = y_end, y1 = by;  // the missing tiles' bounds
            for (std::uint64_t ty = by; ty < y_end; ++ty)
                for (std::uint64_t tx = bx; tx < x_end; ++tx)
                    if (missing[ty * span.across + tx]) {
                        x0 = std::min(x0, tx);
                        x1 = std::max(x1, tx + 1);
                        y0 = std::min(y0, ty);
                        y1 = std::max(y1, ty + 1);
                    }
            if (x0 >= x1) continue;
            Block b;
            b.tile_x = span.first_x + x0;
            b.tile_y = span.first_y + y0;
            b.across = x1 - x0;
            b.down = y1 - y0;
            for (std::uint64_t ty = y0; ty < y1; ++ty)
                for (std::uint64_t tx = x0; tx < x1; ++tx) {
                    const std::uint64_t t = ty * span.across + tx;
                    // The rectangle may enclose held tiles: with (1, 0) and (2, 1) missing it is 2
                    // by 2, and the other two entries are LEAVE.
                    b.slots.push_back(missing[t] ? table[t] : LEAVE);
                }
            out.push_back(std::move(b));
        }
    }
    return out;
}

}  // namespace gpu::fields
