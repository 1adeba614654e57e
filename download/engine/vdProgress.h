// The arithmetic of the download progress: bar position, rate and time left
// from the byte counters, as the engine shows them to the wizard.  Plain C++;
// the engine object calls it under its progress lock.
#pragma once

#include <cstdint>

struct ProgressFigures {
    int position = 0;        // 0..100
    bool loadedOnly = false; // the bytes stored before this run are not counted
    uint64_t counted = 0;    // the bytes the position counts
    double rate = 0;         // bytes per second of this run, at least 1
    long secondsLeft = 0;
};

// total, loaded in this run, stored before it, seconds since the start.  A
// position of 100 while the counted bytes differ from the total is 99; one
// above 100 with more bytes than the total is 100.
ProgressFigures ComputeProgress(uint64_t total, uint64_t loaded, uint64_t stored,
                                double elapsedSeconds);
