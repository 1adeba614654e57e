// What devio and the emulated devices (TV card, mixers, dsp) share beyond
// emu.h: their factories and the state folder's files.
#pragma once

#include "merovia/emu.h"

#include <memory>

namespace emu
{

// Empties the log and counters and takes the faults of the machine.
void resetJournal(const Machine *m);

// The devices, one per path of the machine (devio creates them on first use).
std::unique_ptr<Device> makeTvCard(const CardDesc &card);
std::unique_ptr<Device> makeMixer(const MixerDesc &mixer);
std::unique_ptr<Device> makeDsp(const DspDesc &dsp, const Machine &machine);

// The file of a device's registers in the state folder.
std::string statePathOf(const std::string &devicePath);

// What the TV card sends to the sound card's line input now, from its
// registers: the tuned station's tone (0 Hz when there is none, the input
// has no tuner or the sound is muted) at a level of 0..65535.
struct CardSound {
    int toneHz = 0;
    int level = 0;
};
CardSound cardSound(const CardDesc &card);

// Writes a small text file in one step (a temporary file renamed over it).
bool writeStateFile(const std::string &path, const std::string &content);
std::string readStateFile(const std::string &path);

} // namespace emu
