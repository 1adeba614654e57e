// Trunk stages for the pump's pads: formula pads as pad=DB, table pads as
// a map file of their table, for tests that hold the pump's model against
// the simulated hardware's digital trunk.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_TESTS_TRUNK_STAGES_H
#define MEROVIA_MODEM_CORE_V90PUMP_TESTS_TRUNK_STAGES_H

#include "v90pump/pcm/pcm_laws.h"
#include "v90pump/pcm/pcm_tables.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A map file of one pad table, written once per table.
std::string map_file(const uint8_t *table)
{
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/v90trunk-%d-%p.map", int(getpid()),
                  static_cast<const void *>(table));
    std::ofstream out(name);
    for (int u = 0; u < 128; ++u)
        out << int(table[u]) << (u % 16 == 15 ? "\n" : " ");
    return name;
}

struct MapFiles {
    std::vector<std::string> paths;
    ~MapFiles()
    {
        for (const std::string &p : paths)
            std::remove(p.c_str());
    }
    std::string of(const uint8_t *table)
    {
        paths.push_back(map_file(table));
        return paths.back();
    }
};

// The trunk stage that is the pad in the pad law: formula pads as pad=DB,
// table pads as their table.
std::string pad_stage(MapFiles &maps, PadTypes pad, PcmType law, bool muModulator1dB)
{
    const bool a = law == PCM_A_LAW;
    switch (pad) {
    case PAD_1DB:
        return "map=" + maps.of(muModulator1dB ? pad1dB_MuLaw_UcodeLookUpTable
                                : a            ? pad1dBUcodeLookUpTableAMuALaw
                                               : pad1dBUcodeLookUpTableMuLaw);
    case PAD_2DB:
        return "pad=2";
    case PAD_2_9DB_LUT:
        return a ? "map=" + maps.of(pad29dBUcodeLookUpTableALaw) : "pad=2.9";
    case PAD_3DB:
        return "pad=3";
    case PAD_3DB_ALT:
        return a ? "pad=3" : "map=" + maps.of(pad3dBUcodeLookUpTableMuLaw);
    case PAD_3DB_ALT2:
        return "map=" + maps.of(pad3dB_Alt2_MuLaw_UcodeLookUpTable);
    case PAD_3_5DB:
        return a ? "map=" + maps.of(pad35dB_ALaw_UcodeLookUpTable) : "pad=3.5";
    case PAD_4DB:
        return "pad=4";
    case PAD_4_5DB:
        return "pad=4.5";
    case PAD_5DB:
        return "pad=5";
    case PAD_6DB:
        return "pad=6";
    case PAD_6DB_ALT:
        return "map=" + maps.of(pad6dB_Alt_MuLaw_UcodeLookUpTable);
    case PAD_7DB:
        return "pad=7";
    case PAD_8DB:
        return "pad=8";
    case PAD_8DB_ALT:
        return a ? "pad=8" : "map=" + maps.of(pad8dB_Alt_MuLaw_UcodeLookUpTable);
    case PAD_9DB:
        return "pad=9";
    case PAD_9DB_ALT:
        return "map=" + maps.of(pad9dB_Alt_MuLaw_UcodeLookUpTable);
    case PAD_12DB:
        return "map=" + maps.of(pad12dB_MuLaw_UcodeLookUpTable);
    default:
        return "";
    }
}

} // namespace

#endif
