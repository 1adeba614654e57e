// Writes, as a C++ source file on standard output, the tables of the V.34
// pump's data-mode coding that the module may not compute itself: the
// superconstellation, the inverse of the non-linear encoder and the table
// of squares of the trellis decoder.
#include "../../lowspeed/tools/table_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// The non-linear encoder's image of a magnitude x.
long double nonlinear(long double x)
{
    const long double s = 0.95L * x, u = s * s;
    return s * (1 + 0.026041666L * u + 0.00020345052L * u * u);
}

// The magnitude whose image is y, by bisection (the image rises with x).
long double nonlinear_inverse(long double y)
{
    long double lo = 0, hi = 10;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        (nonlinear(mid) < y ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

struct Point {
    int x, y;
};

// The quarter superconstellation: the 416 lowest-energy points with
// x = y = 1 (mod 4), by energy, ties by ascending x.
std::vector<Point> quarter_superconstellation()
{
    std::vector<Point> points;
    for (int x = -47; x <= 49; x += 4)
        for (int y = -47; y <= 49; y += 4)
            points.push_back({x, y});
    std::stable_sort(points.begin(), points.end(), [](const Point &a, const Point &b) {
        const int ea = a.x * a.x + a.y * a.y, eb = b.x * b.x + b.y * b.y;
        return ea != eb ? ea < eb : a.x < b.x;
    });
    points.resize(416);
    return points;
}

// Exact symbol rates as fractions, by symbol-rate index, and the mapping
// frames per data frame.
const long long kSymbolRate[6][2] = {{2400, 1}, {19200, 7}, {2800, 1},
                                     {3000, 1}, {3200, 1},  {24000, 7}};
const int kFramesPerDataFrame[6] = {12, 12, 14, 15, 16, 15};
// Allowed data-rate indices of each symbol rate.
const int kRateIndexRange[6][2] = {{0, 17}, {2, 21}, {2, 21}, {2, 23}, {2, 25}, {2, 27}};
// Ring counts (without, with shaping) by K.
const int kRings[32][2] = {{1, 1},   {2, 2},   {2, 2},   {2, 2},  {2, 2},  {2, 2},   {2, 2},
                           {2, 2},   {2, 3},   {3, 3},   {3, 3},  {3, 3},  {3, 4},   {4, 4},
                           {4, 4},   {4, 5},   {4, 5},   {5, 5},  {5, 6},  {6, 6},   {6, 7},
                           {7, 8},   {7, 8},   {8, 9},   {8, 10}, {9, 11}, {10, 12}, {11, 13},
                           {12, 14}, {13, 15}, {14, 17}, {15, 18}};

struct Mapping {
    int b, K, Mm, Me, Lm, Le;
};

// The mapping-frame sizes of a (symbol rate, data rate) pair by their
// indices; all 0 outside the allowed rates.
Mapping mapping(int s, int r)
{
    if (r < kRateIndexRange[s][0] || r > kRateIndexRange[s][1])
        return {0, 0, 0, 0, 0, 0};
    const long long rate = 2400LL * (r / 2 + 1) + (r % 2 ? 200 : 0);
    const long long P = kFramesPerDataFrame[s];
    // N = R 8P / S, b = ceil(N / P).
    const long long num = rate * 8 * P * kSymbolRate[s][1], den = kSymbolRate[s][0];
    const int b = static_cast<int>((num + den * P - 1) / (den * P));
    int K = 0, q = 0;
    if (b > 12) {
        q = b - 12 <= 31 ? 0 : (b - 12 - 31 + 7) / 8;
        K = b - 12 - 8 * q;
    }
    const int Mm = kRings[K][0], Me = kRings[K][1];
    return {b, K, Mm, Me, 4 * Mm << q, 4 * Me << q};
}

void mapping_table(const char *type, const char *name, int Mapping::*member)
{
    std::printf("\nconst %s %s[6][28] = {\n", type, name);
    for (int s = 0; s < 6; ++s) {
        std::printf("    {");
        for (int r = 0; r < 28; ++r)
            std::printf("%d%s", mapping(s, r).*member, r < 27 ? ", " : "},\n");
    }
    std::printf("};\n");
}

} // namespace

int main()
{
    std::printf("// Written by tools/mktables.cpp; do not edit.\n"
                "#include \"v34pump/coding/v34_coding_tables.h\"\n"
                "#include \"v34pump/coding/v34_modparams.h\"\n\n"
                "extern \"C\" {\n");
    const std::vector<Point> quarter = quarter_superconstellation();
    std::printf("\nconst int8_t v34_Constelat[4][416][2] = {\n");
    for (int k = 0; k < 4; ++k) {
        std::printf("    {\n");
        for (size_t j = 0; j < quarter.size(); ++j) {
            Point p = quarter[j];
            for (int r = 0; r < k; ++r)
                p = {p.y, -p.x};
            std::printf("%s{%d, %d},%s", j % 8 == 0 ? "        " : "", p.x, p.y,
                        j % 8 == 7 || j + 1 == quarter.size() ? "\n" : " ");
        }
        std::printf("    },\n");
    }
    std::printf("};\n");
    table_design::table("nl_inv_vector", 350, [](int i) {
        return std::floor(nonlinear_inverse(0.02L * i) * 1000 + 0.5L) / 1000;
    });
    std::printf("\nconst int32_t sqrValue[151] = {\n");
    for (int k = 0; k <= 150; ++k)
        std::printf("%s%d,%s", k % 10 == 0 ? "    " : "", k * k,
                    k % 10 == 9 || k == 150 ? "\n" : " ");
    std::printf("};\n");
    mapping_table("uint8_t", "v34_b_table", &Mapping::b);
    mapping_table("uint8_t", "v34_K_table", &Mapping::K);
    mapping_table("uint8_t", "v34_Mm_table", &Mapping::Mm);
    mapping_table("uint8_t", "v34_Me_table", &Mapping::Me);
    mapping_table("uint16_t", "v34_Lm_table", &Mapping::Lm);
    mapping_table("uint16_t", "v34_Le_table", &Mapping::Le);
    std::printf("\n} // extern \"C\"\n");
    return 0;
}
