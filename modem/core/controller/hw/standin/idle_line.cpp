// STAND-IN for the hardware layer and a card driver, in the module until
// they exist: one idle line that is always there.  It accepts every start
// and stop, keeps the properties as set (a hook change reads back what was
// written), hears silence and sends nowhere, so the tty can be opened and
// the controller answers commands; no call can get through.  Remove it
// when the hardware layer lands.
#include "controller/hw/qrbhal.h"

namespace
{

const int kProps = 64;
struct Prop {
    uint32_t number;
    uintptr_t value;
};
Prop props[kProps];
int propCount;
int instanceToken;

uint32_t getVersion(void)
{
    return 514;
}

void *create(const ModemPortData *, uintptr_t)
{
    propCount = 0;
    return &instanceToken;
}

int32_t destroy(void *)
{
    return 1;
}
int32_t start(void *, const StartParam *)
{
    return 1;
}
int32_t stop(void *)
{
    return 1;
}

uintptr_t getProp(void *, uint32_t number)
{
    for (int i = 0; i < propCount; ++i)
        if (props[i].number == number)
            return props[i].value;
    return 0;
}

int32_t setProp(void *, uint32_t number, uintptr_t value)
{
    for (int i = 0; i < propCount; ++i)
        if (props[i].number == number) {
            props[i].value = value;
            return 1;
        }
    if (propCount == kProps)
        return 0;
    props[propCount].number = number;
    props[propCount].value = value;
    ++propCount;
    return 1;
}

int32_t readSilence(void *, int16_t *samples, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = 0;
    return (int32_t)count;
}

int32_t writeNowhere(void *, const int16_t *, uint32_t count)
{
    return (int32_t)count;
}
int32_t service(void *, uint32_t, void *, uint32_t)
{
    return 0;
}

} // namespace

QrbHalTable qrbhal = {getVersion, create,      destroy,      start,        stop,    getProp,
                      setProp,    readSilence, writeNowhere, writeNowhere, service, readSilence};
