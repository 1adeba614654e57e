// The V.32/V.32bis tables of the table generator: the trellis
// constellations with their subset labels, the decoder's region tables,
// the slicers' reference angles and magnitudes, the pulse shaper, the two
// rate converters and the equaliser's start taps.  Included by
// tools/mktables.cpp only.
//
// The trellis constellations are laid out in the decoder's plane, where
// every rate's points lie on the integer lattice x + y odd: the 8 subsets
// are the cosets of 4Z^2 in it (squares of side 4).  The points and their
// labels are V.32bis's: a quarter turn maps label L to SMCv32_MOD[L][1]
// and keeps the uncoded bits, so that they survive a turn of the received
// constellation.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V32_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V32_TABLES_H

#include "table_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace v32_tables
{

// Trellis code of the transmitter (indexed by dibit + 4 * state) and the
// label rotation by quarter turns.
const int kTransition[32] = {0, 6, 2, 4, 2, 4, 0, 6, 4, 2, 6, 0, 6, 0, 4, 2,
                             1, 5, 7, 3, 3, 7, 5, 1, 7, 3, 1, 5, 5, 1, 3, 7};
const int kMod[8][4] = {{0, 7, 1, 6}, {1, 6, 0, 7}, {2, 4, 3, 5}, {3, 5, 2, 4},
                        {4, 3, 5, 2}, {5, 2, 4, 3}, {6, 0, 7, 1}, {7, 1, 6, 0}};

struct Point {
    int x, y;
};

inline int mod4(int v)
{
    return ((v % 4) + 4) % 4;
}
// The coset of a lattice point, 0 … 7 (x mod 4 and y mod 4 with x + y odd).
inline int coset(int x, int y)
{
    return mod4(x) * 2 + (mod4(y) >> 1);
}
inline Point turn(Point p)
{
    return {-p.y, p.x};
}

// Smallest squared distance between two cosets.
inline int cosetDistance(int a, int b)
{
    int best = 1 << 30;
    for (int x = -4; x <= 4; ++x)
        for (int y = -4; y <= 4; ++y)
            if (((x + y) & 1) && coset(x, y) == a)
                for (int u = -6; u <= 6; ++u)
                    for (int v = -6; v <= 6; ++v)
                        if (((u + v) & 1) && coset(u, v) == b && (u != x || v != y))
                            best = std::min(best, (u - x) * (u - x) + (v - y) * (v - y));
    return best;
}

// Free squared distance of the trellis code under a labelling (coset ->
// label), counting the parallel branches of one subset.
inline int freeDistance(const int *labelOfCoset)
{
    int cosetOfLabel[8];
    for (int c = 0; c < 8; ++c)
        cosetOfLabel[labelOfCoset[c]] = c;
    int d[8][8];
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            d[a][b] = cosetDistance(cosetOfLabel[a], cosetOfLabel[b]);
    // Dijkstra over pairs of states, from every split of one state.
    std::vector<int> dist(64, 1 << 30);
    std::vector<bool> done(64, false);
    int best = d[0][0];
    for (int s = 0; s < 8; ++s)
        for (int d1 = 0; d1 < 4; ++d1)
            for (int d2 = 0; d2 < 4; ++d2)
                if (d1 != d2) {
                    const int l1 = d1 + 4 * (s >= 4), l2 = d2 + 4 * (s >= 4);
                    const int n = kTransition[d1 + 4 * s] * 8 + kTransition[d2 + 4 * s];
                    dist[n] = std::min(dist[n], d[l1][l2]);
                }
    for (;;) {
        int u = -1;
        for (int i = 0; i < 64; ++i)
            if (!done[i] && (u < 0 || dist[i] < dist[u]))
                u = i;
        if (u < 0 || dist[u] >= best)
            break;
        done[u] = true;
        const int a = u / 8, b = u % 8;
        if (a == b) {
            best = std::min(best, dist[u]);
            continue;
        }
        for (int d1 = 0; d1 < 4; ++d1)
            for (int d2 = 0; d2 < 4; ++d2) {
                const int l1 = d1 + 4 * (a >= 4), l2 = d2 + 4 * (b >= 4);
                const int n = kTransition[d1 + 4 * a] * 8 + kTransition[d2 + 4 * b];
                dist[n] = std::min(dist[n], dist[u] + d[l1][l2]);
            }
    }
    return best;
}

// The trellis constellations as V.32bis lays them out (V.17's trellis
// rates use the same ones), in the decoder's plane: the points of subsets
// 0 and 2 by their uncoded bits (Q3 the most significant).  The other six
// subsets are their quarter turns, label L turning into kMod[L][1], which
// keeps the uncoded bits of a point.
const Point kSubsets7200[2][2] = {{{0, -3}, {0, 1}}, {{2, -1}, {-2, -1}}};
const Point kSubsets9600[2][4] = {{{-4, 1}, {0, -3}, {0, 1}, {4, 1}},
                                  {{-2, 3}, {-2, -1}, {2, 3}, {2, -1}}};
const Point kSubsets12000[2][8] = {
    {{4, -3}, {4, 1}, {0, -7}, {0, 5}, {0, -3}, {0, 1}, {-4, -3}, {-4, 1}},
    {{2, 3}, {-2, 3}, {6, -1}, {-6, -1}, {2, -1}, {-2, -1}, {2, -5}, {-2, -5}}};
const Point kSubsets14400[2][16] = {{{-8, -3},
                                     {8, -3},
                                     {4, -3},
                                     {4, -7},
                                     {-4, -3},
                                     {-4, -7},
                                     {0, -3},
                                     {0, -7},
                                     {-8, 1},
                                     {8, 1},
                                     {4, 1},
                                     {4, 5},
                                     {-4, 1},
                                     {-4, 5},
                                     {0, 1},
                                     {0, 5}},
                                    {{2, -9},
                                     {2, 7},
                                     {2, 3},
                                     {6, 3},
                                     {2, -5},
                                     {6, -5},
                                     {2, -1},
                                     {6, -1},
                                     {-2, -9},
                                     {-2, 7},
                                     {-2, 3},
                                     {-6, 3},
                                     {-2, -5},
                                     {-6, -5},
                                     {-2, -1},
                                     {-6, -1}}};

// A constellation in the decoder's plane, indexed uncoded bits + (label
// << k), checked against its shape and the subsets' cosets; the label of
// each coset goes to `labels`.
template <typename Inside>
std::vector<Point> constellation(const Point *subset0, const Point *subset2, int k, Inside inside,
                                 std::vector<int> &labels)
{
    const int perSubset = 1 << k;
    std::vector<Point> map(8 * perSubset, Point{0, 0});
    for (int u = 0; u < perSubset; ++u)
        for (int first = 0; first <= 2; first += 2) {
            Point p = first == 0 ? subset0[u] : subset2[u];
            int l = first;
            for (int r = 0; r < 4; ++r) {
                map[static_cast<size_t>(u + (l << k))] = p;
                p = turn(p);
                l = kMod[l][1];
            }
        }
    bool ok = true;
    for (size_t a = 0; a < map.size(); ++a) {
        const Point p = map[a];
        const int l = static_cast<int>(a) >> k;
        int &label = labels[static_cast<size_t>(coset(p.x, p.y))];
        ok = ok && ((p.x + p.y) & 1) && inside(p.x, p.y) && (label < 0 || label == l);
        label = l;
        for (size_t b = 0; b < a; ++b)
            ok = ok && (map[b].x != p.x || map[b].y != p.y);
    }
    if (!ok) {
        std::fprintf(stderr, "constellation of %zu points does not split\n", map.size());
        std::exit(1);
    }
    return map;
}

inline void floatTable(const char *name, const std::vector<long double> &v)
{
    table_design::table(name, static_cast<int>(v.size()),
                        [&](int i) { return v[static_cast<size_t>(i)]; });
}

inline void byteTable(const char *name, const std::vector<int> &v)
{
    std::printf("\nconst uint8_t %s[%zu] = {\n", name, v.size());
    for (size_t i = 0; i < v.size(); ++i)
        std::printf("%s%d,%s", i % 16 == 0 ? "    " : "", v[i],
                    i % 16 == 15 || i + 1 == v.size() ? "\n" : " ");
    std::printf("};\n");
}

// The decoder's tables of one rate: the map, and per quadrant and
// quantised magnitudes the nearest point of each subset.
inline void decoderTables(const char *rate, const std::vector<Point> &map, int k)
{
    std::vector<long double> i, q;
    int largest = 0;
    for (Point p : map) {
        i.push_back(p.x);
        q.push_back(p.y);
        largest = std::max(largest, std::max(std::abs(p.x), std::abs(p.y)));
    }
    char name[64];
    std::snprintf(name, sizeof name, "VTBv32_IMAP%zu", map.size());
    floatTable(name, i);
    std::snprintf(name, sizeof name, "VTBv32_QMAP%zu", map.size());
    floatTable(name, q);
    const int bound = largest + 2;
    std::vector<int> region;
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        for (int my = 0; my < bound; ++my)
            for (int mx = 0; mx < bound; ++mx) {
                const long double cx = (mx + 0.5L) * (quadrant & 1 ? -1 : 1);
                const long double cy = (my + 0.5L) * (quadrant & 2 ? -1 : 1);
                for (int l = 0; l < 8; ++l) {
                    int best = -1;
                    long double bestD = 0;
                    for (int u = 0; u < (1 << k); ++u) {
                        const Point p = map[static_cast<size_t>(u + (l << k))];
                        const long double d = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
                        if (best < 0 || d < bestD) {
                            best = u + (l << k);
                            bestD = d;
                        }
                    }
                    region.push_back(best);
                }
            }
    std::snprintf(name, sizeof name, "VTB_REGION_%s", rate);
    byteTable(name, region);
    std::printf("\nconst int32_t VTB_BOUND_%s = %d;\n", rate, bound);
}

// The 32- and 128-point slicers fold the plane into four wedges by the
// diagonals (quadrant 0 above both, 1 left, 2 below, 3 right) and turn
// the wedge by 45°: there the points sit at (s, d) / sqrt 2, s = |x + y|
// and d = |y - x| odd.  A wedge's points are numbered by columns of s, d
// falling (32 points: 3 + 3 + 2) or by groups of four (128 points: 2 x 2
// blocks of s, d in {1, 3}, {5, 7}, {9, 11} without the corner block).
inline void wedgeTables()
{
    const long double r = sqrtl(2);
    const int sSign[4] = {1, -1, -1, 1}, dSign[4] = {1, 1, -1, -1};
    const auto tables = [&](const char *iName, const char *qName, const char *angle,
                            const char *magnitude, const std::vector<Point> &wedge) {
        std::vector<long double> u, v, a, m;
        for (Point p : wedge) {
            u.push_back(p.x / r);
            v.push_back(p.y / r);
        }
        for (int quadrant = 0; quadrant < 4; ++quadrant)
            for (Point p : wedge) {
                const long double s = sSign[quadrant] * p.x, d = dSign[quadrant] * p.y;
                const long double x = (s - d) / 2, y = (s + d) / 2;
                long double t = atan2l(y, x);
                a.push_back(t < 0 ? t + 2 * table_design::pi : t);
                m.push_back(sqrtl(x * x + y * y));
            }
        floatTable(iName, u);
        floatTable(qName, v);
        floatTable(angle, a);
        floatTable(magnitude, m);
    };
    std::vector<Point> w32 = {{1, 5}, {1, 3}, {1, 1}, {3, 5}, {3, 3}, {3, 1}, {5, 3}, {5, 1}};
    tables("DECv32_ANA_IMAP", "DECv32_ANA_QMAP", "DECv32_ANGL9600T", "DECv32_MAG9600T", w32);
    std::vector<Point> w128;
    const int base[3] = {1, 5, 9};
    for (int gs = 0; gs < 3; ++gs)
        for (int gd = 0; gd < 3; ++gd)
            if (gs < 2 || gd < 2)
                for (int j = 0; j < 4; ++j)
                    w128.push_back({base[gs] + 2 * (j & 1), base[gd] + 2 * (j >> 1)});
    tables("DECv32_ANA_IMAP128", "DECv32_ANA_QMAP128", "DECv32_ANGL14400", "DECv32_MAG14400", w128);
}

const long double kEqualiserGain = 3;

inline void write()
{
    std::printf("\n} // extern \"C\"\n#include \"lowspeed/v32_tables.h\"\nextern \"C\" {\n");

    // 7200: the 16-point square, turned by 45°; 9600: the 32-point cross;
    // 12000: the 64-point square, turned; 14400: the 128-point cross.
    const auto square = [](int half) {
        return [=](int x, int y) { return std::abs(x - y) <= half && std::abs(x + y) <= half; };
    };
    const auto cross = [](int half, int corner) {
        return [=](int x, int y) {
            const int s = std::abs(x + y), d = std::abs(y - x);
            return s <= half && d <= half && !(s >= corner && d >= corner);
        };
    };
    std::vector<int> labels(8, -1);
    const std::vector<Point> m16 =
        constellation(kSubsets7200[0], kSubsets7200[1], 1, square(3), labels);
    const std::vector<Point> m32 =
        constellation(kSubsets9600[0], kSubsets9600[1], 2, cross(5, 5), labels);
    const std::vector<Point> m64 =
        constellation(kSubsets12000[0], kSubsets12000[1], 3, square(7), labels);
    const std::vector<Point> m128 =
        constellation(kSubsets14400[0], kSubsets14400[1], 4, cross(11, 9), labels);
    std::printf("\n// Subset labels of the cosets of 4Z^2 (x mod 4, y mod 4): free squared "
                "distance %d.\n",
                freeDistance(labels.data()));
    byteTable("VTBv32_COSET_LABEL", labels);
    decoderTables("7200", m16, 1);
    decoderTables("9600", m32, 2);
    decoderTables("12000", m64, 3);
    decoderTables("14400", m128, 4);
    wedgeTables();

    // The 16-point and 4-point decision sets.
    const int i16[16] = {-3, -3, -1, -1, -3, -3, -1, -1, 1, 1, 3, 3, 1, 1, 3, 3};
    const int q16[16] = {3, 1, 3, 1, -1, -3, -1, -3, 3, 1, 3, 1, -1, -3, -1, -3};
    std::vector<long double> a16;
    for (int n = 0; n < 16; ++n) {
        long double t = atan2l(q16[n], i16[n]);
        a16.push_back(t < 0 ? t + 2 * table_design::pi : t);
    }
    floatTable("DECv32_ANGL9600", a16);
    floatTable("DECv32_MAG9600", {sqrtl(2), sqrtl(10), sqrtl(18)});
    const int i4[4] = {-1, -3, 1, 3}, q4[4] = {3, -1, -3, 1};
    std::vector<long double> a4;
    for (int n = 0; n < 4; ++n) {
        long double t = atan2l(q4[n], i4[n]);
        a4.push_back(t < 0 ? t + 2 * table_design::pi : t);
    }
    floatTable("DECv32_ANGL1200", a4);

    // The 64-point slicer's groups: quadrant (I >= 0, Q >= 0) and |I|, |Q|
    // beyond 4 pick four neighbouring grid points of the odd square.
    std::vector<long double> gi, gq, ga, gm;
    for (int g = 0; g < 16; ++g) {
        const int sx = g & 8 ? 1 : -1, sy = g & 4 ? 1 : -1;
        const int ox = g & 2 ? 5 : 1, oy = g & 1 ? 5 : 1;
        for (int j = 0; j < 4; ++j) {
            const int x = sx * (ox + 2 * (j & 1)), y = sy * (oy + 2 * (j >> 1));
            gi.push_back(x);
            gq.push_back(y);
            long double t = atan2l(y, x);
            ga.push_back(t < 0 ? t + 2 * table_design::pi : t);
            gm.push_back(sqrtl(x * x + y * y));
        }
    }
    floatTable("DECv32_IMAP64", gi);
    floatTable("DECv32_QMAP64", gq);
    floatTable("DECv32_ANGL12000", ga);
    floatTable("DECv32_MAG12000", gm);

    // Transmit pulse: raised cosine (roll-off 0.25) over 10 symbols at 3
    // samples per symbol, on the 1800 Hz carrier (a quarter turn per
    // sample), the in-phase and quadrature filters interleaved by phase.
    const int taps = 30;
    const auto pulse = [](long double t) {
        const long double b = 0.25L;
        if (fabsl(t) < 1e-12L)
            return 1.0L;
        const long double sinc = sinl(table_design::pi * t) / (table_design::pi * t);
        const long double d = 1 - 4 * b * b * t * t;
        if (fabsl(d) < 1e-12L)
            return sinc * table_design::pi / 4;
        return sinc * cosl(table_design::pi * b * t) / d;
    };
    table_design::table("V32_PPS_COS", taps, [&](int n) {
        return pulse((n - taps / 2) / 3.0L) * cosl(table_design::pi / 2 * n);
    });
    table_design::table("V32_PPS_SIN", taps, [&](int n) {
        return pulse((n - taps / 2) / 3.0L) * sinl(table_design::pi / 2 * n);
    });
    // Rate converters: 7200 -> 8000 (10 phases) and 8000 -> 7200 (9).
    const auto converter = [](int phases, int taps) {
        return [=](int n) {
            return table_design::blackman(n, taps - 1) *
                   table_design::sinc_lowpass(n - (taps - 1) / 2.0L, phases, 0.95L);
        };
    };
    table_design::table("V32_MRF_TX", 240, converter(10, 240));
    table_design::table("V32_MRF_RX", 216, converter(9, 216));
    // The equaliser's start: the centre tap and a windowed Hilbert
    // transformer, 31 taps at 3 per symbol, with a gain of 3 (the AGC
    // levels a third lower), so that a trained equaliser's tap energy is
    // well above the second training's threshold of 12.
    const int eq = 31, centre = eq / 2;
    table_design::table("V32_EQ_INIT_I", eq,
                        [&](int n) { return n == centre ? kEqualiserGain : 0.0L; });
    table_design::table("V32_EQ_INIT_Q", eq, [&](int n) {
        const int d = n - centre;
        const long double w = 0.54L + 0.46L * cosl(table_design::pi * d / (centre + 1));
        return d % 2 ? kEqualiserGain * 2 / (table_design::pi * d) * w : 0.0L;
    });
}

} // namespace v32_tables

#endif
