// STAND-IN for the general driver parameters and the device's registry
// values by id: built-in values, registry values kept in memory.
#include "controller/standin/strm_standins.h"
#include "controller/strm_neighbours.h"
#include "controller/sysdep.h"

namespace {
constexpr int kIds = 70;
unsigned long values[kIds];
int present[kIds];
float clockDeviation;
}

void StandinRegistryReset(void)
{
    sysdep_memset(values, 0, sizeof(values));
    sysdep_memset(present, 0, sizeof(present));
}

int StandinRegistryHas(int id) { return id >= 0 && id < kIds && present[id]; }

extern "C" {
int LoadGeneralDataFromRegistry(void) { return 1; }
void printDriverInformation(void) {}
int GetDcrInitialWaitTime(void) { return 4800; }
int GetDcrIntegrationTime(void) { return 1200; }
int GetDcrWaitTimeAfterRecalibration(void) { return 480; }
int GetDcrMinDcLevelForRecalibration(void) { return 3000; }
int GetDcrFilterationMode(void) { return 1; }
float GetClockDeviation(void) { return clockDeviation; }
void SetClockDeviation(float deviation) { clockDeviation = deviation; }
int GetConnectionType(void) { return 0; }

void GetRegistryString(int, char *buffer, unsigned long size, const char *fallback)
{
    if (!buffer || !size)
        return;
    sysdep_strncpy(buffer, fallback ? fallback : "", size - 1);
    buffer[size - 1] = 0;
}

unsigned long GetRegistryDword(int id, unsigned long fallback)
{
    return StandinRegistryHas(id) ? values[id] : fallback;
}

int SetRegistryDword(int id, unsigned long value)
{
    if (id < 0 || id >= kIds)
        return -1;
    values[id] = value;
    present[id] = 1;
    return 0;
}
}
