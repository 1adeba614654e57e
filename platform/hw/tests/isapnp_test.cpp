// ISA Plug and Play: isolation of the machine's cards at boot, their
// resource data and logical devices, the automatic choice against what is
// claimed, fixed values, the card's refusal, and decoding only while active.
#include "hw/isapnp.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/isapnp.h"
#include "linux24/kernel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Boots a machine described by a few lines of text, lets the kernel layer isolate its Plug and
// Play cards, and then works on their logical devices as a driver would. A device goes through
// prepare, which fills in its resources, optional changes to them, activate and deactivate. The
// tests compare the resources chosen with what is already claimed, and read ports to see whether
// the card really decodes there: 0xFF means that nothing answers. Kernel calls go through
// in_kernel, and results come back through captured variables or statics.
constexpr unsigned short kRwb = 0xE24A, kCard1688 = 0x8816, kFunction1 = 0x0100;
// IDs are held with their bytes swapped. The letters R, W, B are 18, 23 and 2, five bits each,
// which gives 0x4AE2 and so 0xE24A; product 1688 becomes 0x8816, and function 0x0100 is number
// 0001.
constexpr unsigned short kAudio = 0x0000, kMpu = 0x0003, kOpl = 0x0001;

class IsaPnp : public ::testing::Test
{
  public:
    void TearDown() override
    {
        // The machine-file test never boots, so there may be nothing to shut down. The machine
        // itself is a member and outlives the shutdown.
        if (linux24::booted())
            linux24::shutdown();
    }
    void boot(const std::string &machine)
    {
        pc = std::make_unique<hw::Pc>();
        std::string error;
        ASSERT_TRUE(pc->load_text(machine + "\n", "test.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = pc.get();
        linux24::boot(o);
    }
    static void in_kernel(const std::function<void()> &fn) { linux24::call_in_kernel(fn); }
    // Reads one port in kernel context; a port that no device decodes gives 0xFF.
    static unsigned char in(unsigned short port)
    {
        unsigned char v = 0;
        in_kernel([&] { v = linux24_inb(port); });
        return v;
    }
    // The cards the layer lists, in select-number order.
    static std::vector<isapnp_card *> cards()
    {
        // Static because the probe callback cannot capture. It is emptied on each call, and the
        // caller receives a copy, so a later call does not change an earlier result.
        static std::vector<isapnp_card *> found;
        found.clear();
        // The all-zero entry ends the table.
        static const isapnp_card_id ids[] = {{0, kRwb, kCard1688, {}}, {0, 0, 0, {}}};
        in_kernel([&] {
            isapnp_probe_cards(ids, [](isapnp_card *c, const isapnp_card_id *) {
                found.push_back(c);
                return 0;
            });
        });
        return found;
    }
    // Finds the first device with this ID on the card, or on all cards in order when card is null.
    // The result is null if there is none, as for a card built with missing=mpu.
    static isapnp_dev *device(isapnp_card *card, unsigned short vendor)
    {
        isapnp_dev *d = nullptr;
        in_kernel([&] { d = isapnp_find_dev(card, vendor, kFunction1, nullptr); });
        return d;
    }
    // Runs one of the device's own operations, prepare, activate or deactivate, and returns its
    // result: 0 or a negative error number.
    static int call(int (*op)(isapnp_dev *), isapnp_dev *d)
    {
        int r = 0;
        in_kernel([&] { r = op(d); });
        return r;
    }
    std::unique_ptr<hw::Pc> pc;
};

TEST_F(IsaPnp, IsolatesEveryCardAndReadsItsLogicalDevices)
{
    boot("isapnp RWB1688 serial 0x12345678 model dt0197h\n"
         "isapnp RWB1688 serial 0x00000002 model dt0197h missing=mpu");
    std::vector<isapnp_card *> c = cards();
    ASSERT_EQ(c.size(), 2u);
    // Isolation goes bit by bit from the lowest: at the first bit where the
    // serials differ, the card with the one wins (0x02 against 0x78).
    EXPECT_EQ(c[0]->serial, 2u);
    EXPECT_EQ(c[1]->serial, 0x12345678u);
    EXPECT_EQ(c[0]->number, 1);
    EXPECT_EQ(c[1]->number, 2);
    EXPECT_STREQ(c[0]->name, "DT-0197H PnP Audio");
    // Without the MPU-401 this card has two devices, and the numbers close up: its OPL is number
    // 1, while on the complete card it is number 2.
    EXPECT_EQ(c[0]->ndevs, 2);
    EXPECT_EQ(c[1]->ndevs, 3);
    EXPECT_STREQ(c[1]->devs[1].name, "MPU-401");
    EXPECT_EQ(device(c[0], kMpu), nullptr);
    isapnp_dev *opl = device(nullptr, kOpl);
    ASSERT_NE(opl, nullptr);
    EXPECT_EQ(opl->card, c[0]);
    EXPECT_EQ(opl->number, 1);
    isapnp_dev *next = nullptr;
    // Passing the previous match continues the search after it, which leads on to the second card.
    in_kernel([&] { next = isapnp_find_dev(nullptr, kOpl, kFunction1, opl); });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->card, c[1]);
    EXPECT_EQ(next->number, 2);
    for (isapnp_card *card : c)
        for (int i = 0; i < card->ndevs; ++i)
            EXPECT_FALSE(card->devs[i].active);
    // Cards the table does not name are not offered.
    static const isapnp_card_id other[] = {{0, kRwb, 0x1234, {}}, {0, 0, 0, {}}};
    int n = -1;
    in_kernel([&] {
        n = isapnp_probe_cards(other, [](isapnp_card *, const isapnp_card_id *) { return 0; });
    });
    EXPECT_EQ(n, 0);
}

TEST_F(IsaPnp, AutomaticChoiceAvoidsWhatIsTakenAndTheCardDecodesThere)
{
    boot("isapnp RWB1688 serial 1 model dt0197h");
    isapnp_card *card = cards().at(0);
    isapnp_dev *audio = device(card, kAudio);
    isapnp_dev *mpu = device(card, kMpu);
    in_kernel([] {
        request_region(0x220, 16, "other");
        request_dma(0, "other");
    });
    // Its address identifies the handler, and free_irq below must be given the same one. It is
    // static so that lambdas without captures can use it.
    static int dummy;
    in_kernel([] {
        // The flags are 0, not SA_SHIRQ, so IRQ 5 is held exclusively.
        request_irq(
            5, [](int, void *, struct pt_regs *) {}, 0, "other", &dummy);
    });
    ASSERT_EQ(call(audio->prepare, audio), 0);
    EXPECT_TRUE(audio->resource[0].flags & IORESOURCE_AUTO);
    ASSERT_EQ(call(audio->activate, audio), 0);
    EXPECT_TRUE(audio->active);
    // With 0x220 to 0x22F claimed, the base moves one step of 0x20 to 0x240; IRQ 5 and DMA 0 are
    // passed over in the same way.
    EXPECT_EQ(audio->resource[0].start, 0x240u);
    EXPECT_EQ(audio->resource[0].end, 0x24Fu);
    EXPECT_EQ(audio->irq_resource[0].start, 7u);
    EXPECT_EQ(audio->dma_resource[0].start, 1u);
    // The DSP answers its reset at the chosen base only.
    in_kernel([] {
        // A DSP reset is a 1 and then a 0 written to base + 6, after which 0xAA can be read at
        // base + 0xA: 0x246 and 0x24A for this base.
        linux24_outb(1, 0x246);
        linux24_outb(0, 0x246);
    });
    EXPECT_EQ(in(0x24A), 0xAA);
    EXPECT_EQ(in(0x22A), 0xFF);
    EXPECT_EQ(call(audio->prepare, audio), -EBUSY); // while active
    EXPECT_EQ(call(audio->activate, audio), -EBUSY);

    // An active device's interrupt is taken too: the MPU-401 gets 9.
    ASSERT_EQ(call(mpu->prepare, mpu), 0);
    ASSERT_EQ(call(mpu->activate, mpu), 0);
    EXPECT_EQ(mpu->resource[0].start, 0x300u);
    EXPECT_EQ(mpu->irq_resource[0].start, 9u);

    ASSERT_EQ(call(audio->deactivate, audio), 0);
    EXPECT_FALSE(audio->active);
    EXPECT_EQ(in(0x24A), 0xFF);
    EXPECT_EQ(call(mpu->deactivate, mpu), 0);
    // Gives back what the test claimed as "other", with the same ranges and handler identity.
    in_kernel([] {
        free_irq(5, &dummy);
        free_dma(0);
        release_region(0x220, 16);
    });
}

TEST_F(IsaPnp, FixedValuesAreCheckedAgainstTheOptionsAndWhatIsTaken)
{
    boot("isapnp RWB1688 serial 1 model dt0197h refuse=opl");
    isapnp_card *card = cards().at(0);
    isapnp_dev *audio = device(card, kAudio);
    struct Case {
        unsigned long port;
        unsigned long irq;
        int result;
    } cases[] = {
        {0x260, 10, 0},       {0x230, 5, -EINVAL},  // not on the 0x20 grid
        {0x3000, 5, -EINVAL}, {0x260, 11, -EINVAL}, // IRQ 11 not offered
        {0x220, 5, -EBUSY},                         // claimed below
    };
    // A single claimed port inside 0x220 to 0x22F is enough to make the whole range of 16 busy.
    in_kernel([] { request_region(0x22C, 1, "other"); });
    for (const Case &c : cases) {
        // The port is printed in decimal, so 0x260 appears as 608 in a failure message.
        SCOPED_TRACE(std::to_string(c.port) + " irq " + std::to_string(c.irq));
        // Each case prepares afresh, so values set by the case before do not carry over. Prepare
        // refuses an active device, which is why a successful case has to deactivate at its end.
        ASSERT_EQ(call(audio->prepare, audio), 0);
        in_kernel([&] {
            // Fixed values go in between prepare and activate. Changing a resource also drops its
            // AUTO flag, so activate checks the value instead of choosing one.
            isapnp_resource_change(&audio->resource[0], c.port, 16);
            isapnp_resource_change(&audio->irq_resource[0], c.irq, 1);
        });
        EXPECT_FALSE(audio->resource[0].flags & IORESOURCE_AUTO);
        EXPECT_EQ(call(audio->activate, audio), c.result);
        if (c.result == 0) {
            EXPECT_EQ(audio->resource[0].start, c.port);
            EXPECT_EQ(audio->irq_resource[0].start, c.irq);
            EXPECT_EQ(call(audio->deactivate, audio), 0);
        }
        EXPECT_FALSE(audio->active);
    }
    in_kernel([] { release_region(0x22C, 1); });

    // The card does not take the activation: -EIO, nothing decodes.
    isapnp_dev *opl = device(card, kOpl);
    ASSERT_EQ(call(opl->prepare, opl), 0);
    EXPECT_EQ(call(opl->activate, opl), -EIO);
    EXPECT_FALSE(opl->active);
    EXPECT_EQ(in(0x388), 0xFF);
}

TEST_F(IsaPnp, DevicesActiveAtBootKeepTheirConfiguration)
{
    boot("isapnp RWB1688 serial 1 model dt0197h active=audio,opl");
    isapnp_card *card = cards().at(0);
    isapnp_dev *audio = device(card, kAudio);
    isapnp_dev *mpu = device(card, kMpu);
    isapnp_dev *opl = device(card, kOpl);
    // These devices were neither prepared nor activated here; their values come from the
    // configuration the card had at boot.
    EXPECT_TRUE(audio->active);
    EXPECT_EQ(audio->resource[0].start, 0x220u);
    EXPECT_EQ(audio->irq_resource[0].start, 5u);
    EXPECT_EQ(audio->dma_resource[0].start, 1u);
    EXPECT_TRUE(opl->active);
    EXPECT_EQ(opl->resource[0].start, 0x388u);
    // An answer other than 0xFF shows that the OPL is decoding its port already.
    EXPECT_EQ(in(0x388), 0x00);
    // Another device keeps clear of them.
    ASSERT_EQ(call(mpu->prepare, mpu), 0);
    ASSERT_EQ(call(mpu->activate, mpu), 0);
    // The audio device holds IRQ 5 merely by being active, since no handler was requested for it.
    // The MPU-401 therefore gets 7, which in the earlier test was the audio device's.
    EXPECT_EQ(mpu->irq_resource[0].start, 7u);
}

TEST_F(IsaPnp, DamagedResourceDataSkipsOnlyThatCard)
{
    // Two kinds of damage are tried: the damaged=1 option on serial 1, and resource bytes given by
    // hand for serial 3. The indented line belongs to the card line above it.
    boot("isapnp RWB1688 serial 1 model dt0197h damaged=1\n"
         "isapnp RWB1688 serial 2 model dt0197h\n"
         "isapnp RWB1688 serial 3 model dt0197h\n"
         "  resources 0x0a 0x10 0x10 0x15 0x00 0x00 0x00");
    // Serial 3 isolates first (its ones win both bits), then 1, then 2.
    EXPECT_TRUE(linux24::log_contains("isapnp: card 1: damaged resource data, skipped"));
    EXPECT_TRUE(linux24::log_contains("isapnp: card 2: damaged resource data, skipped"));
    std::vector<isapnp_card *> c = cards();
    // Only serial 2 is listed, although it was isolated after both damaged cards, so a skipped
    // card does not end the scan.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]->serial, 2u);
}

TEST_F(IsaPnp, MachinesWithoutCardsAreNotProbed)
{
    boot("ram 64M");
    EXPECT_TRUE(cards().empty());
    // An access to a port that no device claims would be recorded as a stray, so an empty list
    // shows that no probe was sent.
    EXPECT_TRUE(pc->strays().empty()) << "the auto-configuration ports were left alone";
}

TEST_F(IsaPnp, MachineFileTakesCardLinesAndRefusesBadOnes)
{
    hw::Pc p;
    std::string error;
    ASSERT_TRUE(p.load(std::string(HW_MACHINE_DIR) + "/dt0197h.machine", error)) << error;
    // Each text has one thing wrong: an ID two digits short, an unknown model, a silent= value
    // that is not accepted, a resource value too large for a byte, and a bar line under an ISA
    // card.
    for (const char *text :
         {"isapnp RWB16 serial 1 model dt0197h", "isapnp RWB1688 serial 1 model nosuch",
          "isapnp RWB1688 serial 1 model dt0197h silent=cpu",
          "isapnp RWB1688 serial 1 model dt0197h\n  resources 0x100",
          "isapnp RWB1688 serial 1 model dt0197h\n  bar 0 io 16"}) {
        // A new machine for each text, so that nothing from a refused one can affect the next.
        hw::Pc q;
        EXPECT_FALSE(q.load_text(std::string(text) + "\n", "t", error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
