// The card of the channel-setup and scan tests: a tuner of 2800 to 3000
// (175 to 187.5 MHz, a whole-band scan in a few seconds) that offers PAL
// and SECAM, a signal falling from full to nothing within two units of a
// station's plateau, and four stations:
//   2804 (E5)     above the threshold on three units only, 2803 to 2805
//   2830 (plateau 4)  a wide station, full from 2826 to 2834: a tie
//   2870 (plateau 5)  full from 2865 to 2875, reached at full scale
//   2951 (plateau 4)  full from 2947 to 2955
// The signal is 32767 one unit outside a plateau, 0 from two units on.
#pragma once

#include "merovia/emu.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace scanmachine
{

inline const char *const kText = R"M(# the scan tests' card
card path=/dev/video0 name="BT878 (emulated)" type=capture,tuner,overlay,clipping,scales falloff=2 seed=7
input name=Television tuners=1 flags=tuner,audio type=tv norm=pal
input name=Composite1 tuners=0 flags=audio type=camera norm=pal
tuner name=Television low=2800 high=3000 flags=pal,secam
audio name=TV flags=mutable,volume volume=65535
audio name=Composite flags=mutable
station freq=2804 number=5 name=E5
station freq=2830 number=6 name=Wide plateau=4
station freq=2870 number=7 name=Full plateau=5
station freq=2951 number=8 name=Late plateau=4
mixer path=/dev/mixer id=EMU name="Emulated AC97 Mixer" devmask=0,4,6,7,8 recmask=6,7,8 stereo=0,4,6,8 recsrc=7 sources=single
)M";

// Puts this card in the session's machine description (each test case is
// a process of its own) and starts the emulated devices again.
inline void install()
{
    std::string file = std::getenv(emu::kMachineVariable);
    std::filesystem::remove_all(file + ".state");
    std::ofstream(file) << kText;
    emu::restart();
}

} // namespace scanmachine
