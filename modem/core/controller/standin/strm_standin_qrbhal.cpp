// STAND-IN for the hardware layer: no card is ever registered, so no
// hardware instance can be created.
#include "controller/qrbhal.h"

namespace
{
uint32_t version(void)
{
    return 514;
}
void *create(const ModemPortData *, uintptr_t)
{
    return nullptr;
}
} // namespace

QrbHalTable qrbhal = {version, create,  nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
