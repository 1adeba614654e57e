#include "vdProgress.h"

ProgressFigures ComputeProgress(uint64_t total, uint64_t loaded, uint64_t stored,
                                double elapsedSeconds)
{
    ProgressFigures f;
    if (total == 0)
        return f;
    f.counted = loaded + stored;
    uint64_t position = f.counted * 100 / total;
    if (position > 100 && loaded * 100 / total <= 100) {
        f.loadedOnly = true;
        f.counted = loaded;
        position = loaded * 100 / total;
    }
    if (position == 100 && f.counted != total)
        position = 99;
    else if (position > 100 && f.counted > total)
        position = 100;
    f.position = static_cast<int>(position);
    f.rate = elapsedSeconds > 0 ? static_cast<double>(loaded) / elapsedSeconds : 0;
    if (f.rate < 1)
        f.rate = 1;
    if (loaded == 0 || elapsedSeconds <= 0) {
        f.secondsLeft = 0;
    } else {
        double left = f.counted < total ? static_cast<double>(total - f.counted) / f.rate : 0;
        f.secondsLeft = left < 1 ? 1 : static_cast<long>(left);
    }
    return f;
}
