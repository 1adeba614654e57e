// Every point of every constellation table arrives at the far codec
// through a digital trunk built as the table's network: the ucodes the
// trunk delivers when it is sent each of the 128.
#include "trunk_stages.h"
#include "v90pump/design/v90_constellation_db.h"

#include <gtest/gtest.h>
#include <hw/trunk.h>

#include <string>

namespace
{

// Writes the table's network as trunk settings. The stages of the down direction are joined with a
// plus sign in the order the octets meet them: first the law conversions, then the pad, which is
// therefore built for the far end's law.
std::string trunkText(MapFiles &maps, const V90ConstellationTable &t)
{
    std::string down;
    switch (t.path) {
    // Paths that keep one law need no conversion, so without a pad the down setting is left out
    // altogether.
    case V90_PATH_MU_LAW:
    case V90_PATH_A_LAW:
        break;
    case V90_PATH_A_MU_LAW:
        down = "a2u";
        break;
    case V90_PATH_A_MU_A_LAW:
        down = "a2u+u2a";
        break;
    }
    if (t.pad != PAD_NONE) {
        const std::string pad = pad_stage(maps, t.pad, v90_path_far_law(t.path), false);
        down += (down.empty() ? "" : "+") + pad;
    }
    std::string text = v90_path_sent_law(t.path) == PCM_A_LAW ? "law=a" : "law=mu";
    if (!down.empty())
        text += ",down=" + down;
    if (t.path == V90_PATH_A_MU_LAW)
        text += ",up=u2a";
    return text;
}

TEST(ConstellationTrunk, EveryPointIsDeliveredByItsTablesTrunk)
{
    // Declared outside the loop, so what the pad stages put here outlives every trunk that is
    // built from it.
    MapFiles maps;
    for (const V90ConstellationTable &t : v90_constellation_tables) {
        const std::string text = trunkText(maps, t);
        SCOPED_TRACE(std::string(t.name) + " over " + text);
        hw::TrunkSettings settings;
        std::string error;
        ASSERT_TRUE(hw::parse_trunk_settings(text, settings, error)) << error;
        hw::DigitalTrunk trunk(settings);
        const PcmType sent = v90_path_sent_law(t.path);
        const PcmType far = v90_path_far_law(t.path);
        // The points are judged in the far law, so the trunk has to agree about it. Otherwise the
        // octets below would be read by the wrong law.
        ASSERT_EQ(trunk.card_law() == hw::TrunkLaw::a, far == PCM_A_LAW);
        bool delivered[V90_UCODES] = {};
        // Each ucode becomes an octet in the sending law, passes the down direction and is read
        // back in the far law.
        for (int u = 0; u < V90_UCODES; ++u)
            delivered[pcmToUcode(trunk.down_octet(ucodeToPcm(uint8_t(u), sent), 0), far)] = true;
        // A missing point does not stop the loops, so one run reports each of them.
        for (int n = 0; n < V90_CONSTELLATION_INDEXES; ++n)
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < t.sets[n].constellationSize[i]; ++j)
                    EXPECT_TRUE(delivered[t.sets[n].constellation[i][j]])
                        << "index " << n << " position " << i << " ucode "
                        << int(t.sets[n].constellation[i][j]);
    }
}

} // namespace
