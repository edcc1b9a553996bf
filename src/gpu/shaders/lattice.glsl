// The grain lattice's integer hashes, bit for bit the processor's
// (film/grain/lattice.cpp): u32 arithmetic wraps, signed coordinates hash by
// their two's-complement bits, and no shift reaches 32.

const int LATTICE_ROOT = 8;

uint pcg(uint v) {
    uint state = v * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

uint cell_hash(int x, int y, uint seed) { return pcg(pcg(seed ^ uint(x)) ^ uint(y)); }

uint level_seed(uint seed, int level) { return pcg(seed ^ pcg(uint(level + 64) ^ 0x6c617474u)); }

// Ten bits of the hash spread evenly over ±√3.
float detail(uint h, uint shift) {
    precise float v = (float((h >> shift) & 0x3ffu) + 0.5) / 1024.0 * 3.4641016 - 1.7320508;
    return v;
}

// A root cell's value: the sum of its hash's four bytes, centred and scaled.
float root_value(uint h) {
    uint bytes = (h & 0xffu) + ((h >> 8u) & 0xffu) + ((h >> 16u) & 0xffu) + (h >> 24u);
    precise float v = (float(bytes) / 255.0 - 2.0) * 1.7320508;
    return v;
}
