// The VaultMesh chip model.
#include "accel/vaultmesh.h"

#include <cerrno>
#include <cstring>

namespace accel
{

ssize_t VaultMesh::Write(const uint8_t *, size_t)
{
    errno = EINVAL;
    return -1;
}

ssize_t VaultMesh::Read(uint8_t *, size_t)
{
    errno = EINVAL;
    return -1;
}

int VaultMesh::Ioctl(unsigned long request, void *argument)
{
    std::lock_guard<std::mutex> hold(state_->lock);
    if (!argument) {
        errno = EFAULT;
        return -1;
    }
    int card = 0;
    std::memcpy(&card, argument, sizeof card);
    state_->requests.push_back({request, card});
    switch (request) {
    case kVaultCount:
        if (state_->countResult != 0)
            return state_->countResult;
        std::memcpy(argument, &state_->devices, sizeof state_->devices);
        return 0;
    case kVaultSelfTest:
    case kVaultPresence:
        if (card < 0 || card > state_->devices || state_->absent ||
            (request == kVaultSelfTest && state_->selfTestFails))
            return -1;
        return state_->packed;
    case kVaultDiagnostic:
    case kVaultFurther:
        return 0;
    case kVaultStatistics: {
        VaultStatistics *stats = static_cast<VaultStatistics *>(argument);
        ++state_->samples;
        if (state_->failSample && state_->samples == state_->failSample)
            return -5;
        if (stats->device < 0 || stats->device >= state_->devices)
            return -22;
        const auto *table = &state_->counters;
        if (!state_->rounds.empty()) {
            size_t round = (state_->samples - 1) / size_t(state_->devices);
            table =
                &state_->rounds[round < state_->rounds.size() ? round : state_->rounds.size() - 1];
        }
        if (size_t(stats->device) < table->size())
            std::memcpy(stats->counters, (*table)[size_t(stats->device)].data(),
                        sizeof stats->counters);
        else
            std::memset(stats->counters, 0, sizeof stats->counters);
        return 0;
    }
    default:
        errno = ENOTTY;
        return -1;
    }
}

} // namespace accel
