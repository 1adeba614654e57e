// The digital trunk on its own: its text and what each stage, the line
// card, the loop and the hybrid do.
#include "hw/trunk.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace
{

// Checks the digital trunk by building it from text and sending known octets and tones through it.
// Settings text goes through parsed(), a DigitalTrunk is made from the result, and expected octets
// and samples mostly come from spandsp's mu-law and A-law converters. The caller passes the time
// as a sample count, so a test chooses the robbed position or the echo it wants by choosing the
// time. The frequency tests share tone_gain, which reports the loss or gain of one sine. TempMap
// writes a map file and deletes it on destruction, so it must outlive the parsing of the text that
// names it.
struct TempMap {
    std::string path;
    explicit TempMap(int count, int shift = 0)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/hwtrunk-%d-%d-%d.map", int(getpid()), count, shift);
        path = name;
        std::ofstream out(path);
        for (int u = 0; u < count; ++u)
            out << (u + shift > 127 ? 127 : u + shift) << "\n";
    }
    ~TempMap() { std::remove(path.c_str()); }
};

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns one; after a failure the test goes on with whatever s holds.
hw::TrunkSettings parsed(const std::string &text)
{
    hw::TrunkSettings s;
    std::string error;
    EXPECT_TRUE(hw::parse_trunk_settings(text, s, error)) << text << ": " << error;
    return s;
}

TEST(Trunk, BadTextsAreRefusedNamingTheItem)
{
    // One line fewer than the 128 of the map accepted at the end of this test.
    TempMap short_map(127);
    struct Case {
        std::string text, named;
    } cases[] = {
        {"law=mu,colour=red", "colour=red"},
        {"down=pad=3", "law"},
        {"law=x", "law=x"},
        {"law=mu,down=pad=0", "pad=0"},
        {"law=mu,down=pad=18.5", "pad=18.5"},
        {"law=mu,down=pad=-3", "pad=-3"},
        {"law=mu,down=hiss", "hiss"},
        {"law=mu,down=rbs=6:1", "rbs=6:1"},
        {"law=mu,offset=6", "offset=6"},
        {"law=mu,down=rbs=2:x", "rbs=2:x"},
        {"law=a,down=rbs=2:1", "rbs=2:1"},
        {"law=mu,down=u2a+rbs=2:1,up=a2u", "rbs=2:1"},
        {"law=mu,down=map=/nonexistent/file", "/nonexistent/file"},
        {"law=mu,down=map=" + short_map.path, short_map.path},
        {"law=mu,down=u2a", "up"},
        {"law=mu,down=u2a,up=pad=3", "up=pad=3"},
        {"law=mu,down=a2u", "a2u"},
        {"law=mu,coding=2", "coding=2"},
        {"law=mu,hybrid=6", "hybrid=6"},
        {"law=mu,loop=long3", "loop=long3"},
        {"law=mu,,", "''"},
    };
    for (const Case &c : cases) {
        hw::TrunkSettings s;
        std::string error;
        EXPECT_FALSE(hw::parse_trunk_settings(c.text, s, error)) << c.text;
        // The empty item has no text of its own to look for, so that case checks only the refusal.
        if (c.named != "''") {
            EXPECT_NE(std::string::npos, error.find(c.named)) << c.text << ": " << error;
        }
    }
    // Everything here must parse. Robbed bits are refused on an A-law stretch, as in
    // law=a,down=rbs=2:1 above, but pass here because a2u comes first; the closing u2a brings the
    // chain back to A-law.
    TempMap map(128, 1);
    parsed("law=a,down=a2u+rbs=5:r+pad=6+map=" + map.path +
           "+tandem=-60+u2a,up=pad=3,offset=5,"
           "coding=1,hybrid=12/8,loop=long2");
}

TEST(Trunk, ACleanTrunkDeliversTheDecodingOfEveryOctet)
{
    for (const char *law : {"law=mu", "law=a"}) {
        hw::DigitalTrunk t(parsed(law));
        // Index 4 is the first letter after "law=": 'm' or 'a'.
        const bool a = law[4] == 'a';
        uint8_t octets[256];
        int16_t line[256];
        for (int o = 0; o < 256; ++o)
            octets[o] = uint8_t(o);
        t.down(octets, line, 256, 0);
        for (int o = 0; o < 256; ++o)
            EXPECT_EQ(a ? alaw_to_linear(uint8_t(o)) : ulaw_to_linear(uint8_t(o)), line[o]);
        uint8_t back[256];
        // The way back is compared with the encoding of the sample, not with the first octet: in
        // mu-law 0x7F and 0xFF both decode to 0, so one of them cannot return as itself.
        t.up(line, back, 256, 0);
        for (int o = 0; o < 256; ++o)
            EXPECT_EQ(a ? linear_to_alaw(line[o]) : linear_to_ulaw(line[o]), back[o]);
    }
}

TEST(Trunk, RobbedBitsFallOnOnePositionInSixFromTheOffset)
{
    for (int offset : {0, 3}) {
        hw::DigitalTrunk t(parsed("law=mu,down=rbs=2:1,offset=" + std::to_string(offset)));
        for (uint64_t time = 0; time < 24; ++time) {
            // With offset 0 the robbed times are 2, 8, 14 and 20; with offset 3 they are 5, 11, 17
            // and 23, since (5 + 3) % 6 is 2. 0x10 has a clear low bit, so forcing it to 1 shows
            // as 0x11.
            const bool robbed = (time + uint64_t(offset)) % 6 == 2;
            EXPECT_EQ(robbed ? 0x11 : 0x10, t.down_octet(0x10, time)) << time;
        }
    }
    hw::DigitalTrunk zero(parsed("law=mu,down=rbs=0:0"));
    // Time 6 is position 0 again, where the low bit of 0x11 is forced to 0.
    EXPECT_EQ(0x10, zero.down_octet(0x11, 6));
    hw::DigitalTrunk random(parsed("law=mu,down=rbs=0:r"));
    int ones = 0;
    // Steps of six keep every octet on the robbed position 0. A fair random bit gives about 300
    // ones in 600 with a spread of about 12, so the limits of 200 and 400 leave wide room.
    for (uint64_t k = 0; k < 600; ++k)
        ones += random.down_octet(0x10, 6 * k) & 1;
    EXPECT_GT(ones, 200);
    EXPECT_LT(ones, 400);
}

TEST(Trunk, CodingDecodesRobbedPositionsToTheMeanOfTheTwins)
{
    hw::DigitalTrunk t(parsed("law=mu,down=rbs=1:1,coding=1"));
    for (int o = 0; o < 256; ++o) {
        // Twins differ only in the low bit: 0x80 decodes to 32124 and 0x81 to 31100, so both come
        // out as 31612 at position 1. At position 2, which is not robbed, the plain decoding
        // stays.
        const int mean = (ulaw_to_linear(uint8_t(o)) + ulaw_to_linear(uint8_t(o ^ 1))) / 2;
        EXPECT_EQ(mean, t.card_decode(uint8_t(o), 1));
        EXPECT_EQ(ulaw_to_linear(uint8_t(o)), t.card_decode(uint8_t(o), 2));
    }
}

TEST(Trunk, AMapKeepsTheSign)
{
    TempMap map(128, 2);
    hw::DigitalTrunk t(parsed("law=a,down=map=" + map.path));
    // A-law ucode 10 is octet 10 ^ 0xD5 (positive), 10 ^ 0x55 (negative).
    EXPECT_EQ(12 ^ 0xD5, t.down_octet(10 ^ 0xD5, 0));
    // The map moves the ucode from 10 to 12 and leaves the sign bit: 0x5F becomes 0x59 here, and
    // 0xDF becomes 0xD9 above.
    EXPECT_EQ(12 ^ 0x55, t.down_octet(10 ^ 0x55, 0));
}

// Output power over input power in dB, negative for a loss. The octets are made or read as mu-law
// here, so the trunk must be a law=mu one.
double tone_gain(hw::DigitalTrunk &t, double hz, bool down)
{
    const int n = 4000;
    std::vector<int16_t> in(n), out(n);
    std::vector<uint8_t> octets(n);
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * hz * i / 8000));
    if (down) {
        for (int i = 0; i < n; ++i)
            octets[size_t(i)] = linear_to_ulaw(in[size_t(i)]);
        t.down(octets.data(), out.data(), size_t(n), 0);
    } else {
        t.up(in.data(), octets.data(), size_t(n), 0);
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = ulaw_to_linear(octets[size_t(i)]);
    }
    double pi = 0, po = 0;
    // Leaves out the first 400 samples, 50 ms, so that the settling of a filter does not count.
    for (int i = 400; i < n; ++i)
        pi += double(in[size_t(i)]) * in[size_t(i)], po += double(out[size_t(i)]) * out[size_t(i)];
    return 10 * std::log10(po / pi);
}

TEST(Trunk, LongLoopsLoseMoreAt3400HzThanAt1000Hz)
{
    for (const char *loop : {"long1", "long2"})
        for (bool down : {true, false}) {
            hw::DigitalTrunk t(parsed(std::string("law=mu,loop=") + loop));
            // A second trunk, so that the 3400 Hz measurement does not start from what the 1000 Hz
            // tone left behind.
            hw::DigitalTrunk u(parsed(std::string("law=mu,loop=") + loop));
            const double at1000 = tone_gain(t, 1000, down), at3400 = tone_gain(u, 3400, down);
            EXPECT_GT(at1000 - at3400, 10) << loop;
            EXPECT_GT(at1000, -3) << loop;
        }
    hw::DigitalTrunk flat(parsed("law=mu,loop=flat"));
    EXPECT_NEAR(0, tone_gain(flat, 3400, true), 0.1);
}

TEST(Trunk, ATandemCodecFiltersAndAddsNoise)
{
    hw::DigitalTrunk t(parsed("law=mu,down=tandem=-50"));
    int changed = 0;
    for (uint64_t i = 0; i < 800; ++i)
        changed += t.down_octet(linear_to_ulaw(int(4000 * std::sin(i * 0.7))), i) !=
                   linear_to_ulaw(int(4000 * std::sin(i * 0.7)));
    EXPECT_GT(changed, 100);
    hw::DigitalTrunk lo(parsed("law=mu,down=tandem=-90")), hi(parsed("law=mu,down=tandem=-90"));
    // With the noise set to -90 it hardly adds to either level, so the 10 dB between 100 Hz and
    // 1000 Hz comes from the filter.
    EXPECT_LT(tone_gain(lo, 100, true), tone_gain(hi, 1000, true) - 10);
}

TEST(Trunk, TheHybridBringsTheDownstreamBack)
{
    hw::DigitalTrunk t(parsed("law=mu,hybrid=6/10"));
    const size_t n = 400;
    std::vector<uint8_t> octets(n), back(n);
    std::vector<int16_t> line(n), silence(n);
    for (size_t i = 0; i < n; ++i)
        octets[i] = linear_to_ulaw(int(8000 * std::sin(double(i) * 0.5)));
    // The downstream has to cross first: the echo in up is taken from what down carried at the
    // same times.
    t.down(octets.data(), line.data(), n, 0);
    t.up(silence.data(), back.data(), n, 0);
    // 10 ms are 80 samples at 8000 Hz, so nothing can have come back before then.
    for (size_t i = 0; i < 80; ++i)
        EXPECT_EQ(0, ulaw_to_linear(back[i])) << i;
    // 6 dB down is a factor of 10^(-6/20), about 0.501. The tolerance grows with the level because
    // mu-law steps do: a sample of 8000 may miss 4008 by 508.
    for (size_t i = 80; i < n; ++i)
        EXPECT_NEAR(line[i - 80] * 0.501, ulaw_to_linear(back[i]), 8 + std::abs(line[i - 80]) / 16)
            << i;
    // A later call hears no echo of downstream that did not cross at that
    // time (the buffer's old entries are not taken for new ones).
    const uint64_t later = 65536 + 80;
    // The echo for the first sample would come from time 65536, which falls on the same slot as
    // time 0 in a ring whose length divides 65536.
    t.up(silence.data(), back.data(), n, later);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(0, ulaw_to_linear(back[i])) << i;
}

} // namespace
