// The Realtek card on its simulated controller: its name and rates, codec
// reads whose data never becomes valid, the lost base address register
// written back before the link reset, the self-test, and streaming and
// rings with a far end.
#include "realtek/realtek_card.h"

#include "card_rig.h"
#include "hw/realtek.h"

namespace
{

// Runs the card against a simulated controller whose faults are chosen by the settings given to
// boot(), such as a codec that gives no data or a lost base register. A test then opens the card
// and compares what the card reports with the model's counters, its event list and the
// configuration registers. The faults are part of the machine text, so they are in place before
// the open.
class RealtekCard : public rig::CardRig<RTL8197Card>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:0b.0 10ec:8197 class 0x070300 name \"Realtek modem\"\n"
               "  bar 0 io 256\n  irq 9\n"
               "  model rtl-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(0xb, 0); }
    hw::RtlModem &modem() { return model<hw::RtlModem>(); }
    uint32_t config(unsigned where, unsigned size)
    {
        return pc().config_read(0, devfn(), where, size);
    }
};

TEST_F(RealtekCard, OpensWithItsNameAndTakesEqualRatesOfItsSet)
{
    boot();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(text("HWVersion"), "SIL-29(Pri) on RTL 8101L");
    expect_starts({{12000, 12000, 0},
                   {8000, 8000, 0},
                   {9600, 9600, 0},
                   {16000, 16000, kPexanNoBuffers},
                   {8000, 12000, kPexanNoBuffers}});
}

TEST_F(RealtekCard, AReadWhoseDataNeverBecomesValidIsTriedFourTimes)
{
    // The fault makes the open fail for want of a codec, but the card object stays usable, and the
    // read below goes directly to it.
    boot("no_data=1");
    EXPECT_EQ(open(), kPexanNoModemCodec);
    uint32_t misses = card->Misses();
    unsigned commands = modem().read_commands();
    linux24::call_in_kernel([&] {
        // The starting value is a marker: finding it unchanged afterwards shows that the failed
        // read stored nothing in the caller's variable.
        uint16_t v = 0x1234;
        uint32_t worst = 0;
        EXPECT_EQ(card->ReadACRegister(0x7C, v, worst), 0);
        EXPECT_EQ(v, 0x1234);
    });
    EXPECT_EQ(modem().read_commands() - commands, 4u);
    EXPECT_EQ(card->Misses(), misses + 1) << "one miss for the four attempts";
}

TEST_F(RealtekCard, TheLostBaseIsWrittenBackBeforeTheLinkReset)
{
    boot("lost_bar=1");
    EXPECT_EQ(config(0x10, 4), 1u) << "base address register 0 lost";
    EXPECT_EQ(config(0x3C, 1), 0u) << "and the interrupt line";
    ASSERT_EQ(open(), 0);
    std::vector<std::string> events = modem().events();
    // Guards the index below, which would wrap round on a list of fewer than two events.
    ASSERT_GE(events.size(), 2u);
    char base[32];
    // Bit 0 marks an I/O base register, so the value written back is the port address with that
    // bit set.
    snprintf(base, sizeof base, "base 0x%X", unsigned(card->dwIOBase1() | 1));
    // The last two events must be the base and then the reset, in that order. A reset sent before
    // the base was back could not reach the card's registers.
    EXPECT_EQ(events[events.size() - 2], base);
    EXPECT_EQ(events.back(), "link reset");
    EXPECT_EQ(config(0x10, 4), card->dwIOBase1() | 1);
    EXPECT_EQ(config(0x3C, 1), 9u) << "the interrupt line repaired";
    EXPECT_EQ(config(0x04, 2) & 1, 1u) << "I/O decoding on again";
}

TEST_F(RealtekCard, TenSecondsOfStreaming)
{
    boot();
    stream_ten_seconds(12000, 192);
}

TEST_F(RealtekCard, SelfTestCountsOneHundredFiftyPeriodsAndPasses)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    // 64 bytes are 32 samples, and 500 ms at 9600 Hz are 4800 samples, which gives 150 periods.
    // Counts from 146 to 154 are accepted.
    expect_self_test(150, 146, 154); // 64-byte periods for 500 ms at 9600 Hz
}

TEST_F(RealtekCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
