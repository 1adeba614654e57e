// The simulated PC under the kernel layer: configuration space and its
// masks, base address sizing, the 0xCF8/0xCFC mechanism, port decoding,
// driver matching, shared level-triggered interrupts, interrupts inside a
// busy wait and DMA into the kernel's RAM.
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

namespace
{

// A device of the tests: a one-shot timer that raises its interrupt, and a
// DMA engine that writes a pattern.
//   +0 write: microseconds until the interrupt
//   +4 status: bit 0 interrupt, bit 1 DMA error; writing ones clears
//   +8 DMA address, +12 write: DMA that many bytes of 0x5A
class Ticker : public hw::Device
{
  public:
    std::string kind() const override { return "ticker"; }
    // Offsets with no register of their own read as all ones, cut to the access width: size 1
    // gives 0xFF, size 2 gives 0xFFFF. Offsets must match exactly, so a word read at +10 gets
    // 0xFFFF and not the upper half of dma_addr.
    uint32_t io_read(int, uint32_t off, unsigned size) override
    {
        if (off == 4)
            return status;
        if (off == 8)
            return dma_addr;
        return 0xFFFFFFFFu >> (32 - 8 * size);
    }
    void io_write(int, uint32_t off, unsigned, uint32_t v) override
    {
        if (off == 0) {
            // The callback runs when the PC's clock reaches now + v, and notes the time before it
            // raises the line. It holds a bare this, so the device has to outlive its pending
            // events.
            pc->schedule_in(v, [this] {
                fired_at = pc->now_us();
                status |= 1;
                update();
            });
        } else if (off == 4) {
            // With status 3, writing 1 leaves 2. update() must follow, since the line stays up
            // until it is told that bit 0 has gone.
            status &= ~v;
            update();
        } else if (off == 8) {
            dma_addr = v;
        } else if (off == 12) {
            // The transfer is finished before the port write returns, so a test can look at memory
            // or status on its next line. A refused transfer sets bit 1 only, which does not drive
            // the interrupt line.
            std::vector<uint8_t> pattern(v, 0x5A);
            if (!pc->dma_write(*this, dma_addr, pattern.data(), v))
                status |= 2;
        }
    }
    // The line follows bit 0 as a level, not as a pulse. Passing this names the source, so that
    // two devices on irq 11 can each hold and release the line for themselves.
    void update() { pc->set_irq(function->irq, this, status & 1); }
    uint32_t status = 0;
    uint32_t dma_addr = 0;
    uint64_t fired_at = 0;
};

// The modem and the neighbour share irq 11 for the shared-line test. The two 1039:7013 functions
// differ in class, which the class mask test needs. Only the neighbour's bar has a fixed base. The
// config line gives register 0x48 the start value 0x8103, a writable low byte and a
// write-one-to-clear bit 15.
const char kMachine[] = R"(ram 16M
function 00:00.0 8086:2530 class 0x060000 name "host bridge"
function 00:1f.6 8086:2446 class 0x070300 name "modem function"
  subsystem 8086:4d44
  bar 0 io 256
  bar 1 mem 4096
  irq 11
  model ticker
  config 0x48 word 0x8103 mask 0x00ff w1c 0x8000
function 00:07.0 1039:7013 class 0x040100 name "neighbour"
  bar 0 io 64 at 0xd000
  irq 11
  model ticker
function 00:08.0 1039:7013 class 0x070300 name "modem of the same device"
  bar 1 io 64
  irq 10
  model ticker
)";

// Each test gets a fresh PC with a kernel booted on it. Port, configuration and interrupt calls go
// through call_in_kernel, while run_for_us lets device time pass between them.
class PcTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The model has to be known before the text is loaded, because a model line with an
        // unregistered name is refused. The machine in turn has to be complete before the kernel
        // boots on it and looks for its functions.
        hw::register_model("ticker", [] { return std::make_unique<Ticker>(); });
        std::string error;
        ASSERT_TRUE(pc.load_text(kMachine, "test.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = &pc;
        linux24::boot(o);
        // Tests compare the fault list by its exact size, so it has to start empty.
        linux24::clear_faults();
    }
    // This runs before the pc member is destroyed, so the kernel is shut down while its machine
    // still exists.
    void TearDown() override { linux24::shutdown(); }

    // The class is part of the key because 1039:7013 is there twice. Returns nullptr when no
    // function fits all three values.
    pci_dev *dev(unsigned vendor, unsigned device, unsigned cls)
    {
        pci_dev *d;
        pci_for_each_dev(d) if (d->vendor == vendor && d->device == device &&
                                d->class_ == cls) return d;
        return nullptr;
    }
    // The cast is unchecked: pass only a function whose machine entry says model ticker, which
    // leaves out the host bridge.
    Ticker &ticker(pci_dev *d) { return *static_cast<Ticker *>(pc.find(0, d->devfn)->model); }
    hw::Pc pc;
};

TEST_F(PcTest, ConfigurationSpaceKeepsIdsAndAppliesMasks)
{
    linux24::call_in_kernel([] {
        unsigned int v;
        unsigned short w;
        unsigned char b;
        unsigned char modem = PCI_DEVFN(0x1f, 6);
        ASSERT_EQ(pcibios_read_config_dword(0, modem, 0, &v), PCIBIOS_SUCCESSFUL);
        // The vendor is the low half and the device the high half: 8086:2446 reads as 0x24468086.
        EXPECT_EQ(v, 0x24468086u);
        pcibios_write_config_dword(0, modem, 0, 0x12345678);
        pcibios_read_config_dword(0, modem, 0, &v);
        EXPECT_EQ(v, 0x24468086u) << "ids are read-only";
        pcibios_read_config_dword(0, modem, PCI_CLASS_REVISION, &v);
        // The lowest byte of this register is the revision, so the 24-bit class starts at bit 8.
        EXPECT_EQ(v >> 8, 0x070300u);
        pcibios_read_config_word(0, modem, PCI_SUBSYSTEM_ID, &w);
        EXPECT_EQ(w, 0x4d44);
        // A device register with its own mask and a write-one-to-clear bit.
        pcibios_write_config_word(0, modem, 0x48, 0x00AA);
        pcibios_read_config_word(0, modem, 0x48, &w);
        // From 0x8103 the low byte takes 0xAA. The high byte stays 0x81: bit 15 was written with
        // 0, which does not clear it, and bit 8 is not writable.
        EXPECT_EQ(w, 0x81AA);
        pcibios_write_config_word(0, modem, 0x48, 0x8000);
        pcibios_read_config_word(0, modem, 0x48, &w);
        EXPECT_EQ(w, 0x0100) << "writing the one cleared bit 15, the low byte took 0";
        // The status register's error bits clear when written with ones.
        pcibios_write_config_word(0, modem, PCI_STATUS, 0xFFFF);
        pcibios_read_config_word(0, modem, PCI_STATUS, &w);
        EXPECT_EQ(w, 0);
        // A word has to start at an even offset; offset 3 is refused with an error code instead of
        // being rounded.
        EXPECT_EQ(pcibios_read_config_word(0, modem, 3, &w), PCIBIOS_BAD_REGISTER_NUMBER);
        // An absent function reads all ones.
        pcibios_read_config_dword(0, PCI_DEVFN(3, 0), 0, &v);
        EXPECT_EQ(v, 0xFFFFFFFFu);
        pcibios_read_config_byte(1, 0, 0, &b);
        EXPECT_EQ(b, 0xFF);
    });
}

TEST_F(PcTest, KernelSizedTheBaseAddressRegisters)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    ASSERT_NE(modem, nullptr);
    EXPECT_STREQ(modem->name, "modem function");
    EXPECT_STREQ(modem->slot_name, "00:1f.6");
    EXPECT_EQ(modem->irq, 11u);
    EXPECT_EQ(modem->subsystem_vendor, 0x8086);
    EXPECT_EQ(pci_resource_flags(modem, 0), (unsigned long)IORESOURCE_IO);
    EXPECT_EQ(pci_resource_len(modem, 0), 256u);
    // A base address register can only hold multiples of its size, so the base chosen for a
    // 256-byte range must be one.
    EXPECT_EQ(pci_resource_start(modem, 0) % 256, 0u);
    EXPECT_EQ(pci_resource_flags(modem, 1), (unsigned long)IORESOURCE_MEM);
    EXPECT_EQ(pci_resource_len(modem, 1), 4096u);
    // The machine text gives this function bars 0 and 1 only; a bar it does not list has length 0.
    EXPECT_EQ(pci_resource_len(modem, 2), 0u);
    pci_dev *n = dev(0x1039, 0x7013, 0x040100);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(pci_resource_start(n, 0), 0xd000u);
    EXPECT_EQ(pci_resource_len(n, 0), 64u);
    linux24::call_in_kernel([] {
        // Sizing by hand: all ones read back the size mask, bit 0 the I/O kind.
        unsigned char modem = PCI_DEVFN(0x1f, 6);
        unsigned int old, mask;
        pcibios_read_config_dword(0, modem, PCI_BASE_ADDRESS_0, &old);
        pcibios_write_config_dword(0, modem, PCI_BASE_ADDRESS_0, 0xFFFFFFFF);
        pcibios_read_config_dword(0, modem, PCI_BASE_ADDRESS_0, &mask);
        // The old base goes back at once, so that the function answers again where the kernel's
        // resource says it does.
        pcibios_write_config_dword(0, modem, PCI_BASE_ADDRESS_0, old);
        // 256 bytes leave the low eight address bits fixed at 0, giving 0xFFFFFF00, and the I/O
        // kind adds bit 0. The 4096-byte memory bar below gives 0xFFFFF000 with bit 0 clear.
        EXPECT_EQ(mask, 0xFFFFFF01u);
        pcibios_read_config_dword(0, modem, PCI_BASE_ADDRESS_0 + 4, &old);
        pcibios_write_config_dword(0, modem, PCI_BASE_ADDRESS_0 + 4, 0xFFFFFFFF);
        pcibios_read_config_dword(0, modem, PCI_BASE_ADDRESS_0 + 4, &mask);
        pcibios_write_config_dword(0, modem, PCI_BASE_ADDRESS_0 + 4, old);
        EXPECT_EQ(mask, 0xFFFFF000u);
    });
}

TEST_F(PcTest, ConfigurationMechanismThroughPortsCf8AndCfc)
{
    linux24::call_in_kernel([] {
        // Bit 31 enables the access, the device number sits at bit 11 and the function at bit 8:
        // 00:1f.6, register 0 is 0x8000FE00.
        unsigned int addr = 0x80000000u | (0x1f << 11) | (6 << 8);
        linux24_outl(addr, 0xCF8);
        EXPECT_EQ(linux24_inl(0xCF8), addr) << "0xCF8 reads back";
        EXPECT_EQ(linux24_inl(0xCFC), 0x24468086u);
        EXPECT_EQ(linux24_inw(0xCFE), 0x2446) << "the upper lanes";
        // The port's low two bits pick the byte within the dword: byte 1 of 0x24468086 is 0x80.
        EXPECT_EQ(linux24_inb(0xCFD), 0x80);
        linux24_outl(addr | 0x48, 0xCF8);
        linux24_outw(0x0055, 0xCFC);
        EXPECT_EQ(linux24_inw(0xCFC), 0x8155);
        // 0x11 lands in bits 8 to 15, where bit 15 is the only one that reacts to a write, and
        // 0x11 leaves that bit 0.
        linux24_outb(0x11, 0xCFD);
        EXPECT_EQ(linux24_inw(0xCFC), 0x8155) << "the masked upper byte stays";
        // Without the enable bit the data port reaches nothing.
        linux24_outl(0, 0xCF8);
        EXPECT_EQ(linux24_inl(0xCFC), 0xFFFFFFFFu);
    });
}

TEST_F(PcTest, PortsReachTheModelOnlyWhileDecodingAndStraysReadOnes)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    unsigned short io = (unsigned short)pci_resource_start(modem, 0);
    linux24::call_in_kernel([&] {
        EXPECT_EQ(linux24_inl(io + 8), 0xFFFFFFFFu) << "I/O decoding is off before enable";
        ASSERT_EQ(pci_enable_device(modem), 0);
        unsigned short cmd;
        pci_read_config_word(modem, PCI_COMMAND, &cmd);
        // Bit 0 of the command register turns on I/O decoding and bit 1 memory decoding; the modem
        // has a bar of each kind.
        EXPECT_EQ(cmd & 3, 3);
        linux24_outl(0x12345678, io + 8);
        EXPECT_EQ(linux24_inl(io + 8), 0x12345678u);
        EXPECT_EQ(linux24_inw(io + 10), 0xFFFF) << "the model answers its own offsets only";
        EXPECT_EQ(linux24_inb(0x3F8), 0xFF);
        EXPECT_EQ(linux24_inw(0x3F9), 0xFFFF) << "unaligned stray";
    });
    auto strays = pc.strays();
    // The read before enabling and the two at 0x3F8 and 0x3F9 reached no device. The last one is
    // kept as a single access of two bytes, not split into bytes.
    ASSERT_GE(strays.size(), 3u);
    EXPECT_EQ(strays.back().address, 0x3F9u);
    EXPECT_EQ(strays.back().size, 2u);
}

TEST_F(PcTest, DriversMatchByIdAndClassMask)
{
    // The mask 0x00FF00 compares the middle class byte alone: 0x070300 gives 03 and matches,
    // 0x040100 gives 01 and does not. A mask of 0 accepts every class, and the all-zero entry ends
    // the table. The last field is the driver_data that probe records.
    static const pci_device_id ids[] = {
        {0x1039, 0x7013, (unsigned)PCI_ANY_ID, (unsigned)PCI_ANY_ID, 0x070300, 0x00FF00, 6},
        {0x8086, 0x2446, (unsigned)PCI_ANY_ID, (unsigned)PCI_ANY_ID, 0, 0, 8},
        {0, 0, 0, 0, 0, 0, 0}};
    // probe and remove are plain function pointers, so their lambdas cannot capture and the list
    // they fill has to be static.
    static std::vector<std::string> probed;
    static pci_driver drv{};
    drv.name = "test";
    drv.id_table = ids;
    drv.probe = [](pci_dev *d, const pci_device_id *id) {
        probed.push_back(std::string(d->slot_name) + "/" + std::to_string(id->driver_data));
        // Only the modem is accepted. Function 00:08.0 is probed and refused, so it is not counted
        // as claimed, keeps no driver and gets no remove call later.
        return d->devfn == PCI_DEVFN(0x1f, 6) ? 0 : -ENODEV;
    };
    drv.remove = [](pci_dev *d) { probed.push_back(std::string("remove ") + d->slot_name); };
    int claimed = -1;
    linux24::call_in_kernel([&] { claimed = pci_register_driver(&drv); });
    EXPECT_EQ(claimed, 1);
    // Probing follows slot order, 08.0 before 1f.6, although the machine text lists the modem
    // first.
    EXPECT_EQ(probed, (std::vector<std::string>{"00:08.0/6", "00:1f.6/8"}))
        << "the audio function of 1039:7013 is not matched";
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    EXPECT_EQ(pci_dev_driver(modem), &drv);
    EXPECT_EQ(pci_dev_driver(dev(0x1039, 0x7013, 0x070300)), nullptr);
    linux24::call_in_kernel([&] { pci_unregister_driver(&drv); });
    EXPECT_EQ(probed.back(), "remove 00:1f.6");
    EXPECT_EQ(pci_dev_driver(modem), nullptr);
}

// Interrupt handlers of the tests: each clears its own device's status.
struct Handler {
    Ticker *ticker;
    unsigned short io;
    int count = 0;
    // When false, the handler leaves the status bit set and so the line up, and the interrupt is
    // delivered again.
    bool clear = true;
    static void run(int, void *cookie, struct pt_regs *)
    {
        auto *h = static_cast<Handler *>(cookie);
        // Every handler on a shared line is called, so each asks its own device first. The read
        // goes through the ports, so the device must have been enabled.
        if (!(linux24_inl(h->io + 4) & 1))
            return; // not ours
        ++h->count;
        if (h->clear)
            linux24_outl(1, h->io + 4);
    }
};

TEST_F(PcTest, SharedLineReachesEachHandlerAndOnlyTheAssertingDeviceCounts)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    pci_dev *n = dev(0x1039, 0x7013, 0x040100);
    Handler a{&ticker(modem), (unsigned short)pci_resource_start(modem, 0)};
    Handler b{&ticker(n), (unsigned short)pci_resource_start(n, 0)};
    linux24::call_in_kernel([&] {
        pci_enable_device(modem);
        pci_enable_device(n);
        ASSERT_EQ(request_irq(11, Handler::run, SA_SHIRQ, "a", &a), 0);
        ASSERT_EQ(request_irq(11, Handler::run, SA_SHIRQ, "b", &b), 0);
        linux24_outl(2500, a.io); // modem interrupts in 2.5 ms
        linux24_outl(7000, b.io); // neighbour in 7 ms
    });
    // The clock reaches 5000 us: the modem's event at 2500 is past, the neighbour's at 7000 is
    // still to come. The next run, up to 10000, takes that one in.
    linux24::run_for_us(5000);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(a.ticker->fired_at, 2500u) << "device events come at their own microsecond";
    linux24::run_for_us(5000);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
    EXPECT_FALSE(pc.irq_asserted(11));
    linux24::call_in_kernel([&] {
        // The cookies point at locals of this test, so both handlers must be off the line before a
        // and b go out of scope.
        free_irq(11, &a);
        free_irq(11, &b);
    });
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(PcTest, LineNobodyClearsIsReportedAndMasked)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    Handler a{&ticker(modem), (unsigned short)pci_resource_start(modem, 0)};
    a.clear = false;
    linux24::call_in_kernel([&] {
        pci_enable_device(modem);
        request_irq(11, Handler::run, SA_SHIRQ, "a", &a);
        linux24_outl(100, a.io);
    });
    linux24::run_for_us(1000);
    // The line rises once, at 100 us, but as it never drops the handler is called again and again
    // until the kernel gives up after 100 calls.
    EXPECT_EQ(a.count, 100);
    ASSERT_EQ(linux24::faults().size(), 1u);
    EXPECT_EQ(linux24::faults()[0], "irq 11: nobody cleared the interrupt; the line is masked");
    linux24::run_for_us(1000);
    EXPECT_EQ(a.count, 100) << "masked";
    linux24::clear_faults();
    linux24::call_in_kernel([&] { free_irq(11, &a); });
}

TEST_F(PcTest, InterruptsArriveInsideABusyWaitUnlessHeldOff)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    Handler a{&ticker(modem), (unsigned short)pci_resource_start(modem, 0)};
    linux24::call_in_kernel([&] {
        pci_enable_device(modem);
        request_irq(11, Handler::run, SA_SHIRQ, "a", &a);
        uint64_t start = linux24::device_time_us();
        linux24_outl(300, a.io);
        // Device time moves on inside the wait, so the timer event and its handler both run before
        // __udelay returns.
        __udelay(1000);
        EXPECT_EQ(a.count, 1) << "inside the wait";
        EXPECT_EQ(ticker(modem).fired_at, start + 300);
        unsigned long flags;
        save_flags(flags);
        cli();
        linux24_outl(300, a.io);
        // The timer still fires 300 us into this wait and raises the line; only the handler is
        // held back. The line stays up, so the interrupt is not lost.
        __udelay(1000);
        EXPECT_EQ(a.count, 1) << "held off";
        // The saved flags have interrupts on, so the waiting handler runs within this call, before
        // the next check.
        restore_flags(flags);
        EXPECT_EQ(a.count, 2) << "delivered once interrupts are on again";
        free_irq(11, &a);
    });
}

TEST_F(PcTest, DmaReachesKernelMemoryOnlyAndFaultsAreRecorded)
{
    pci_dev *modem = dev(0x8086, 0x2446, 0x070300);
    unsigned short io = (unsigned short)pci_resource_start(modem, 0);
    linux24::call_in_kernel([&] {
        pci_enable_device(modem);
        auto page = (unsigned char *)__get_free_pages(GFP_KERNEL, 0);
        ASSERT_NE(page, nullptr);
        unsigned long phys = virt_to_phys(page);
        EXPECT_GE(phys, linux24::kRamBase);
        EXPECT_EQ(phys_to_virt(phys), page);
        // 32 bytes from offset 16 fill bytes 16 to 47; byte 48 has to keep its 0.
        linux24_outl((unsigned)phys + 16, io + 8);
        linux24_outl(32, io + 12);
        EXPECT_EQ(page[16], 0x5A);
        EXPECT_EQ(page[47], 0x5A);
        EXPECT_EQ(page[48], 0);
        EXPECT_EQ(linux24_inl(io + 4) & 2, 0u);
        // An unfilled descriptor: address 0.
        linux24_outl(0, io + 8);
        linux24_outl(32, io + 12);
        // Nothing clears bit 1 after this, so it cannot tell whether the later transfers fail.
        // Those are checked through dma_faults() at the end.
        EXPECT_EQ(linux24_inl(io + 4) & 2, 2u);
        // Past the end of the page block: nothing is written.
        linux24_outl((unsigned)phys + 4090, io + 8);
        // 4090 + 16 is 4106, ten bytes past the 4096-byte page. The whole transfer is refused, and
        // the fault keeps the full length of 16.
        linux24_outl(16, io + 12);
        free_pages((unsigned long)page, 0);
        // Freed memory is no longer RAM a device may touch.
        linux24_outl((unsigned)phys, io + 8);
        linux24_outl(4, io + 12);
    });
    auto faults = pc.dma_faults();
    // In order: address 0, the page overrun and the freed page. The first transfer succeeded and
    // left no entry.
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].phys, 0u);
    EXPECT_TRUE(faults[0].write);
    EXPECT_EQ(faults[0].device, "ticker");
    EXPECT_EQ(faults[1].length, 16u);
}

// Errors start with the name given to load_text and a line number counted from 1. Among the range
// cases, 00:20.0 fails because device numbers end at 1f, and bar 6 because a function has bars 0
// to 5.
TEST(MachineFile, BadLinesAreRefusedWithTheirLine)
{
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"function 00:1f.6 8086:2446\nfunction 00:1f.6 8086:2446\n",
         "m:2: function 00:1f.6 is listed twice"},
        {"function 00:20.0 8086:2446\n", "m:1: function wants BB:DD.F VVVV:DDDD"},
        {"  bar 0 io 256\n", "m:1: indented line outside a function"},
        {"function 00:1f.6 8086:2446\n  bar 6 io 256\n", "m:2: bar wants N io|mem SIZE [at BASE]"},
        {"function 00:1f.6 8086:2446\n  irq 16\n", "m:2: irq wants a line from 1 to 15"},
        {"function 00:1f.6 8086:2446\n  model nothing\n", "m:2: no model nothing"},
        {"function 00:1f.6 8086:2446 name \"open\n", "m:1: unterminated quote"},
        {"ram 1G\n", "m:1: ram wants a size from 1M to 512M"},
        {"printer lp0\n", "m:1: unknown line printer"},
    };
    for (const Case &c : cases) {
        // A new PC for each text, so that functions read before a bad line cannot clash with those
        // of the next case.
        hw::Pc pc;
        std::string error;
        EXPECT_FALSE(pc.load_text(c.text, "m", error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The presets are only parsed here; no kernel is booted on them.
TEST(MachineFile, PresetsLoad)
{
    for (const char *name : {"ich2", "none", "sis-audio", "ich2-twin"}) {
        hw::Pc pc;
        std::string error;
        EXPECT_TRUE(pc.load(std::string(HW_MACHINE_DIR) + "/" + name + ".machine", error)) << error;
    }
}

} // namespace
