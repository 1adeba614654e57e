// The superconstellation and its inverse map, and the shell mapper against
// a brute-force enumeration of ring 8-tuples in V.34's order.
#include "v34pump/coding/v34_coding_tables.h"
#include "v34pump/coding/v34_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace
{

int energy(const int8_t *p)
{
    return p[0] * p[0] + p[1] * p[1];
}

TEST(Superconstellation, IsTheQuarterConstellationRotated)
{
    const int first[8][2] = {{1, 1}, {-3, 1}, {1, -3}, {-3, -3}, {1, 5}, {5, 1}, {-3, 5}, {5, -3}};
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(first[j][0], v34_Constelat[0][j][0]) << j;
        EXPECT_EQ(first[j][1], v34_Constelat[0][j][1]) << j;
    }
    EXPECT_EQ(45, v34_Constelat[0][415][0]);
    EXPECT_EQ(9, v34_Constelat[0][415][1]);
    for (int j = 0; j < V34_QUADRANT_POINTS; ++j) {
        const int8_t *p = v34_Constelat[0][j];
        EXPECT_EQ(1, (p[0] + 64) % 4) << j;
        EXPECT_EQ(1, (p[1] + 64) % 4) << j;
        if (j > 0) {
            const int8_t *before = v34_Constelat[0][j - 1];
            EXPECT_TRUE(energy(before) < energy(p) ||
                        (energy(before) == energy(p) && before[0] < p[0]))
                << j;
        }
        for (int k = 1; k < V34_QUADRANTS; ++k) {
            const int8_t *from = v34_Constelat[k - 1][j], *to = v34_Constelat[k][j];
            EXPECT_EQ(from[1], to[0]);
            EXPECT_EQ(-from[0], to[1]);
            EXPECT_EQ(1, (to[0] & 1) & (to[1] & 1));
            EXPECT_LE(std::max(std::abs(to[0]), std::abs(to[1])), 45);
        }
    }
    // No point of the lattice left out below the largest energy used.
    int inside = 0;
    for (int x = -47; x <= 49; x += 4)
        for (int y = -47; y <= 49; y += 4)
            inside += x * x + y * y < energy(v34_Constelat[0][415]);
    EXPECT_LE(inside, 415);
    EXPECT_GE(inside, 410);
}

TEST(Superconstellation, MapInvertsEveryPoint)
{
    make_2D_map();
    int filled = 0;
    for (int k = 0; k < V34_QUADRANTS; ++k)
        for (int j = 0; j < V34_QUADRANT_POINTS; ++j) {
            const map_2D_cell_t &c =
                map_2D[(v34_Constelat[k][j][0] + 45) / 2][(v34_Constelat[k][j][1] + 45) / 2];
            EXPECT_EQ(j, c.index);
            EXPECT_EQ(k, c.quadrant);
        }
    for (const auto &row : map_2D)
        for (const map_2D_cell_t &c : row)
            filled += c.index != 0 || c.quadrant != 0;
    EXPECT_EQ(4 * 416 - 1, filled); // all but point 0 of quadrant 0 hold a non-zero pair
}

using Rings = std::array<uint32_t, 8>;

// Index of the pair (a, b) among the pairs of its sum, by ascending a.
uint32_t pairIndex(uint32_t M, uint32_t a, uint32_t b)
{
    return a + b < M ? a : a - (a + b - M + 1);
}

// Every 8-tuple of rings in the mapper's order: total sum, first-half sum,
// then the second half's index above the first half's; within a half the
// first pair's sum, then the second pair's index above the first pair's.
std::vector<Rings> enumerate(uint32_t M)
{
    std::vector<Rings> all;
    Rings r{};
    const uint64_t total = static_cast<uint64_t>(std::pow(M, 8));
    for (uint64_t n = 0; n < total; ++n) {
        uint64_t v = n;
        for (uint32_t &x : r) {
            x = v % M;
            v /= M;
        }
        all.push_back(r);
    }
    auto key = [M](const Rings &r) {
        const uint32_t A = r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + r[7];
        const uint32_t B = r[0] + r[1] + r[2] + r[3];
        return std::make_tuple(A, B, r[4] + r[5], pairIndex(M, r[6], r[7]),
                               pairIndex(M, r[4], r[5]), r[0] + r[1], pairIndex(M, r[2], r[3]),
                               pairIndex(M, r[0], r[1]));
    };
    std::sort(all.begin(), all.end(),
              [&](const Rings &a, const Rings &b) { return key(a) < key(b); });
    return all;
}

TEST(ShellMapper, EqualsTheEnumerationOfRingTuples)
{
    for (uint32_t M : {2u, 3u, 4u}) {
        const std::vector<Rings> want = enumerate(M);
        shell_mapper_t mapper;
        init_shell_mapper(M, &mapper);
        for (uint32_t i = 0; i < want.size(); ++i) {
            shell_mapper(&mapper, i);
            Rings got;
            std::copy(mapper.rings, mapper.rings + 8, got.begin());
            ASSERT_EQ(want[i], got) << "M " << M << ", index " << i;
        }
    }
}

TEST(ShellMapper, DemapperInvertsTheMapper)
{
    shell_mapper_t mapper;
    shell_demapper_t demapper;
    for (uint32_t M = 1; M <= 6; ++M) {
        init_shell_mapper(M, &mapper);
        init_shell_demapper(M, &demapper);
        const uint32_t end = static_cast<uint32_t>(std::pow(M, 8)); // z8(8M - 7)
        for (uint32_t R0 = 0; R0 < end; ++R0) {
            shell_mapper(&mapper, R0);
            ASSERT_EQ(R0, shell_demapper(&demapper, mapper.rings)) << "M " << M;
            ASSERT_EQ(R0, demapper.R0);
        }
    }
    std::mt19937 random(3);
    for (uint32_t M = 7; M <= V34_MAX_RINGS; ++M) {
        init_shell_mapper(M, &mapper);
        init_shell_demapper(M, &demapper);
        const uint32_t end = mapper.f.z8[8 * M - 8];
        for (int n = 0; n < 100000 / 12; ++n) {
            const uint32_t R0 = random() % end;
            shell_mapper(&mapper, R0);
            for (uint32_t r : mapper.rings)
                ASSERT_LT(r, M);
            ASSERT_EQ(R0, shell_demapper(&demapper, mapper.rings)) << "M " << M;
        }
    }
}

TEST(ShellMapper, EdgeCases)
{
    shell_mapper_t mapper;
    init_shell_mapper(1, &mapper);
    for (uint32_t R0 : {0u, 1u, 12345u}) {
        shell_mapper(&mapper, R0);
        for (uint32_t r : mapper.rings)
            EXPECT_EQ(0u, r);
    }
    // The largest shell index of a full frame (K = 31) at 18 rings.
    init_shell_mapper(18, &mapper);
    shell_mapper(&mapper, 0x7FFFFFFF);
    uint32_t sum = 0;
    for (uint32_t r : mapper.rings) {
        EXPECT_LT(r, 18u);
        sum += r;
    }
    EXPECT_LE(sum, 136u);
    // A ring equal to M counts as 0 in the receiver.
    shell_demapper_t demapper;
    init_shell_demapper(5, &demapper);
    const uint32_t withM[8] = {5, 1, 2, 0, 0, 3, 1, 4}, withZero[8] = {0, 1, 2, 0, 0, 3, 1, 4};
    EXPECT_EQ(shell_demapper(&demapper, withZero), shell_demapper(&demapper, withM));
    const uint32_t wild[8] = {0xFFFFFFFF, 99, 18, 5, 4, 4, 4, 4};
    shell_demapper(&demapper, wild); // no lookup outside the functions
    // Lookups outside the functions give 0 (beyond their last entry).
    EXPECT_EQ(0u, demapper.f.g2[2 * 5 - 1]);
    EXPECT_EQ(0u, demapper.f.g8[8 * 5 - 7]);

    shell_mapper_t *own = shell_mapper_create(4);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(4u, own->M);
    shell_mapper(own, 100);
    shell_mapper_delete(own);
    shell_mapper_delete(nullptr);
}

} // namespace
