// SipHash against the reference vectors of its authors (key 00..0f,
// messages 00, 00 01, ... of every length up to 15 bytes).
#include "util/siphash.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SipHash, MatchesTheReferenceVectorsFedWholeOrInPieces) {
    // The key bytes 00 to 0f read as two little-endian words, so byte 00 is the lowest of k0 and
    // byte 08 the lowest of k1.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    // SipHash-2-4 of the messages 00 .. (n - 1), from the reference implementation.
    const std::uint64_t expected[] = {
        0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL,
        0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL,
        0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
        0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL,
    };
    std::vector<std::uint8_t> message;
    // At step n the message holds the n bytes 00 to n - 1, so expected[0] is the hash of an empty
    // message; the next byte is added only after both checks.
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        util::SipHash24 whole(k0, k1);
        whole.write(message);
        EXPECT_EQ(whole.finish(), expected[n]) << n << " bytes";
        // SipHash works on 8-byte words, so single writes must gather into the same words: at n =
        // 9 one full word and one byte left over.
        util::SipHash24 pieces(k0, k1);
        for (std::uint8_t b : message) pieces.write_u8(b);
        EXPECT_EQ(pieces.finish(), expected[n]) << n << " bytes, one at a time";
        message.push_back(std::uint8_t(n));
    }
}

TEST(SipHash, OneThreeDiffersFromTwoFourAndNumbersGoInLittleEndian) {
    util::SipHash13 a, b;
    a.write_u64(0x0102030405060708ULL);
    // The same number, lowest byte first.
    const std::uint8_t le[] = {8, 7, 6, 5, 4, 3, 2, 1};
    b.write(le);
    EXPECT_EQ(a.finish(), b.finish());
    util::SipHash24 c;
    c.write(le);
    EXPECT_NE(a.finish(), c.finish());
}

}  // namespace
