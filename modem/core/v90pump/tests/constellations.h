// Mapping parameters for the coding tests, from three rows of the 0 dB
// u-law constellation table (indexes 0, 10 and 22): position 0's list, cut
// to each position's size.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_TESTS_CONSTELLATIONS_H
#define MEROVIA_MODEM_CORE_V90PUMP_TESTS_CONSTELLATIONS_H

#include "v90pump/formats/v90_mapping_params.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace constellations
{

struct Row {
    int index;
    int sizes[6];
    int K;
    std::vector<uint8_t> list; // highest ucode first
};

inline std::vector<Row> rows()
{
    std::vector<Row> r(3);
    r[0] = {0, {72, 72, 72, 72, 72, 72}, 37, {}};
    for (int u = 98; u >= 32; --u)
        r[0].list.push_back(uint8_t(u));
    for (int u : {29, 25, 21, 17, 12})
        r[0].list.push_back(uint8_t(u));
    r[1] = {10, {26, 26, 26, 25, 25, 25}, 28, {}};
    for (int u = 90; u >= 80; --u)
        r[1].list.push_back(uint8_t(u));
    for (int u = 78; u >= 64; u -= 2)
        r[1].list.push_back(uint8_t(u));
    for (int u : {60, 56, 52, 48, 40, 32, 16})
        r[1].list.push_back(uint8_t(u));
    r[2] = {22, {7, 7, 7, 6, 6, 6}, 16, {84, 81, 76, 70, 64, 52, 32}};
    return r;
}

// A mapping record that owns its lists.
struct Params {
    V90MappingParams p{};
    uint8_t lists[12][V90_UCODES] = {};
    Params()
    {
        for (int j = 0; j < 6; ++j) {
            p.constellation[j] = lists[j];
            p.codecConstellation[j] = lists[6 + j];
        }
    }
    Params(const Params &) = delete;
    // Position j's lists from `codes`, cut to sizes[j]; b = K + 6 - Sr.
    void set(const int *sizes, const std::vector<uint8_t> &codes, int K, int Sr, int ld,
             float a1 = 1, float a2 = 0, float b1 = 0, float b2 = 0)
    {
        for (int j = 0; j < 6; ++j) {
            p.constellationSize[j] = sizes[j];
            for (int i = 0; i < sizes[j]; ++i)
                lists[j][i] = lists[6 + j][i] = codes[size_t(i)];
        }
        p.dataBitRate = K + 6 - Sr;
        p.Sr = Sr;
        p.ld = ld;
        p.a1 = a1;
        p.a2 = a2;
        p.b1 = b1;
        p.b2 = b2;
    }
    void set(const Row &row, int Sr, int ld) { set(row.sizes, row.list, row.K, Sr, ld); }
};

} // namespace constellations

#endif
