// The PCI device base of every card class: the card bound to its PCI
// function (configuration access, module use count, device information
// from the client), its I/O and memory windows, its shared interrupt and
// the two deferred calls through which interrupt work reaches the
// immediate bottom half; and the small helpers they use (DMA pages, ring
// clear oscillator, port and interrupt-flag helpers, direct configuration
// access to the chipset's other functions).
//
// Contexts: construction, open, close and destruction in process context;
// OnHardwareInterrupt in hard-interrupt context; the deferred routines in
// the immediate bottom half.
#ifndef MEROVIA_MODEM_CARD_BASE_PCI_DEVICE_H
#define MEROVIA_MODEM_CARD_BASE_PCI_DEVICE_H

#include "base/core_services.h"
#include "pexan_card.h"

#include <stddef.h>

struct pci_dev;
struct tq_struct;

// Configuration space of one PCI function (no device: accesses do
// nothing, reads give 0).
class LPciConfiguration
{
  public:
    explicit LPciConfiguration(pci_dev *dev);
    int ReadHeader(void *buffer, uint32_t offset, uint32_t length);
    int WriteHeader(const void *buffer, uint32_t offset, uint32_t length);
    int ReadConfigSpace(void *buffer, uint32_t offset, uint32_t length);
    int WriteConfigSpace(const void *buffer, uint32_t offset, uint32_t length);
    int ReadDeviceSpecificConfig(void *buffer, uint32_t offset, uint32_t length);
    int WriteDeviceSpecificConfig(const void *buffer, uint32_t offset, uint32_t length);
    uint32_t ReadBaseAddress(int i);
    void WriteBaseAddress(int i, uint32_t value);
    uint8_t ReadInterrupt();
    void WriteInterrupt(uint8_t line);
    uint16_t ReadCommandRegister();
    void WriteCommandRegister(uint16_t value);
    void Control(int bit, int on);
    uint16_t ReadStatusRegister(uint16_t clearMask);

    pci_dev *Device() const { return m_dev; }
    uint8_t DevFn() const { return m_devfn; }
    uint8_t Bus() const { return m_bus; }

  private:
    pci_dev *m_dev;
    uint8_t m_devfn;
    uint8_t m_bus;
};

// Configuration access split into the widest accesses the offset allows;
// answers the sum of the kernel's results.
int ReadPCIConfigSpace(uint32_t bus, uint32_t devfn, void *buffer, uint32_t offset,
                       uint32_t length);
int WritePCIConfigSpace(uint32_t bus, uint32_t devfn, const void *buffer, uint32_t offset,
                        uint32_t length);
// Functions the card does not own, through ports 0xCF8/0xCFC with
// interrupts off; an offset that is not a multiple of 4 does nothing.
uint32_t ReadPCIRegister(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset);
void WritePCIRegister(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                      uint32_t value);

// Port and processor-flag helpers.
uint8_t _inp(uint16_t port);
uint16_t _inpw(uint16_t port);
uint32_t _inpd(uint16_t port);
void _outp(uint16_t port, uint8_t value);
void _outpw(uint16_t port, uint16_t value);
void _outpd(uint16_t port, uint32_t value);
void SaveFlags(unsigned long &flags);
void RestoreFlags(unsigned long flags);
void Cli();

class tAmrPciMoDevice;

// The card's interrupt on a shared line.
class LInterrupt
{
  public:
    enum : uint32_t { kNever = 0xFFFF, kDisconnected = 0xFFFFFFFFu };
    int Connect(uint32_t irq, void (*handler)(int, void *, struct pt_regs *), const char *name,
                void *cookie);
    void Disconnect();
    uint32_t Number() const { return m_irq; }
    bool Connected() const { return m_irq != kNever && m_irq != kDisconnected; }

  private:
    uint32_t m_irq = kNever;
    void *m_cookie = nullptr;
};

// One kernel task entry on the immediate queue; a request while the entry
// is still queued is merged with it, the routine sees the latest words.
class LDeferredCall
{
  public:
    typedef void (*Routine)(LDeferredCall *call);
    LDeferredCall() {}
    ~LDeferredCall();
    bool Setup(Routine routine, void *owner);
    int Request(uint32_t a, uint32_t b);
    void Release();
    bool IsSetUp() const { return m_task != nullptr; }
    void *Owner() const { return m_owner; }
    uint32_t A() const { return m_a; }
    uint32_t B() const { return m_b; }

  private:
    static void Run(void *data);
    tq_struct *m_task = nullptr;
    void *m_owner = nullptr;
    Routine m_routine = nullptr;
    uint32_t m_a = 0, m_b = 0;
};

// A block of 2^k contiguous pages (the smallest power of two not below the
// pages asked for), freed with the same order.
class VPageBlock
{
  public:
    explicit VPageBlock(uint32_t pages);
    ~VPageBlock();
    void *Address() const { return m_address; }
    uint32_t Bytes() const { return m_address ? 4096u << m_order : 0; }
    uint32_t Physical() const;

  private:
    void *m_address = nullptr;
    uint32_t m_order = 0;
};

// Receives oscillator signals; the base does nothing.
class VOscillatorClient
{
  public:
    virtual void OnOscillator();

  protected:
    ~VOscillatorClient() {}
};

// A deferred call whose routine calls the owner's oscillator callback (the
// end of a ring burst).
class tRingClrOscillator : public LDeferredCall
{
  public:
    bool Setup(VOscillatorClient *owner);
};

// A card's self-test record: a counter and one page block.
struct VTestData {
    uint32_t counter = 0;
    VPageBlock *pages = nullptr;
    ~VTestData();
};

class tPciMoDevice : public VModemLine
{
  public:
    // Cards come from the core's allocator; a failed allocation makes the
    // new-expression answer null.
    static void *operator new(size_t size) noexcept { return sysdep_malloc(size); }
    static void operator delete(void *p) noexcept { sysdep_free(p); }

    tPciMoDevice(pci_dev *dev, uint32_t deviceNumber);
    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t Release() override;
    virtual int32_t InitHw();

    uint32_t ReadPCIConfiguration(uint32_t offset);
    void WritePCIConfiguration(uint32_t offset, uint32_t value);

  protected:
    LPciConfiguration m_config;
    uint32_t m_devInfo[5] = {};
    uint32_t m_spare = 0;
};

class tAmrPciMoDevice : public tPciMoDevice
{
  public:
    tAmrPciMoDevice(pci_dev *dev, uint32_t deviceNumber);
    ~tAmrPciMoDevice() override;
    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t InitHw() override;
    virtual int32_t OnPTCInterrupt(uint32_t context);
    virtual int32_t OnRingInterrupt(uint32_t context);
    virtual void PtcDpcProc(uint32_t context) = 0;
    virtual void RingDpcProc(uint32_t context) = 0;
    virtual void DeinitHw();

    uint32_t dwIOBase1() const { return m_io1Base; }
    uint32_t dwIOLen1() const { return m_io1Len; }
    uint32_t dwIOBase2() const { return m_io2Base; }
    uint32_t dwIOLen2() const { return m_io2Len; }
    uint32_t dwMemBase() const { return m_memBase; }
    uint32_t dwMemLen() const { return m_memLen; }
    uint32_t dwMem(uint32_t &length) const
    {
        length = m_memLen;
        return m_memBase;
    }
    uint32_t dwIRQ() const { return m_interrupt.Number(); }

    // 0, or -1 when the function has no window or no interrupt line.
    int InitResources();
    int InitializeDpcs();
    int RequestPtcDpc(uint32_t a, uint32_t b) { return m_ptcDpc.Request(a, b); }
    int RequestRingDpc(uint32_t a, uint32_t b) { return m_ringDpc.Request(a, b); }

  protected:
    uint32_t m_io1Base = 0, m_io1Type = 0, m_io1Len = 0;
    uint32_t m_io2Base = 0, m_io2Type = 0, m_io2Len = 0;
    uint32_t m_memBase = 0, m_memType = 1, m_memLen = 0;
    LInterrupt m_interrupt;
    LDeferredCall m_ptcDpc;
    LDeferredCall m_ringDpc;
    int m_resources = -1;

  private:
    static void InterruptHandler(int irq, void *cookie, struct pt_regs *regs);
    static void PtcRoutine(LDeferredCall *call);
    static void RingRoutine(LDeferredCall *call);
};

#endif
