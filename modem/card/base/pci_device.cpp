// The PCI device base and its helpers.
#include "base/pci_device.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

using namespace cvamr;

// ---- configuration access -----------------------------------------------------------

namespace
{

int config_access(bool write, uint32_t bus, uint32_t devfn, uint8_t *p, uint32_t offset,
                  unsigned size)
{
    if (size == 4) {
        if (write) {
            uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
            return sysdep_pcibios_write_config_dword(bus, devfn, offset, v);
        }
        unsigned int v = 0;
        int r = sysdep_pcibios_read_config_dword(bus, devfn, offset, &v);
        for (int i = 0; i < 4; ++i)
            p[i] = (uint8_t)(v >> (8 * i));
        return r;
    }
    if (size == 2) {
        if (write)
            return sysdep_pcibios_write_config_word(bus, devfn, offset,
                                                    (unsigned short)(p[0] | (p[1] << 8)));
        unsigned short v = 0;
        int r = sysdep_pcibios_read_config_word(bus, devfn, offset, &v);
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        return r;
    }
    if (write)
        return sysdep_pcibios_write_config_byte(bus, devfn, offset, p[0]);
    unsigned char v = 0;
    int r = sysdep_pcibios_read_config_byte(bus, devfn, offset, &v);
    p[0] = v;
    return r;
}

// Dwords at a dword-aligned offset (then a word and a byte for the rest),
// words at an even one (then the odd byte left over), bytes at an odd one.
int config_split(bool write, uint32_t bus, uint32_t devfn, uint8_t *p, uint32_t offset,
                 uint32_t length)
{
    if (!p || !length)
        return 0;
    int sum = 0;
    if ((offset & 3) == 0) {
        for (uint32_t i = 0; i < length / 4; ++i, p += 4, offset += 4)
            sum += config_access(write, bus, devfn, p, offset, 4);
        if (length & 2) {
            sum += config_access(write, bus, devfn, p, offset, 2);
            p += 2;
            offset += 2;
        }
        if (length & 1)
            sum += config_access(write, bus, devfn, p, offset, 1);
    } else if ((offset & 1) == 0) {
        for (uint32_t i = 0; i < length / 2; ++i, p += 2, offset += 2)
            sum += config_access(write, bus, devfn, p, offset, 2);
        if (length & 1)
            sum += config_access(write, bus, devfn, p, offset, 1);
    } else {
        for (uint32_t i = 0; i < length; ++i, ++p, ++offset)
            sum += config_access(write, bus, devfn, p, offset, 1);
    }
    return sum;
}

} // namespace

int ReadPCIConfigSpace(uint32_t bus, uint32_t devfn, void *buffer, uint32_t offset, uint32_t length)
{
    return config_split(false, bus, devfn, static_cast<uint8_t *>(buffer), offset, length);
}

int WritePCIConfigSpace(uint32_t bus, uint32_t devfn, const void *buffer, uint32_t offset,
                        uint32_t length)
{
    // The bytes are only read on a write.
    return config_split(true, bus, devfn, static_cast<uint8_t *>(const_cast<void *>(buffer)),
                        offset, length);
}

uint32_t ReadPCIRegister(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset)
{
    if (offset & 3)
        return 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint32_t saved = _inpd(0xCF8);
    _outpd(0xCF8, 0x80000000u | (bus << 16) | (device << 11) | (function << 8) | offset);
    uint32_t value = _inpd(0xCFC);
    _outpd(0xCF8, saved);
    RestoreFlags(flags);
    return value;
}

void WritePCIRegister(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                      uint32_t value)
{
    if (offset & 3)
        return;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint32_t saved = _inpd(0xCF8);
    _outpd(0xCF8, 0x80000000u | (bus << 16) | (device << 11) | (function << 8) | offset);
    _outpd(0xCFC, value);
    _outpd(0xCF8, saved);
    RestoreFlags(flags);
}

uint8_t _inp(uint16_t port)
{
    return inb(port);
}
uint16_t _inpw(uint16_t port)
{
    return inw(port);
}
uint32_t _inpd(uint16_t port)
{
    return inl(port);
}
void _outp(uint16_t port, uint8_t value)
{
    outb(value, port);
}
void _outpw(uint16_t port, uint16_t value)
{
    outw(value, port);
}
void _outpd(uint16_t port, uint32_t value)
{
    outl(value, port);
}
void SaveFlags(unsigned long &flags)
{
    save_flags(flags);
}
void RestoreFlags(unsigned long flags)
{
    restore_flags(flags);
}
void Cli()
{
    cli();
}

// ---- LPciConfiguration ----------------------------------------------------------------

LPciConfiguration::LPciConfiguration(pci_dev *dev)
    : m_dev(dev), m_devfn(dev ? (uint8_t)sysdep_get_pci_devfn(dev) : 0),
      m_bus(dev ? (uint8_t)sysdep_get_pci_busnum(dev) : 0)
{
}

int LPciConfiguration::ReadConfigSpace(void *buffer, uint32_t offset, uint32_t length)
{
    if (!m_dev) {
        if (buffer)
            memset(buffer, 0, length);
        return 0;
    }
    return ReadPCIConfigSpace(m_bus, m_devfn, buffer, offset, length);
}

int LPciConfiguration::WriteConfigSpace(const void *buffer, uint32_t offset, uint32_t length)
{
    return m_dev ? WritePCIConfigSpace(m_bus, m_devfn, buffer, offset, length) : 0;
}

int LPciConfiguration::ReadHeader(void *buffer, uint32_t offset, uint32_t length)
{
    return ReadConfigSpace(buffer, offset, length);
}

int LPciConfiguration::WriteHeader(const void *buffer, uint32_t offset, uint32_t length)
{
    return WriteConfigSpace(buffer, offset, length);
}

int LPciConfiguration::ReadDeviceSpecificConfig(void *buffer, uint32_t offset, uint32_t length)
{
    return ReadConfigSpace(buffer, offset + 64, length);
}

int LPciConfiguration::WriteDeviceSpecificConfig(const void *buffer, uint32_t offset,
                                                 uint32_t length)
{
    return WriteConfigSpace(buffer, offset + 64, length);
}

uint32_t LPciConfiguration::ReadBaseAddress(int i)
{
    uint32_t v = 0;
    ReadConfigSpace(&v, 16 + 4 * i, 4);
    return v;
}

void LPciConfiguration::WriteBaseAddress(int i, uint32_t value)
{
    WriteConfigSpace(&value, 16 + 4 * i, 4);
}

uint8_t LPciConfiguration::ReadInterrupt()
{
    uint8_t v = 0;
    ReadConfigSpace(&v, 60, 1);
    return v;
}

void LPciConfiguration::WriteInterrupt(uint8_t line)
{
    WriteConfigSpace(&line, 60, 1);
}

uint16_t LPciConfiguration::ReadCommandRegister()
{
    uint16_t v = 0;
    ReadConfigSpace(&v, 4, 2);
    return v;
}

void LPciConfiguration::WriteCommandRegister(uint16_t value)
{
    WriteConfigSpace(&value, 4, 2);
}

void LPciConfiguration::Control(int bit, int on)
{
    uint16_t cmd = ReadCommandRegister();
    if (on)
        cmd = (uint16_t)(cmd | (1u << bit));
    else
        cmd = (uint16_t)(cmd & ~(1u << bit));
    WriteCommandRegister(cmd);
}

uint16_t LPciConfiguration::ReadStatusRegister(uint16_t clearMask)
{
    uint16_t status = 0;
    ReadConfigSpace(&status, 6, 2);
    uint16_t clear = (uint16_t)(status & clearMask);
    if (clear)
        WriteConfigSpace(&clear, 6, 2);
    return status;
}

// ---- interrupts and deferred calls ------------------------------------------------------

int LInterrupt::Connect(uint32_t irq, void (*handler)(int, void *, struct pt_regs *),
                        const char *name, void *cookie)
{
    if (m_irq == kDisconnected)
        return -1;
    int r = sysdep_request_irq(irq, handler, name, cookie);
    if (r != 0)
        return r;
    m_irq = irq;
    m_cookie = cookie;
    return 0;
}

void LInterrupt::Disconnect()
{
    if (!Connected())
        return;
    sysdep_free_irq(m_irq, m_cookie);
    m_irq = kDisconnected;
}

LDeferredCall::~LDeferredCall()
{
    Release();
}

bool LDeferredCall::Setup(Routine routine, void *owner)
{
    Release();
    m_routine = routine;
    m_owner = owner;
    m_task = sysdep_create_bh(Run, this);
    return m_task != nullptr;
}

void LDeferredCall::Run(void *data)
{
    auto *call = static_cast<LDeferredCall *>(data);
    if (call->m_routine)
        call->m_routine(call);
}

int LDeferredCall::Request(uint32_t a, uint32_t b)
{
    if (!m_task)
        return 0;
    m_a = a;
    m_b = b;
    sysdep_request_bh(m_task);
    return 1;
}

void LDeferredCall::Release()
{
    sysdep_delete_bh(m_task);
    m_task = nullptr;
}

void VOscillatorClient::OnOscillator() {}

namespace
{
void oscillator_routine(LDeferredCall *call)
{
    static_cast<VOscillatorClient *>(call->Owner())->OnOscillator();
}
} // namespace

bool tRingClrOscillator::Setup(VOscillatorClient *owner)
{
    return LDeferredCall::Setup(oscillator_routine, owner);
}

// ---- pages -------------------------------------------------------------------------------

VPageBlock::VPageBlock(uint32_t pages)
{
    while ((1u << m_order) < pages)
        ++m_order;
    m_address = reinterpret_cast<void *>(sysdep_get_free_pages(m_order));
}

VPageBlock::~VPageBlock()
{
    if (m_address)
        sysdep_free_pages(reinterpret_cast<unsigned long>(m_address), m_order);
}

uint32_t VPageBlock::Physical() const
{
    return m_address ? (uint32_t)sysdep_virt_to_phys(m_address) : 0;
}

VTestData::~VTestData()
{
    delete pages;
}

// ---- tPciMoDevice ---------------------------------------------------------------------------

tPciMoDevice::tPciMoDevice(pci_dev *dev, uint32_t deviceNumber)
    : VModemLine(deviceNumber), m_config(dev)
{
}

int32_t tPciMoDevice::SetProp(uint32_t n, uintptr_t value)
{
    return VModemLine::SetProp(n, value);
}

uintptr_t tPciMoDevice::GetProp(uint32_t n)
{
    return VModemLine::GetProp(n);
}

int32_t tPciMoDevice::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = VModemLine::ModemOpen(client, card);
    if (r != kPexanOk)
        return r;
    amr_mod_usage_increase();
    if (client->GetModemDevInfo(m_devInfo, sizeof m_devInfo) == (int32_t)sizeof m_devInfo)
        m_deviceNumber = m_devInfo[4];
    return r;
}

int32_t tPciMoDevice::ModemClose()
{
    m_deviceNumber = 0;
    int32_t r = VModemLine::ModemClose();
    amr_mod_usage_decrease();
    return r;
}

int32_t tPciMoDevice::Release()
{
    return 0;
}

int32_t tPciMoDevice::InitHw()
{
    return 0;
}

uint32_t tPciMoDevice::ReadPCIConfiguration(uint32_t offset)
{
    if (!m_config.Device())
        return 0xFFFFFFFFu;
    uint32_t v = 0;
    m_config.ReadConfigSpace(&v, offset, 4);
    return v;
}

void tPciMoDevice::WritePCIConfiguration(uint32_t offset, uint32_t value)
{
    m_config.WriteConfigSpace(&value, offset, 4);
}

// ---- tAmrPciMoDevice --------------------------------------------------------------------------

tAmrPciMoDevice::tAmrPciMoDevice(pci_dev *dev, uint32_t deviceNumber)
    : tPciMoDevice(dev, deviceNumber)
{
    m_resources = InitResources();
}

tAmrPciMoDevice::~tAmrPciMoDevice()
{
    // The interrupt goes first: a deferred call it could still request is
    // then taken off the queue and freed by the members' destructors.
    m_interrupt.Disconnect();
    m_ringDpc.Release();
    m_ptcDpc.Release();
}

int tAmrPciMoDevice::InitResources()
{
    if (!(m_config.ReadCommandRegister() & 4))
        m_config.Control(2, 1);
    uint32_t bars[2] = {m_config.ReadBaseAddress(0), m_config.ReadBaseAddress(1)};
    pci_dev *dev = m_config.Device();
    // An I/O window whose address the function lost (it reads 1) keeps
    // its base in the kernel's record; the card that knows it writes it back.
    for (int i = 0; i < 2; ++i)
        if (bars[i] == 1 && dev && (dev->resource[i].flags & IORESOURCE_IO))
            bars[i] = uint32_t(dev->resource[i].start) | 1;
    bool io1 = false;
    for (uint32_t v : bars) {
        if (!v)
            continue;
        if (v & 1) {
            if (!io1) {
                m_io1Base = v & ~3u;
                m_io1Len = 256;
                io1 = true;
            } else {
                m_io2Base = v & ~3u;
                m_io2Len = 256;
            }
        } else {
            m_memBase = v & ~0xFu;
            m_memLen = 4096;
        }
    }
    if (!bars[0] && !bars[1])
        return -1;
    uint8_t irq = m_config.ReadInterrupt();
    if (!irq && dev)
        irq = uint8_t(dev->irq);
    if (!irq)
        return -1;
    if (m_interrupt.Connect(irq, InterruptHandler, "amrmo", this) != 0)
        return -1;
    return InitializeDpcs();
}

int tAmrPciMoDevice::InitializeDpcs()
{
    bool ok = m_ptcDpc.Setup(PtcRoutine, this);
    ok = m_ringDpc.Setup(RingRoutine, this) && ok;
    return ok ? 0 : -1;
}

void tAmrPciMoDevice::InterruptHandler(int, void *cookie, struct pt_regs *)
{
    static_cast<tAmrPciMoDevice *>(cookie)->OnHardwareInterrupt(1, 0);
}

void tAmrPciMoDevice::PtcRoutine(LDeferredCall *call)
{
    static_cast<tAmrPciMoDevice *>(call->Owner())->PtcDpcProc(call->A());
}

void tAmrPciMoDevice::RingRoutine(LDeferredCall *call)
{
    static_cast<tAmrPciMoDevice *>(call->Owner())->RingDpcProc(call->A());
}

int32_t tAmrPciMoDevice::SetProp(uint32_t n, uintptr_t value)
{
    return tPciMoDevice::SetProp(n, value);
}

uintptr_t tAmrPciMoDevice::GetProp(uint32_t n)
{
    return tPciMoDevice::GetProp(n);
}

int32_t tAmrPciMoDevice::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    return tPciMoDevice::ModemOpen(client, card);
}

int32_t tAmrPciMoDevice::InitHw()
{
    return 0;
}

int32_t tAmrPciMoDevice::OnPTCInterrupt(uint32_t context)
{
    return RequestPtcDpc(context, 0);
}

int32_t tAmrPciMoDevice::OnRingInterrupt(uint32_t context)
{
    RingDpcProc(context);
    return 1;
}

void tAmrPciMoDevice::DeinitHw() {}
