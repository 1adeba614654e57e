// The DIL descriptor: its layout, the built-in descriptors against the
// fixture written from their description, the learning sequence's length,
// and round trips of seeded random descriptors two bits per call.
#include "sequences.h"

#include "v90pump/formats/dil_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

using namespace sequences;

// Checks that DIL descriptors are packed, measured and read back correctly, with bits held one per
// element. One helper packs a descriptor into a bit vector and the other feeds such a vector to
// the unpacker two bits at a time. The tests build on them: fixed bit positions for type 0, the
// built-in types against a text fixture, and random descriptors packed, read back and then damaged
// by one bit.
Bits packed(const tagV90DILdescriptor &d)
{
    // The packer gets a buffer of the maximum size and reports the length it used. A refused
    // descriptor leaves length 0 and so an empty vector.
    Bits out(V90_DIL_MAX_BITS);
    uint32_t length = 0;
    DILdescriptorPacker(&d, out.data(), &length);
    out.resize(length);
    return out;
}

// Two bits a call; answers whether the reader took a descriptor.
bool read(tagDILUnPacker &r, const Bits &bits)
{
    int done = 0;
    for (size_t i = 0; i < bits.size(); i += 2) {
        // The earlier bit goes into the low position. If the count is odd, the last pair is filled
        // up with a 0.
        const uint32_t pair = bits[i] | (i + 1 < bits.size() ? bits[i + 1] << 1 : 0);
        // Overwritten at each call, so the result of read is the answer to the last pair and not a
        // record of earlier ones.
        done = DILdescriptorUnPacker(&r, pair, 2);
    }
    return done != 0;
}

TEST(Dil, TheType0DescriptorsLayout)
{
    tagV90DILdescriptor d;
    ASSERT_EQ(1, setDilDescriptor(&d, 0));
    const Bits bits = packed(d);
    ASSERT_EQ(2058u, bits.size()); // P = 17 x (5 + 5 + 99 + 11) = 2040, even: one fill bit
    // After the 2040 bits of P come a 0 at 2040, the 16 CRC bits from 2041 to 2056 and the fill
    // bit at 2057, which makes 2058.
    EXPECT_EQ(referenceCrc(dataBits(bits, 18, 2040)), carriedCrc(bits, 2041));
    EXPECT_EQ(0u, bits[2040]);
    EXPECT_EQ(0u, bits[2057]);
    // Lsp 65 and Ltp 65 take five words each too.
    d.Lsp = d.Ltp = 65;
    EXPECT_EQ(2058u, packed(d).size());
    // An odd P takes two fill bits: N 196 saves one word.
    d.N = 195;
    // One word less leaves P = 2023. The 19 are the 0 bit, 16 CRC bits and two fill bits, giving
    // 2042, so the total stays even for a reader that takes pairs.
    EXPECT_EQ(2040u - 17 + 19, packed(d).size());
    // A pattern length of 0 is no descriptor.
    d.Lsp = 0;
    EXPECT_TRUE(packed(d).empty());
}

TEST(Dil, BuiltInDescriptorsMatchTheFixtureAndTheirLengths)
{
    std::ifstream fixture(V90_TEST_FIXTURES "/dil_descriptors.txt");
    ASSERT_TRUE(fixture.good());
    std::string line, word;
    int types = 0;
    while (std::getline(fixture, line)) {
        // A type's record is this head line followed by five field lines, which the inner loop
        // consumes. Other lines between records are skipped.
        if (line.rfind("type ", 0) != 0)
            continue;
        std::istringstream head(line);
        int type, n, lsp, ltp;
        uint32_t mu, a;
        head >> word >> type >> n >> lsp >> ltp >> mu >> a;
        tagV90DILdescriptor d;
        // Filled with a non-zero pattern so that a field setDilDescriptor fails to write shows up
        // as a mismatch.
        std::memset(&d, 0xEE, sizeof(d));
        ASSERT_EQ(1, setDilDescriptor(&d, type));
        EXPECT_EQ(n, d.N) << type;
        EXPECT_EQ(lsp, d.Lsp) << type;
        EXPECT_EQ(ltp, d.Ltp) << type;
        for (const char *field : {"H", "REF", "SP", "TP", "TO"}) {
            std::getline(fixture, line);
            std::istringstream values(line);
            values >> word;
            // The fields must come in the order of the list above. A missing or misplaced line
            // stops the test here, before its values are compared with the wrong array.
            ASSERT_EQ(field, word) << type;
            const uint8_t *got = word == "H"     ? d.H
                                 : word == "REF" ? d.REF
                                 : word == "TO"  ? d.TO
                                                 : nullptr;
            // SP and TP are written as one string of 0 and 1 characters, the other three fields as
            // separate numbers, so a null pointer selects the pattern branch.
            if (!got) {
                std::string pattern;
                values >> pattern;
                const uint8_t *bits = word == "SP" ? d.SP : d.TP;
                for (size_t i = 0; i < pattern.size(); ++i)
                    EXPECT_EQ(pattern[i] - '0', bits[i]) << type << " " << word << " " << i;
                continue;
            }
            int v, i = 0;
            while (values >> v)
                EXPECT_EQ(v, got[i++]) << type << " " << word << " " << i;
        }
        EXPECT_EQ(mu, calculateDilLength(&d, PCM_MU_LAW)) << type;
        EXPECT_EQ(a, calculateDilLength(&d, PCM_A_LAW)) << type;
        ++types;
    }
    // Guards against a fixture that has lost records: without the count, a file with no head lines
    // would pass.
    EXPECT_EQ(V90_DIL_TYPES, types);
    tagV90DILdescriptor d = {};
    // An unknown type answers 0 and leaves the zeroed descriptor with N 0, for which the length is
    // 0, as it is for a null pointer.
    EXPECT_EQ(0, setDilDescriptor(&d, 7));
    EXPECT_EQ(0, d.N);
    EXPECT_EQ(0u, calculateDilLength(&d, PCM_MU_LAW));
    EXPECT_EQ(0u, calculateDilLength(nullptr, PCM_A_LAW));
}

TEST(Dil, RandomDescriptorsSurviveAndABitFlippedIsRefused)
{
    std::mt19937 rng(6202);
    for (int n = 0; n < 1000; ++n) {
        tagV90DILdescriptor d = {};
        // The first round uses the largest N, Lsp and Ltp to reach the maximum length. Later
        // rounds let N be 0 but start the pattern lengths at 1, as a length of 0 is not packed.
        d.N = static_cast<uint8_t>(n == 0 ? 255 : below(rng, 256));
        d.Lsp = static_cast<uint8_t>(n == 0 ? 128 : 1 + below(rng, 128));
        d.Ltp = static_cast<uint8_t>(n == 0 ? 128 : 1 + below(rng, 128));
        for (int i = 0; i < d.Lsp; ++i)
            d.SP[i] = rng() & 1;
        for (int i = 0; i < d.Ltp; ++i)
            d.TP[i] = rng() & 1;
        for (int s = 0; s < V90_DIL_SEGMENTS; ++s) {
            d.H[s] = rng() & 127;
            d.REF[s] = rng() & 127;
        }
        for (int i = 0; i < d.N; ++i)
            d.TO[i] = rng() & 127;
        const Bits bits = packed(d);
        ASSERT_EQ(0u, bits.size() % 2);
        if (n == 0) {
            EXPECT_EQ(uint32_t{V90_DIL_MAX_BITS}, bits.size());
        }

        // The leading noise makes the reader find the start by itself. Its 200 bits and the even
        // length checked above keep both copies aligned to the two-bit calls.
        Bits line = randomBits(rng, 200);
        line.insert(line.end(), bits.begin(), bits.end());
        line.insert(line.end(), bits.begin(), bits.end());
        tagV90DILdescriptor got;
        // The whole structure is compared afterwards, so the reader must also write the entries
        // beyond N, Lsp and Ltp, which are 0 in d.
        std::memset(&got, 0xEE, sizeof(got));
        tagDILUnPacker r = {};
        r.descriptor = &got;
        ASSERT_TRUE(read(r, line)) << n;
        EXPECT_EQ(0, std::memcmp(&d, &got, sizeof(d))) << n;

        // The fill after the CRC is not looked at.
        const uint32_t total = static_cast<uint32_t>(bits.size());
        // P is a multiple of 17 and is followed by 17 bits plus one or two of fill. For 2058 bits
        // 2040 divides by 17, so P is 2040; for 2042 bits 2024 does not, so P is 2023.
        const uint32_t p = (total - 18) % 17 == 0 ? total - 18 : total - 19;
        Bits flipped = bits;
        flipped[below(rng, p + 17)] ^= 1;
        tagDILUnPacker refuser = {};
        tagV90DILdescriptor untouched = {};
        refuser.descriptor = &untouched;
        EXPECT_FALSE(read(refuser, flipped)) << n;
        // A refused descriptor must not leave its N in the caller's structure.
        EXPECT_EQ(0, untouched.N);
    }
}

} // namespace
