#version 450
#extension GL_GOOGLE_include_directive : require
// a = the lattice cells of the region (ox, oy, w × h) at `mode` levels under
// the root, each refined from the root down inside its own thread.
#include "common.glsl"
#include "lattice.glsl"

void main() {
    uint i = index();
    if (i >= op.w * op.h) return;
    uvec2 yx = divmod(i, op.w);
    int x = op.ox + int(yx.y);
    int y = op.oy + int(yx.x);
    int depth = int(op.mode);
    precise float value = root_value(cell_hash(x >> depth, y >> depth, level_seed(op.seed, LATTICE_ROOT + 1)));
    for (int k = depth; k >= 1; --k) {
        uint h = cell_hash(x >> k, y >> k, level_seed(op.seed, LATTICE_ROOT - (depth - k)));
        float across = detail(h, 0u);
        float down = detail(h, 10u);
        float diagonal = detail(h, 20u);
        // Which child of its parent the cell is: the sign of each detail.
        float right = ((x >> (k - 1)) & 1) != 0 ? -1.0 : 1.0;
        float below = ((y >> (k - 1)) & 1) != 0 ? -1.0 : 1.0;
        precise float sum = right * across + below * down + right * below * diagonal;
        value = value * 0.5 + 0.5 * sum;
    }
    a[i] = value;
}
