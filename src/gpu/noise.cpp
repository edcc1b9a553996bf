// Grain fields made on the GPU from their plans, step for step as the
// processor's LayerPlan::run makes them (film/grain/layer.cpp): the same
// lattice cells hashed with the same seeds, the same kernels, the sums taken
// in the same order.
//
//   per layer: clear -> per octave: lattice_white -> noise_v -> noise_h (+=)
//              -> [sharpen] -> [print | scan] -> scale
//   then mix into the field or into the block's atlas slots
#include <algorithm>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "film/grain/lattice.hpp"
#include "film/grain/plan.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

namespace {

namespace lattice = film::grain::lattice;

// Guards the narrowing of lattice coordinates in lattice_white: cell origins are 64-bit here but
// go to the shaders as the int32 fields ox and oy.
bool fits_i32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }


}  // namespace

// The count is in floats, so the fill covers count × 4 bytes, and the all-zero bit pattern reads
// back as 0.0f. Vulkan forbids a fill of size zero, hence the early return. The barrier makes the
// zeros visible to the passes that add onto them.
void Renderer::clear(Encoder& enc, const BufferRef& buffer, std::uint64_t count) {
    device::Device& dev = *m_device;
    if (count == 0 || !enc.ok() || dev.faults.any() || !buffer || !buffer->ok()) return;
    vkCmdFillBuffer(enc.cmd, buffer->buffer, 0, count * 4, 0);
    dev.barrier(enc);
    enc.keep.push_back(buffer);
}

// Works down a list of regions whose last entry is the level asked for, each pass making cells
// from the parents in `previous`. When num equals den a cell is a pixel and the last region goes
// straight into the destination; otherwise that region is dropped and resample and whiten turn its
// parents into pixels.
void Renderer::lattice_white(Encoder& enc, const BufferRef& look, const lattice::Lattice& lat, std::int64_t x,
                             std::int64_t y, std::uint64_t width, std::uint64_t height, std::uint32_t seed,
                             const BufferRef& destination) {
    const lattice::Axis ax = lat.axis(x, width);
    const lattice::Axis ay = lat.axis(y, height);
    const bool aligned = lat.num == lat.den;
    std::vector<std::pair<int, lattice::Region>> regions =
        lattice::levels(lat.level, lattice::Region{ax.start, ay.start, ax.span, ay.span});
    // The shaders work in 32-bit cell coordinates.
    for (const auto& [level, r] : regions) {
        // The exclusive end has to fit too, not just the last cell: x0 = 2147483647 with width 1
        // is refused. This runs before the last region is dropped, so it also covers the cells
        // that resample makes.
        if (!fits_i32(r.x0) || !fits_i32(r.y0) || !fits_i32(r.x0 + std::int64_t(r.width)) ||
            !fits_i32(r.y0 + std::int64_t(r.height))) {
            m_device->faults.error("grain: lattice cells beyond the GPU's 32-bit coordinates");
            return;
        }
    }
    if (!aligned) regions.pop_back();  // the last level is resampled into pixels below

    // The coarse levels cost less in one pass from the root; the last three
    // are made a pass each.
    const std::size_t n = regions.size();
    // With five regions first is 2: the root pass makes region 2, and refine passes make 3 and 4.
    // With three or fewer it starts at region 0.
    const std::size_t first = n >= 3 ? n - 3 : 0;
    BufferRef previous;
    for (std::size_t k = first; k < n; ++k) {
        const auto& [level, r] = regions[k];
        const std::uint64_t cells = r.width * r.height;
        // Two scratch buffers alternate (a, b, a) so that a refine pass never writes the buffer it
        // reads its parents from.
        const BufferRef made = aligned && k + 1 == n ? destination : scratch((k - first) % 2 ? "lattice b" : "lattice a", cells);
        Op op = Op::plain(std::uint32_t(r.width), std::uint32_t(r.height));
        op.ox = std::int32_t(r.x0);
        op.oy = std::int32_t(r.y0);
        if (k == first) {
            // The mode is how many levels this region lies below the root. The pass gets the
            // octave's own seed, while each refine pass below gets one derived for its parent
            // level.
            op.mode = std::uint32_t(lattice::kRootLevel - level);
            op.seed = seed;
            pass(enc, "lattice_root", op, look, {made}, cells);
        } else {
            op.seed = lattice::level_seed(seed, level + 1);
            // The shift rounds towards minus infinity, which keeps parents right at negative
            // coordinates. Cells -3 to 0 (x0 = -3, width 4) have parents -2 to 0, so src_w is 3; a
            // division would round -3 / 2 to -1 and lose a parent.
            const std::int64_t px0 = r.x0 >> 1, py0 = r.y0 >> 1;
            op.src_w = std::uint32_t(((r.x0 + std::int64_t(r.width) - 1) >> 1) - px0 + 1);
            const std::uint64_t parents_down = std::uint64_t(((r.y0 + std::int64_t(r.height) - 1) >> 1) - py0 + 1);
            // The thread count is the number of parents, not of cells made, although op.w and op.h
            // describe the child region.
            pass(enc, "lattice_refine", op, look, {made, previous}, std::uint64_t(op.src_w) * parents_down);
        }
        previous = made;
    }
    if (aligned) return;

    // Pixels that are not cells: each averages the last level's cells under
    // it, made on the way from their parents, then neighbours are whitened.
    const lattice::Region& parents = regions.back().second;
    const lattice::Parents px = ax.parents();
    const lattice::Parents py = ay.parents();
    // Packs the first indices and then the weights into one float buffer. A float holds integers
    // exactly only up to 16,777,216.
    auto table = [](const lattice::Parents& p) {
        std::vector<float> t;
        t.reserve(p.first.size() + p.pairs.size());
        for (std::int64_t f : p.first) t.push_back(float(f));
        t.insert(t.end(), p.pairs.begin(), p.pairs.end());
        return t;
    };
    const BufferRef across = floats(enc, "resample table", table(px));
    const BufferRef down = floats(enc, "resample table", table(py));
    // Two pixels more each way than the destination, so that whiten finds neighbours for the
    // pixels at the edge: 64 × 32 becomes 66 × 34.
    const std::uint64_t bw = width + 2, bh = height + 2;
    const BufferRef averaged = scratch("averaged cells", bw * bh);
    Op op = Op::plain(std::uint32_t(bw), std::uint32_t(bh));
    op.ox = std::int32_t(ax.start);
    op.oy = std::int32_t(ay.start);
    // The same seed a refine pass would take for this level, because resample makes the dropped
    // level's cells itself.
    op.seed = lattice::level_seed(seed, lat.level + 1);
    op.taps = std::uint32_t(px.taps);
    op.taps_down = std::uint32_t(py.taps);
    op.src_w = std::uint32_t(parents.width);
    pass(enc, "resample", op, look, {averaged, previous, across, down}, bw * bh);

    // One table for both axes, the gains across first and those down after them.
    std::vector<float> gains(ax.gains.begin(), ax.gains.end());
    gains.insert(gains.end(), ay.gains.begin(), ay.gains.end());
    const BufferRef gain_table = floats(enc, "resample table", gains);
    Op whiten = Op::plain(std::uint32_t(width), std::uint32_t(height));
    whiten.s[0] = float(-lat.rho / 2.0);
    pass(enc, "whiten", whiten, look, {destination, averaged, gain_table}, width * height);
}

// Builds each layer in its own plane of the full plan size, margin included, then mixes the planes
// and crops the margin. The planes need separate scratch names because mix reads them together;
// the work buffers are reused by every octave and layer.
void Renderer::build_fields(Encoder& enc, const BufferRef& look, const film::grain::plan::FieldPlan& plan,
                            std::uint64_t reach, const FieldTarget& target) {
    const std::uint64_t w = plan.width, h = plan.height;
    const std::uint64_t n = w * h;
    const std::int64_t x = std::int64_t(plan.x), y = std::int64_t(plan.y);  // negative for a tile at the photo's edge
    static const char* const LAYER_NAMES[] = {"layer 0", "layer 1", "layer 2"};
    std::vector<BufferRef> planes;
    // The names and the mix bindings have room for three layers; later ones are not built.
    for (std::size_t k = 0; k < plan.layers.size() && k < 3; ++k) {
        const film::grain::plan::LayerPlan& layer = plan.layers[k];
        const BufferRef plane = scratch(LAYER_NAMES[k], n);
        // The scratch plane may hold an earlier field, and noise_h adds to what is there.
        clear(enc, plane, n);
        for (const film::grain::plan::Octave& octave : layer.octaves) {
            const std::uint64_t taps = octave.kernel.size();
            // Checked here because the result of set_kernel below is not looked at.
            if (taps > MAX_TAPS) {
                m_device->faults.error(fmt::format("kernel of {} taps", taps));
                return;
            }
            const std::uint64_t r = taps / 2;
            // The noise is padded by the radius so the blur has real values past the edges. For w
            // = 100, h = 50 and 7 taps, r is 3: white is 106 × 56, rows 106 × 50 and the plane 100
            // × 50.
            const std::uint64_t padded_w = w + 2 * r, padded_h = h + 2 * r;
            const BufferRef white = scratch("white noise", padded_w * padded_h);
            lattice_white(enc, look, plan.lattice, x - std::int64_t(r), y - std::int64_t(r), padded_w, padded_h,
                          octave.seed, white);
            const BufferRef rows = scratch("noise rows", padded_w * h);
            Op op = Op::plain(std::uint32_t(w), std::uint32_t(h));
            op.src_w = std::uint32_t(padded_w);
            op.radius = std::uint32_t(r);
            op.taps = std::uint32_t(taps);
            op.set_kernel(octave.kernel);
            // Columns go first and use up the vertical padding, so this runs padded_w × h threads;
            // the side padding must survive for noise_h.
            pass(enc, "noise_v", op, look, {rows, white}, padded_w * h);
            op.s[0] = octave.amp;
            pass(enc, "noise_h", op, look, {rows, plane}, n);
        }
        const BufferRef soft = scratch("soft", n);
        const BufferRef tmp = scratch("tmp", n);
        Op op = Op::plain(std::uint32_t(w), std::uint32_t(h));
        if (layer.sharpen) {
            // Blurs into a separate buffer because sharpen needs both the plane and its blurred
            // copy.
            convolve(enc, look, plane, tmp, soft, std::uint32_t(w), std::uint32_t(h), 1, layer.sharpen->kernel);
            op.s[0] = layer.sharpen->weight;
            pass(enc, "sharpen", op, look, {plane, soft}, n);
        }
        switch (layer.optics.kind) {
            case film::grain::plan::OpticsKind::none: break;
            case film::grain::plan::OpticsKind::print:
                // Blurring in place works because the row pass goes to tmp before the column pass
                // writes the plane.
                convolve(enc, look, plane, tmp, plane, std::uint32_t(w), std::uint32_t(h), 1, layer.optics.print);
                break;
            case film::grain::plan::OpticsKind::scan: {
                const BufferRef halo = scratch("halo", n);
                convolve(enc, look, plane, tmp, soft, std::uint32_t(w), std::uint32_t(h), 1, layer.optics.spot);
                // The wide blur starts from the spot-blurred copy, not from the plane, so this
                // must follow the line above.
                convolve(enc, look, soft, tmp, halo, std::uint32_t(w), std::uint32_t(h), 1, layer.optics.wide);
                op.s[0] = layer.optics.amount;
                pass(enc, "scan", op, look, {plane, soft, halo}, n);
                break;
            }
        }
        // Replaces whatever weight or amount an earlier pass left in the shared record.
        op.s[0] = layer.gain;
        pass(enc, "scale", op, look, {plane}, n);
        planes.push_back(plane);
    }
    // The sizes are unsigned: w = 10 with reach 6 would wrap to a huge width instead of going
    // negative.
    if (planes.empty() || w < 2 * reach || h < 2 * reach) return;

    const std::uint64_t out_w = w - 2 * reach, out_h = h - 2 * reach;
    Op op = Op::plain(std::uint32_t(out_w), std::uint32_t(out_h));
    op.src_w = std::uint32_t(w);
    op.margin = std::uint32_t(reach);
    if (plan.mix) {
        for (int r = 0; r < 3; ++r) op.m[std::size_t(r)] = {(*plan.mix)[r][0], (*plan.mix)[r][1], (*plan.mix)[r][2], 0.0f};
    } else {
        // Tells the shader that there is no matrix to apply.
        op.mode = 1;
    }
    // Layers the plan lacks get the small placeholder buffer, which keeps the binding order fixed.
    const BufferRef l1 = planes.size() > 1 ? planes[1] : m_unused;
    const BufferRef l2 = planes.size() > 2 ? planes[2] : m_unused;
    if (!target.block) {
        pass(enc, "mix", op, look, {planes[0], l1, l2, target.field, m_unused, m_unused}, out_w * out_h);
        return;
    }
    // Into the atlas: one dispatch per piece of it that holds a slot of the
    // block, each with the slots of that piece alone.
    const fields::Block& block = *target.block;
    // A block target needs the atlas to exist already; it is dereferenced without a check.
    const fields::Pages& pages = m_atlas->pages;
    op.tile = std::uint32_t(fields::TILE);
    op.tiles_x = std::uint32_t(block.across);
    for (std::uint64_t page = 0; page < pages.buffers.size(); ++page) {
        // The table keeps the block's full length, since a slot's position says which tile it is.
        // Tiles on pages 0, 1, 0 give page 0 the table {slot, LEAVE, slot} and page 1 {LEAVE,
        // slot, LEAVE}.
        std::vector<std::uint32_t> slots(block.slots.size(), fields::LEAVE);
        bool any = false;
        for (std::size_t t = 0; t < slots.size(); ++t) {
            if (block.slots[t] == fields::LEAVE || pages.page_of(block.slots[t]) != page) continue;
            slots[t] = pages.local(block.slots[t]);
            any = true;
        }
        if (!any) continue;
        const BufferRef block_slots = words(enc, "block slots", slots);
        pass(enc, "mix", op, look, {planes[0], l1, l2, pages.buffers[page], m_unused, block_slots}, out_w * out_h);
    }
}

}  // namespace gpu
