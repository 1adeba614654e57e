// trunk_bench: octets per wall second on one core through a digital trunk
// of two pads, two law conversions and robbed bits, beside spandsp's G.711
// alone (a decode and an encode per octet).
// Run by hand (scripts/bench): trunk_bench [MILLION_OCTETS]
#include "hw/trunk.h"

#include <spandsp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    const double millions = argc > 1 ? std::atof(argv[1]) : 20;
    const size_t block = 160, blocks = size_t(millions * 1e6 / double(block));
    hw::TrunkSettings s;
    std::string error;
    if (!hw::parse_trunk_settings("law=a,down=a2u+pad=3+rbs=2:1+rbs=5:r+pad=6+u2a,up=a2u+u2a", s,
                                  error)) {
        std::fprintf(stderr, "trunk_bench: %s\n", error.c_str());
        return 1;
    }
    hw::DigitalTrunk trunk(s);
    std::vector<uint8_t> octets(block);
    std::vector<int16_t> line(block);
    for (size_t i = 0; i < block; ++i)
        octets[i] = uint8_t(i * 37);
    auto start = std::chrono::steady_clock::now();
    long sum = 0;
    for (size_t b = 0; b < blocks; ++b) {
        trunk.down(octets.data(), line.data(), block, b * block);
        sum += line[b % block];
    }
    const double trunk_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t i = 0; i < block; ++i)
            line[i] =
                int16_t(alaw_to_linear(linear_to_alaw(alaw_to_linear(octets[i]) + int(b & 1))));
        sum += line[b % block];
    }
    const double g711_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double n = double(blocks * block);
    std::printf("trunk (2 pads, 2 conversions, robbed bits): %.1f million octets/s\n"
                "spandsp G.711 alone: %.1f million octets/s (%ld)\n",
                n / trunk_s / 1e6, n / g711_s / 1e6, sum & 1);
    return 0;
}
