// The hardware layer's service table, its list of live instances and the
// card registration that cvmdm exports to the card driver.
#include "controller/hw/hw_instance.h"
#include "linux24/kernel.h"

EXPORT_SYMBOL(register_pexan_card);
EXPORT_SYMBOL(unregister_pexan_card);

namespace
{

VModemLine *registeredCard;
int usageCount;
ModemInstance *ModemList;

void OnHardwareInstanceDestroyed(ModemInstance *instance)
{
    for (ModemInstance **p = &ModemList; *p; p = &(*p)->m_next)
        if (*p == instance) {
            *p = instance->m_next;
            return;
        }
}

ModemInstance *of(void *handle)
{
    return static_cast<ModemInstance *>(handle);
}

uint32_t getVersion(void)
{
    return 514;
}

void *create(const QRBPORTDATA *port, uintptr_t user)
{
    ModemInstance *m = new ModemInstance(port, user, &OnHardwareInstanceDestroyed);
    if (!m)
        return nullptr;
    m->m_next = ModemList;
    ModemList = m;
    if (!m->Ready()) {
        m->Destroy();
        return nullptr;
    }
    return m;
}

int32_t destroy(void *h)
{
    return h ? of(h)->Destroy() : 0;
}
int32_t start(void *h, const STARTPARAM *sp)
{
    return h ? of(h)->Start(sp) : 0;
}
int32_t stop(void *h)
{
    return h ? of(h)->Stop() : 0;
}
uintptr_t getProp(void *h, uint32_t n)
{
    return h ? of(h)->GetProp(n) : 0;
}
int32_t setProp(void *h, uint32_t n, uintptr_t v)
{
    return h ? of(h)->SetProp(n, v) : 0;
}
int32_t read(void *h, int16_t *s, uint32_t n)
{
    return h ? of(h)->Read(s, n) : 0;
}
int32_t write(void *h, const int16_t *s, uint32_t n)
{
    return h ? of(h)->Write(s, n) : 0;
}
int32_t playVoice(void *h, const int16_t *s, uint32_t n)
{
    return h ? of(h)->PlayVoice(s, n) : 0;
}
int32_t service(void *, uint32_t, void *, uint32_t)
{
    return 0;
}
int32_t captureVoice(void *h, int16_t *s, uint32_t n)
{
    return h ? of(h)->CaptureVoice(s, n) : 0;
}

} // namespace

QrbHalTable qrbhal = {getVersion, create, destroy, start,     stop,    getProp,
                      setProp,    read,   write,   playVoice, service, captureVoice};

VModemLine *HwRegisteredCard()
{
    return registeredCard;
}

void HwCardUsed()
{
    ++usageCount;
}

// Lowered when an instance that bound the card ends, so that a card driver
// loaded again after its ports closed can register.
void HwCardReleased()
{
    if (usageCount > 0)
        --usageCount;
}

int register_pexan_card(VModemLine *card)
{
    if (registeredCard && usageCount > 0)
        return -16;
    registeredCard = card;
    return 0;
}

int unregister_pexan_card(VModemLine *card)
{
    if (!card || card != registeredCard)
        return -22;
    // Instances still bound go on without hardware.
    for (ModemInstance *m = ModemList; m; m = m->m_next)
        if (m->Card() == card)
            m->OnCardRemoved();
    registeredCard = nullptr;
    usageCount = 0;
    return 0;
}
