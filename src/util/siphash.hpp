#pragma once
// SipHash, the keyed 64-bit hash of short inputs, fed incrementally. The
// thumbnail cache names its files with SipHash-1-3 under the zero key, so a
// name depends only on the bytes fed, in every run and on every machine.
//
//   util::SipHash13 h;  h.write(bytes);  h.write_u64(size);  auto key = h.finish();
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace util {

template <int C, int D>
class SipHash {
public:
    explicit SipHash(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : m_v{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
              k1 ^ 0x7465646279746573ULL} {}

    void write(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) {
            m_tail |= std::uint64_t(b) << (8 * (m_length % 8));
            ++m_length;
            if (m_length % 8 == 0) {
                compress(m_tail);
                m_tail = 0;
            }
        }
    }
    void write(std::string_view bytes) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // Little-endian, as every number is fed.
    void write_u64(std::uint64_t v) { write_le(v, 8); }
    void write_u32(std::uint32_t v) { write_le(v, 4); }
    void write_u8(std::uint8_t v) { write_le(v, 1); }

    // The hash of everything fed so far.
    std::uint64_t finish() const {
        std::uint64_t v[4] = {m_v[0], m_v[1], m_v[2], m_v[3]};
        const std::uint64_t last = m_tail | (std::uint64_t(m_length & 0xff) << 56);
        v[3] ^= last;
        for (int i = 0; i < C; ++i) round(v);
        v[0] ^= last;
        v[2] ^= 0xff;
        for (int i = 0; i < D; ++i) round(v);
        return v[0] ^ v[1] ^ v[2] ^ v[3];
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    static void round(std::uint64_t* v) {
        v[0] += v[1];
        v[1] = rotl(v[1], 13);
        v[1] ^= v[0];
        v[0] = rotl(v[0], 32);
        v[2] += v[3];
        v[3] = rotl(v[3], 16);
        v[3] ^= v[2];
        v[0] += v[3];
        v[3] = rotl(v[3], 21);
        v[3] ^= v[0];
        v[2] += v[1];
        v[1] = rotl(v[1], 17);
        v[1] ^= v[2];
        v[2] = rotl(v[2], 32);
    }
    void compress(std::uint64_t m) {
        m_v[3] ^= m;
        for (int i = 0; i < C; ++i) round(m_v);
        m_v[0] ^= m;
    }
    void write_le(std::uint64_t v, int bytes) {
        std::uint8_t b[8];
        for (int i = 0; i < bytes; ++i) b[i] = std::uint8_t(v >> (8 * i));
        write(std::span<const std::uint8_t>(b, std::size_t(bytes)));
    }

    std::uint64_t m_v[4];
    std::uint64_t m_tail = 0;    // bytes not yet compressed, little-endian
    std::uint64_t m_length = 0;  // bytes fed
};

using SipHash13 = SipHash<1, 3>;
using SipHash24 = SipHash<2, 4>;

}  // namespace util
