// The ICH modem controller and its codecs on the ICH2 preset, driven
// through ports as a driver would: link bring-up, codec access and the
// semaphore, DMA lists, the ring pin, and the converters between the line
// jack's 8000 Hz and the line rate.
#include "hw/ich.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Boots the simulated kernel on the ICH2 machine for each test and drives the modem function at
// 0:1f.6 through port reads and writes. The fixture keeps two port bases, codec for the codec
// registers and bm for the controller's own, and the tests use them inside call_in_kernel. Codec
// registers answer only once the link is up, so the DMA, ring and converter tests begin with
// link_up(). Time passes either through __udelay in the kernel or through line(), which feeds the
// jack 20 ms blocks; the lockstep flag decides which of them link_up() uses.
constexpr double kPi = 3.14159265358979323846;

class Ich : public ::testing::Test
{
  public:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(pc.load(std::string(HW_MACHINE_DIR) + "/ich2.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = &pc;
        // The flag is read here once, so a derived fixture has to set it before it calls this
        // SetUp.
        o.lockstep = lockstep;
        linux24::boot(o);
        modem = pci_find_slot(0, PCI_DEVFN(0x1f, 6));
        linux24::call_in_kernel([&] { pci_enable_device(modem); });
        codec = (unsigned short)pci_resource_start(modem, 0);
        bm = (unsigned short)pci_resource_start(modem, 1);
    }
    void TearDown() override { linux24::shutdown(); }
    // Writing 2 to 0x3C ends the cold reset, after which the codecs still need time: the first
    // test finds them not ready after 400 us and ready 200 us later. Both branches wait longer
    // than that, 20 ms as one line block or 1 ms of delay.
    void link_up()
    {
        linux24::call_in_kernel([&] { linux24_outl(2, bm + 0x3C); });
        if (lockstep)
            line(0.02, 0, -100);
        else
            linux24::call_in_kernel([&] { __udelay(1000); });
    }
    // Feeds the jack blocks of a tone (or silence) with the given voltage,
    // 20 ms at a time, while time runs.
    void line(double seconds, double hz, double dbm0, int16_t voltage = -4800)
    {
        // One pass is 160 samples at 8000 Hz, which is 20 ms, so 0.1 s makes 5 blocks.
        for (int b = 0; b < int(seconds * 50); ++b) {
            hw::LineBlock blk;
            uint64_t start = linux24::uptime_us();
            for (int i = 0; i < 160; ++i) {
                // Taking the time from the uptime keeps the sine's phase continuous from one block
                // to the next.
                double t = double(start) / 1e6 + i / 8000.0;
                blk.audio.push_back(int16_t(hw::dbm0_amplitude(dbm0) * std::sin(2 * kPi * hz * t)));
                // A positive voltage only selects ringing, a 20 Hz sine with a peak of 12000, and
                // its size is not used; zero or less is held as a constant level.
                blk.voltage.push_back(voltage > 0 ? int16_t(12000 * std::sin(2 * kPi * 20 * t))
                                                  : voltage);
                blk.current.push_back(0);
            }
            // The block is handed over before its 20 ms run, and the reply is collected after
            // them, when the modem has had the time to produce it.
            pc.jack().begin_block(start, blk);
            linux24::run_for_us(20000);
            hw::LineReply r;
            pc.jack().end_block(r);
            sent.insert(sent.end(), r.audio.begin(), r.audio.end());
        }
    }
    bool lockstep = false;
    hw::Pc pc;
    pci_dev *modem = nullptr;
    unsigned short codec = 0, bm = 0;
    std::vector<int16_t> sent;
};

TEST_F(Ich, LinkBringUpCodecIdsAndTheSemaphore)
{
    linux24::call_in_kernel([&] {
        EXPECT_EQ(linux24_inl(bm + 0x40) & 0x300, 0u) << "in cold reset: no codec ready";
        EXPECT_EQ(linux24_inw(codec + 0x7C), 0xFFFF);
        linux24_outl(2, bm + 0x3C);
        __udelay(400);
        EXPECT_EQ(linux24_inl(bm + 0x40) & 0x300, 0u) << "not yet";
        __udelay(200);
        EXPECT_EQ(linux24_inl(bm + 0x40) & 0x300, 0x300u) << "both ready after the reset";
        EXPECT_EQ(linux24_inb(bm + 0x44), 0) << "free: reading takes it";
        EXPECT_EQ(linux24_inb(bm + 0x44), 1) << "taken";
        EXPECT_EQ(linux24_inw(codec + 0x7C), 0x4144) << "audio codec ADS";
        EXPECT_EQ(linux24_inb(bm + 0x44), 0) << "the access freed it";
        // The read just above found the semaphore free and so took it again.
        linux24_outb(0, bm + 0x44);
        EXPECT_EQ(linux24_inw(codec + 0x7E), 0x5340);
        EXPECT_EQ(linux24_inw(codec + 0x26), 0x000F);
        EXPECT_EQ(linux24_inw(codec + 0x3C), 0);
        // The modem codec's registers lie 0x80 above the audio codec's, at the same offsets within
        // their bank.
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x7C), 0x5349) << "modem codec SIL";
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x7E), 0x4C29);
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x26), 0);
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x3C), 1);
        linux24_outw(9600, codec + 0x80 + 0x40);
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x40), 9600);
        // Bit 12 of register 0x56 puts the modem side to sleep, which shows as the low four status
        // bits of 0x3E going to zero.
        linux24_outw(0x1000, codec + 0x80 + 0x56);
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x3E) & 0xF, 0) << "asleep";
        // Warm reset clears itself; shut-off drops the link.
        linux24_outl(2 | 4, bm + 0x3C);
        __udelay(10);
        EXPECT_EQ(linux24_inl(bm + 0x3C) & 4, 0u);
        linux24_outl(2 | 8, bm + 0x3C);
        EXPECT_EQ(linux24_inw(codec + 0x7C), 0xFFFF);
    });
}

TEST_F(Ich, DmaListRunsAtTheCodecRateAndHaltsAfterTheLastValidEntry)
{
    link_up();
    int interrupts = 0;
    // The interrupt handler must be a plain function pointer and so cannot capture; it reaches the
    // fixture and the counter through these statics. They are assigned separately because a
    // static's initializer runs only once, while a repeated test has a new fixture and a new
    // counter.
    static Ich *self;
    self = this;
    static int *count;
    count = &interrupts;
    linux24::call_in_kernel([&] {
        linux24_outw(9600, codec + 0x80 + 0x40);
        auto list = (uint32_t *)__get_free_pages(GFP_KERNEL, 0);
        auto buf = (int16_t *)__get_free_pages(GFP_KERNEL, 1);
        for (int i = 0; i < 4; ++i) {
            list[2 * i] = (uint32_t)virt_to_phys(buf + 96 * i);
            // An entry is a physical address and then a sample count, with bit 31 asking for an
            // interrupt on completion. At 9600 Hz, 96 samples last 10 ms, so the four entries last
            // 40 ms.
            list[2 * i + 1] = 0x80000000u | 96;
        }
        request_irq(
            11,
            [](int, void *, pt_regs *) {
                uint8_t sr = linux24_inb(self->bm + 0x06);
                // The line is shared, so an interrupt without one of this channel's status bits is
                // left alone. Writing the set bits back clears them, so the last entry's two
                // causes, completion and end of list, count as one interrupt.
                if (!(sr & 0x1C))
                    return;
                ++*count;
                linux24_outb(sr & 0x1C, self->bm + 0x06);
            },
            SA_SHIRQ, "test", self);
        linux24_outl((uint32_t)virt_to_phys(list), bm + 0x00);
        linux24_outb(3, bm + 0x05);
        // 0x15 is run (0x01) plus the interrupts for the last valid entry (0x04) and for completed
        // entries (0x10).
        linux24_outb(0x15, bm + 0x0B);
        EXPECT_EQ(linux24_inb(bm + 0x06) & 1, 0) << "running";
        __udelay(5000);
        EXPECT_NEAR(linux24_inw(bm + 0x08), 48, 1) << "half the entry's samples left";
        EXPECT_EQ(linux24_inb(bm + 0x04), 0);
        // This makes 35 ms in all, in the middle of entry 3, which covers 30 to 40 ms. The next 10
        // ms pass the end of the list.
        __udelay(30000);
        EXPECT_EQ(linux24_inb(bm + 0x04), 3);
        __udelay(10000);
        EXPECT_EQ(interrupts, 4);
        EXPECT_EQ(linux24_inb(bm + 0x06) & 1, 1) << "halted after the last valid entry";
        // Reset registers, then an unfilled descriptor: a FIFO error, no write.
        linux24_outb(2, bm + 0x0B);
        EXPECT_EQ(linux24_inb(bm + 0x0B), 0);
        // Only the address is cleared; the entry keeps its count of 96, so the channel has samples
        // to store and nowhere to put them.
        list[0] = 0;
        linux24_outl((uint32_t)virt_to_phys(list), bm + 0x00);
        linux24_outb(0, bm + 0x05);
        linux24_outb(0x01, bm + 0x0B);
        __udelay(20000);
        EXPECT_EQ(linux24_inb(bm + 0x06) & 0x11, 0x11) << "FIFO error, halted";
        free_irq(11, self);
        free_pages((unsigned long)buf, 1);
        free_pages((unsigned long)list, 0);
    });
    // The refused transfer is recorded once, at address 0, and not once for each of the 96
    // samples.
    ASSERT_EQ(pc.dma_faults().size(), 1u);
    EXPECT_EQ(pc.dma_faults()[0].phys, 0u);
}

// On a line fed block by block, as the exchange link does (lockstep).
class IchOnLine : public Ich
{
  protected:
    void SetUp() override
    {
        lockstep = true;
        Ich::SetUp();
    }
};

TEST_F(IchOnLine, RingPinFollowsTheRingsPolarityAndRaisesAGpioEvent)
{
    link_up();
    linux24::call_in_kernel([&] {
        linux24_outw(0x0002, codec + 0x80 + 0x52); // wake on ring indicate
        linux24_outw(0x0002, codec + 0x80 + 0x50); // sticky
        // Bit 1 is written along with the enable because clearing it would put the link back into
        // cold reset.
        linux24_outl(2 | 1, bm + 0x3C);            // GPI interrupt enable
    });
    line(0.1, 0, -100);
    linux24::call_in_kernel([&] { EXPECT_EQ(linux24_inl(bm + 0x40) & 1, 0u) << "no ring"; });
    // The 1 selects ringing: 0.2 s at 20 Hz is four full cycles, so the pin sees both polarities.
    line(0.2, 0, -100, 1);
    linux24::call_in_kernel([&] {
        EXPECT_EQ(linux24_inl(bm + 0x40) & 1, 1u) << "GPI status";
        EXPECT_TRUE(pc.irq_asserted(11));
        EXPECT_EQ(linux24_inw(codec + 0x80 + 0x50) & 2, 2);
        // Writing the status bit back clears it, and the interrupt line drops with it.
        linux24_outl(1, bm + 0x40);
        EXPECT_FALSE(pc.irq_asserted(11));
    });
}

// What the modem-in channel delivers of a 1 kHz tone on the line, at 9600
// Hz: the level kept and everything else at least 50 dB down.
TEST_F(IchOnLine, ConvertersKeepATonesLevelAndPurity)
{
    link_up();
    std::vector<int16_t> got;
    linux24::call_in_kernel([&] {
        linux24_outw(9600, codec + 0x80 + 0x40);
        linux24_outw(1, codec + 0x80 + 0x54); // off hook: the ADC hears the line
    });
    line(0.2, 1000, -10);
    // The last 100 ms of line, taken at the line rate as the channel would.
    auto *m = static_cast<hw::IchModem *>(pc.find(0, PCI_DEVFN(0x1f, 6))->model)->modem_codec();
    uint64_t end = linux24::uptime_us();
    linux24::call_in_kernel([&] {
        // 960 samples at 9600 Hz are 100 ms, placed by time in microseconds. The first 100 ms of
        // the tone are left out so that the filters have settled.
        for (int i = 0; i < 960; ++i)
            got.push_back(m->adc_sample(double(end) - 100000 + double(i) * 1e6 / 9600));
    });
    double re = 0, im = 0, total = 0;
    // Correlates with a 1 kHz sine and cosine. The window holds exactly 100 cycles, so the tone
    // does not leak into the remainder that is counted as noise.
    for (size_t i = 0; i < got.size(); ++i) {
        double ph = 2 * kPi * 1000 * double(i) / 9600;
        re += got[i] * std::cos(ph);
        im -= got[i] * std::sin(ph);
        total += double(got[i]) * got[i];
    }
    double amp = 2 * std::hypot(re, im) / double(got.size());
    double tone = amp * amp / 2 * double(got.size());
    // A full-scale sine stands for +3.14 dBm0, so -10 dBm0 means an amplitude of about 7218.
    EXPECT_NEAR(20 * std::log10(amp / 32767) + 3.14, -10, 0.2);
    // The floor of 1.0 keeps the ratio finite when the remainder is zero or rounding makes it
    // slightly negative.
    EXPECT_GT(10 * std::log10(tone / std::max(1.0, total - tone)), 50) << "SNR";
}

} // namespace
