// Writes, as a C++ source file on standard output, the tables of the V.34
// pump's data-mode coding that the module may not compute itself: the
// superconstellation, the inverse of the non-linear encoder and the table
// of squares of the trellis decoder; with the argument "signal", those of
// the signal layer (cosine tables, pulses, pre-emphasis filters).
#include "../../lowspeed/tools/table_design.h"
#include "signal_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

// "const int16_t NAME[COUNT] = {...};" on standard output.
void int16_table(const char *name, const std::vector<long> &v)
{
    std::printf("\nconst int16_t %s[%zu] = {\n", name, v.size());
    for (size_t i = 0; i < v.size(); ++i)
        std::printf("%s%ld,%s", i % 12 == 0 ? "    " : "", v[i],
                    i % 12 == 11 || i + 1 == v.size() ? "\n" : " ");
    std::printf("};\n");
}

// Each of the `per` phases of h (residues of the entry index) scaled to
// sum to 1/per, entry 0 counting with the last phase.
void normalise_phases(std::vector<long double> &h, int per)
{
    for (int r = 0; r < per; ++r) {
        long double sum = 0;
        for (size_t j = r == 0 ? per : r; j < h.size(); j += per)
            sum += h[j];
        for (size_t j = r; j < h.size(); j += per)
            h[j] /= sum * per;
    }
}

// The polyphase arrangement of a pulse: phase p, tap k is entry
// per × (taps − 1 − k) + p + 1 of the pulse.
std::vector<long double> polyphase(const std::vector<long double> &h, int per, int taps)
{
    std::vector<long double> rows(static_cast<size_t>(per) * taps);
    for (int p = 0; p < per; ++p)
        for (int k = 0; k < taps; ++k)
            rows[static_cast<size_t>(p) * taps + k] =
                h[static_cast<size_t>(per) * (taps - 1 - k) + p + 1];
    return rows;
}

// A float table and its 16-bit copy scaled so that the largest entry is
// 32767.
void float_and_mmx(const char *name, const std::vector<long double> &v)
{
    table_design::table(name, static_cast<int>(v.size()), [&](int i) { return v[i]; });
    long double peak = 0;
    for (long double x : v)
        peak = std::max(peak, fabsl(x));
    std::vector<long> q(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        q[i] = lroundl(v[i] * 32767 / peak);
    std::string mmx = std::string(name) + "_mmx";
    int16_table(mmx.c_str(), q);
}

// The signal layer's tables.
int signal_tables()
{
    std::printf("// Written by tools/mktables.cpp; do not edit.\n"
                "#include \"v34pump/signal/v34_signal_tables.h\"\n\n"
                "extern \"C\" {\n");
    table_design::table("cosTable", 2049,
                        [](int k) { return cosl(2 * table_design::pi * k / 2048); });
    std::vector<long> c(2049);
    for (int k = 0; k <= 2048; ++k)
        c[k] = lroundl(32767 * cosl(2 * table_design::pi * k / 2048));
    int16_table("cosTable_mmx", c);

    std::vector<long double> h = signal_design::transmit_pulse();
    normalise_phases(h, 160);
    float_and_mmx("filter_coef_0_125", std::vector<long double>(h.begin(), h.end() - 1));
    float_and_mmx("filter_coef_1", polyphase(h, 160, 32));

    std::vector<long double> k = signal_design::nyquist_pulse();
    normalise_phases(k, 159);
    float_and_mmx("k56Flex_3200_to_9600_coef", polyphase(k, 159, 64));

    for (int half = 0; half < 2; ++half) {
        std::printf("\nconst float %s[60][5] = {\n",
                    half ? "pre_filters_6_to_10" : "pre_filters_1_to_5");
        for (int row = 0; row < 60; ++row) {
            const double *t = signal_design::kPreEmphasis[(row % 30) / 5][half * 5 + row % 5];
            std::printf("    {%.9gf, %.9gf, %.9gf, %.9gf, %.9gf},\n", t[0], t[1], t[2], t[1], t[0]);
        }
        std::printf("};\n");
    }
    std::printf("\n} // extern \"C\"\n");
    return 0;
}

// A root-raised-cosine pulse at x symbols from its centre.
long double root_raised_cosine(long double x, long double a)
{
    const long double pi = table_design::pi;
    if (fabsl(x) < 1e-12L)
        return 1 - a + 4 * a / pi;
    if (fabsl(fabsl(4 * a * x) - 1) < 1e-12L)
        return a / sqrtl(2) *
               ((1 + 2 / pi) * sinl(pi / (4 * a)) + (1 - 2 / pi) * cosl(pi / (4 * a)));
    return (sinl(pi * x * (1 - a)) + 4 * a * x * cosl(pi * x * (1 + a))) /
           (pi * x * (1 - 16 * a * a * x * x));
}

// The phase-2 layer's tables.
int phase2_tables()
{
    std::printf("// Written by tools/mktables.cpp; do not edit.\n"
                "#include \"v34pump/phase2/v34_phase2_tables.h\"\n\n"
                "extern \"C\" {\n");
    table_design::table("p2_blackman_window", 512,
                        [](int n) { return table_design::blackman(n, 511); });
    // The tone detector's correlators: 100-point Hamming-windowed cosines
    // and sines, and the window itself; written to, as the tables are
    // reversed in place.
    const auto hamming = [](int n) { return 0.54L - 0.46L * cosl(2 * table_design::pi * n / 99); };
    table_design::table("AB_low", 100, hamming, "float");
    for (int hz : {1200, 900, 1500, 2400, 2700}) {
        const std::string c = "L" + std::to_string(hz) + "c", s = "L" + std::to_string(hz) + "s";
        table_design::table(
            c.c_str(), 100,
            [&](int n) { return cosl(2 * table_design::pi * hz * n / 8000) * hamming(n); },
            "float");
        table_design::table(
            s.c_str(), 100,
            [&](int n) { return sinl(2 * table_design::pi * hz * n / 8000) * hamming(n); },
            "float");
    }
    // The phase-2 modulator's pulse: a root raised cosine of 600 baud
    // (roll-off 0.76) at 96000 Hz over eight symbols under a Blackman
    // window, stored as 160 phases of 8 taps, each phase summing to about
    // 1; the demodulator's prototype: roll-off 0.2 over 5120 taps centred
    // on tap 2560, total gain 1.
    std::vector<long double> pulse(1280), prototype(5120);
    long double sum = 0;
    for (int k = 0; k < 1280; ++k) {
        pulse[k] = root_raised_cosine((k - 639.5L) / 160, 0.76L) * table_design::blackman(k, 1279);
        sum += pulse[k];
    }
    table_design::table("P2_filter_coef_1", 1280,
                        [&](int i) { return pulse[(i % 8) * 160 + i / 8] * 160 / sum; });
    sum = 0;
    for (int k = 0; k < 5120; ++k) {
        prototype[k] =
            root_raised_cosine((k - 2560) / 160.0L, 0.2L) * table_design::blackman(k, 5120);
        sum += prototype[k];
    }
    table_design::table("P2_filter_coef_0_125", 5120, [&](int k) { return prototype[k] / sum; });
    std::printf("\n} // extern \"C\"\n");
    return 0;
}

} // namespace

// With the argument "signal", the signal layer's tables; with "phase2",
// the phase-2 layer's; else the coding layer's.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "signal") == 0)
        return signal_tables();
    if (argc > 1 && std::strcmp(argv[1], "phase2") == 0)
        return phase2_tables();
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
