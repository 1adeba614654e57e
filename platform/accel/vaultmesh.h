// The VaultMesh chip family's driver node /dev/vaultmesh as its tools see
// it: control requests of type 'Y' with a 4-byte argument (the card number
// on the way in), and the statistics request of our libkesra stand-in.
// Card numbers run from 1 to the device count; 0 means the first card.
// The counters of each device are set by the test before each sample.
#pragma once

#include "accel/device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace accel
{

enum VaultMeshRequest : unsigned long {
    kVaultCount = 0xC0045910,    // number of devices, into the argument
    kVaultSelfTest = 0xC004590B, // -1, or the device's packed value
    kVaultPresence = 0xC004590C,
    kVaultDiagnostic = 0xC004590E,
    kVaultFurther = 0xC0045920,
    kVaultStatistics = 0xC03C5930, // VaultStatistics: the device index in, the counters out
};

constexpr unsigned kVaultCounters = 14;

struct VaultStatistics {
    int32_t device;
    uint32_t counters[kVaultCounters];
};

// The chip state the test sets; shared by every open of the node.
struct VaultMeshState {
    std::mutex lock;
    int devices = 1;
    int32_t packed = 0x21020105; // type, revision, driver major, minor
    bool selfTestFails = false, absent = false;
    std::vector<std::array<uint32_t, kVaultCounters>> counters{1};
    // When set, the counters of each round of samples (one request per
    // device); the last round stays.
    std::vector<std::vector<std::array<uint32_t, kVaultCounters>>> rounds;
    unsigned failSample = 0; // the n-th statistics request fails (0 none)
    unsigned samples = 0;
    int countResult = 0; // what the count request answers (0: success)
    std::vector<std::pair<unsigned long, int>> requests; // request, card
};

class VaultMesh : public DeviceModel
{
  public:
    explicit VaultMesh(std::shared_ptr<VaultMeshState> state) : state_(std::move(state)) {}
    ssize_t Write(const uint8_t *, size_t) override;
    ssize_t Read(uint8_t *, size_t) override;
    int Ioctl(unsigned long request, void *argument) override;

  private:
    std::shared_ptr<VaultMeshState> state_;
};

} // namespace accel
