// Writes, as a C++ source file on standard output, the connection
// designer's 23 constellation tables of 23 sets each, and the list of the
// tables with their network paths.
//
// The rule, for each table (a pad and law path) and constellation index n:
//  - K is 37 - n for n up to 5 and 38 - n from 6 on (indexes 5 and 6 share
//    32; 22 gives 16), except where kKExceptions says otherwise.
//  - The six sizes are the most even ones, larger first, whose product is
//    the smallest at least 2^K: b = the largest size with b^6 <= 2^K, then
//    as few sizes b + 1 as make the product reach 2^K.
//  - The points come from the deliverable ucodes: those the path (the
//    pump's own network model, v90_path_deliver) makes of some sent ucode
//    at the far codec.  Each list starts at the largest deliverable ucode
//    at most top(K) = 98 - round(8 (37 - K) / 9) for K >= 28 and
//    90 - floor((28 - K) / 2) below (raised while the list cannot reach its
//    size; sets of one K are thus the same in a table) and goes down
//    greedily: the next point is the largest deliverable ucode whose level
//    is at least d below the last one and at least d / 2 (so a point and its
//    negative twin are d apart too).  d is the largest distance that still
//    gives the list its size; the list is cut to the size from the top.
//    So the spacing grows with the index as the sizes shrink.
//  - kTailExceptions replace a list's points below a given ucode.
// The build fails when a list cannot reach its size.
#include "v90pump/design/v90_constellation_set.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

struct Table {
    const char *name;
    const char *padName;
    PadTypes pad;
    const char *pathName;
    V90ConstellationPath path;
};

const Table kTables[V90_CONSTELLATION_TABLES] = {
    {"V90ConstellationDB_0dB_MuLaw", "PAD_NONE", PAD_NONE, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_1dB_MuLaw", "PAD_1DB", PAD_1DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_2dB_MuLaw", "PAD_2DB", PAD_2DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_3dB_MuLaw", "PAD_3DB", PAD_3DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_35dB_MuLaw", "PAD_3_5DB", PAD_3_5DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_4dB_MuLaw", "PAD_4DB", PAD_4DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_5dB_MuLaw", "PAD_5DB", PAD_5DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_6dB_MuLaw", "PAD_6DB", PAD_6DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_6dBAlt_MuLaw", "PAD_6DB_ALT", PAD_6DB_ALT, "V90_PATH_MU_LAW",
     V90_PATH_MU_LAW},
    {"V90ConstellationDB_7dB_MuLaw", "PAD_7DB", PAD_7DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_8dB_MuLaw", "PAD_8DB", PAD_8DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_9dB_MuLaw", "PAD_9DB", PAD_9DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_9dBAlt_MuLaw", "PAD_9DB_ALT", PAD_9DB_ALT, "V90_PATH_MU_LAW",
     V90_PATH_MU_LAW},
    {"V90ConstellationDB_12dB_MuLaw", "PAD_12DB", PAD_12DB, "V90_PATH_MU_LAW", V90_PATH_MU_LAW},
    {"V90ConstellationDB_0dB_ALaw", "PAD_NONE", PAD_NONE, "V90_PATH_A_LAW", V90_PATH_A_LAW},
    {"V90ConstellationDB_29dB_ALaw", "PAD_2_9DB_LUT", PAD_2_9DB_LUT, "V90_PATH_A_LAW",
     V90_PATH_A_LAW},
    {"V90ConstellationDB_3dB_ALaw", "PAD_3DB", PAD_3DB, "V90_PATH_A_LAW", V90_PATH_A_LAW},
    {"V90ConstellationDB_35dB_ALaw", "PAD_3_5DB", PAD_3_5DB, "V90_PATH_A_LAW", V90_PATH_A_LAW},
    {"V90ConstellationDB_0dB_AMuLaw", "PAD_NONE", PAD_NONE, "V90_PATH_A_MU_LAW", V90_PATH_A_MU_LAW},
    {"V90ConstellationDB_29dB_AMuLaw", "PAD_2_9DB_LUT", PAD_2_9DB_LUT, "V90_PATH_A_MU_LAW",
     V90_PATH_A_MU_LAW},
    {"V90ConstellationDB_7dB_AMuLaw", "PAD_7DB", PAD_7DB, "V90_PATH_A_MU_LAW", V90_PATH_A_MU_LAW},
    {"V90ConstellationDB_0dB_AMuALaw", "PAD_NONE", PAD_NONE, "V90_PATH_A_MU_A_LAW",
     V90_PATH_A_MU_A_LAW},
    {"V90ConstellationDB_1dB_AMuALaw", "PAD_1DB", PAD_1DB, "V90_PATH_A_MU_A_LAW",
     V90_PATH_A_MU_A_LAW},
};

// K where a table departs from the rule.
struct KException {
    int table, index, K;
};
const KException kKExceptions[] = {
    {4, 0, 35}, // 3.5 dB u-law: 35 for indexes 0 to 2
    {4, 1, 35},
    {4, 2, 35},
    {11, 9, 28}, // 9 dB u-law: index 9 as index 10
};

// The small points of a list, below `below`, where a table departs from
// the greedy spacing (the 0 dB u-law table's largest set).
struct TailException {
    int table, index, below;
    int count;
    uint8_t points[8];
};
const TailException kTailExceptions[] = {
    {0, 0, 32, 5, {29, 25, 21, 17, 12}},
};

int ruleK(int t, int n)
{
    for (const KException &e : kKExceptions)
        if (e.table == t && e.index == n)
            return e.K;
    return n <= 5 ? 37 - n : 38 - n;
}

void sizesFor(int K, int32_t sizes[V90_FRAME_POSITIONS])
{
    const uint64_t target = uint64_t(1) << K;
    uint64_t b = 1;
    for (;;) {
        uint64_t p = 1;
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i)
            p *= b + 1;
        if (p > target)
            break;
        ++b;
    }
    for (int j = 0; j <= V90_FRAME_POSITIONS; ++j) {
        uint64_t p = 1;
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i)
            p *= i < j ? b + 1 : b;
        if (p >= target) {
            for (int i = 0; i < V90_FRAME_POSITIONS; ++i)
                sizes[i] = int32_t(i < j ? b + 1 : b);
            return;
        }
    }
}

int top(int K)
{
    return K >= 28 ? 98 - (8 * (37 - K) + 4) / 9 : 90 - (28 - K) / 2;
}

struct Path {
    bool deliverable[V90_UCODES] = {};
    int level[V90_UCODES] = {};
};

std::vector<uint8_t> greedy(const Path &p, int start, int d)
{
    std::vector<uint8_t> list;
    if (2 * p.level[start] < d)
        return list;
    list.push_back(uint8_t(start));
    for (;;) {
        const int limit = p.level[list.back()] - d;
        int next = -1;
        for (int u = list.back() - 1; u >= 0; --u)
            if (p.deliverable[u] && p.level[u] <= limit && 2 * p.level[u] >= d) {
                next = u;
                break;
            }
        if (next < 0)
            return list;
        list.push_back(uint8_t(next));
    }
}

bool design(const Path &p, int t, int n, int K, int size, std::vector<uint8_t> &out)
{
    int start = top(K);
    while (start >= 0 && !p.deliverable[start])
        --start;
    for (; start < V90_UCODES; ++start) {
        if (start < 0 || !p.deliverable[start])
            continue;
        if (int(greedy(p, start, 1).size()) < size)
            continue;
        int lo = 1, hi = 2 * 32768; // greedy(lo) reaches the size, greedy(hi) does not
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (int(greedy(p, start, mid).size()) >= size)
                lo = mid;
            else
                hi = mid;
        }
        out = greedy(p, start, lo);
        out.resize(size_t(size));
        for (const TailException &e : kTailExceptions) {
            if (e.table != t || e.index != n)
                continue;
            size_t keep = 0;
            while (keep < out.size() && out[keep] >= e.below)
                ++keep;
            out.resize(keep);
            for (int i = 0; i < e.count && out.size() < size_t(size); ++i)
                out.push_back(e.points[i]);
        }
        return int(out.size()) == size;
    }
    return false;
}

} // namespace

int main()
{
    std::printf("// Written by tools/mkconstellations.cpp; do not edit.\n"
                "#include \"v90pump/design/v90_constellation_db.h\"\n");
    for (int t = 0; t < V90_CONSTELLATION_TABLES; ++t) {
        const Table &table = kTables[t];
        Path p;
        const PcmType far = v90_path_far_law(table.path);
        for (int u = 0; u < V90_UCODES; ++u) {
            p.deliverable[v90_path_deliver(uint8_t(u), table.pad, table.path)] = true;
            p.level[u] = ucodeToLinear(uint8_t(u), far);
        }
        std::printf("\nconst V90ConstellationSet V90DigitalConnectionDesigner::%s[%d] = {\n",
                    table.name, V90_CONSTELLATION_INDEXES);
        for (int n = 0; n < V90_CONSTELLATION_INDEXES; ++n) {
            int32_t sizes[V90_FRAME_POSITIONS];
            sizesFor(ruleK(t, n), sizes);
            std::printf("    // %d\n    {{", n);
            for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
                std::vector<uint8_t> list;
                if (!design(p, t, n, ruleK(t, n), sizes[i], list)) {
                    std::fprintf(stderr, "mkconstellations: %s index %d: no list of %d points\n",
                                 table.name, n, int(sizes[i]));
                    return 1;
                }
                std::printf("%s{", i ? ",\n      " : "");
                for (size_t j = 0; j < list.size(); ++j)
                    std::printf("%s%d", j ? (j % 24 ? ", " : ",\n       ") : "", list[j]);
                std::printf("}");
            }
            std::printf("},\n     {");
            for (int i = 0; i < V90_FRAME_POSITIONS; ++i)
                std::printf("%s%d", i ? ", " : "", int(sizes[i]));
            std::printf("}},\n");
        }
        std::printf("};\n");
    }
    std::printf("\nconst V90ConstellationTable v90_constellation_tables[%d] = {\n",
                V90_CONSTELLATION_TABLES);
    for (const Table &table : kTables)
        std::printf("    {\"%s\", V90DigitalConnectionDesigner::%s, %s, %s},\n", table.name,
                    table.name, table.padName, table.pathName);
    std::printf("};\n");
    return 0;
}
