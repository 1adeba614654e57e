// The ALi card on its simulated controllers: the two variants and their
// platform names, the primary codec switched around each access on the
// 5457, rates, the stop of a channel that never halts, the self-test, and
// streaming and rings with a far end.
#include "ali/ali_card.h"

#include "card_rig.h"
#include "hw/ali.h"

namespace
{

// Runs the card against a simulated bridge and modem function. machine() builds the PC's
// description from the device member and the model settings, so a test that wants the other
// variant sets device before it calls boot(). The tests then open the card and compare its answers
// with what the modem model and the bridge's configuration registers hold.
class AliCard : public rig::CardRig<VALI5457Card>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:08.0 10b9:1533 class 0x060100 name \"bridge\"\n"
               "  config 0x48 dword 0x00000001\n  config 0x54 dword 0x00000040\n"
               "function 00:0c.0 10b9:" +
               device +
               " class 0x070300 name \"ALi modem\"\n  bar 0 io 256\n  irq 11\n"
               "  model ali-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(0xc, 0); }
    hw::AliModem &modem() { return model<hw::AliModem>(); }
    uint32_t bridge(unsigned where) { return pc().config_read(0, PCI_DEVFN(8, 0), where, 4); }
    std::string device = "5457";
};

TEST_F(AliCard, BothVariantsOpenWithTheirPlatformNames)
{
    struct Case {
        const char *device;
        uint32_t variant;
        const char *version;
    } cases[] = {
        {"5457", 1, "SIL-29(Sec) on ALI 5457"},
        {"5459", 2, "SIL-29(Sec) on CV3300 PCI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        device = c.device;
        boot();
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(card->Variant(), c.variant);
        EXPECT_EQ(text("HWVersion"), c.version);
        EXPECT_EQ(text("Info.AC"), "ADS-40") << "the primary codec answered";
        EXPECT_EQ(modem().refused(), 0u) << "never reached while switched away";
        EXPECT_EQ(card->Misses(), 0u);
        // Each pass boots a machine of its own, so the rig is taken down before the next device id
        // is used.
        reset();
    }
}

TEST_F(AliCard, APrimaryCodecAccessLeavesTheLinkSwitchAsFound)
{
    boot();
    ASSERT_EQ(open(), 0);
    // Taken after the open, so the comparison below covers the two codec accesses alone and not
    // the bring-up.
    uint32_t c48 = bridge(0x48), c54 = bridge(0x54);
    EXPECT_EQ(c48 & 3, 1u) << "resting: switched to the audio controller";
    EXPECT_EQ(c54 & 0xC0, 0x40u);
    linux24::call_in_kernel([&] {
        card->SetSelect(kPrimaryCodec);
        uint16_t v = 0;
        uint32_t worst = 0;
        EXPECT_EQ(card->ReadACRegister(0x7C, v, worst), 1);
        EXPECT_EQ(v, 0x4144) << "the audio codec's vendor letters";
        EXPECT_EQ(card->WriteACRegister(0x02, 0x0808, worst), 1);
        // The selection is card state that later accesses use, so it goes back to the secondary
        // codec here.
        card->SetSelect(kSecondaryCodec);
    });
    EXPECT_EQ(bridge(0x48), c48);
    EXPECT_EQ(bridge(0x54), c54);
    EXPECT_EQ(modem().refused(), 0u);
    EXPECT_EQ(modem().codec(0)->read(0x02), 0x0808);
}

TEST_F(AliCard, StartTakesEqualRatesOfItsSet)
{
    boot();
    ASSERT_EQ(open(), 0);
    // The fourth pair fails because its rates differ, though both are in the set; the last fails
    // because 16000 is outside it, though its rates are equal.
    expect_starts({{8000, 8000, 0},
                   {9600, 9600, 0},
                   {12000, 12000, 0},
                   {8000, 9600, kPexanNoBuffers},
                   {16000, 16000, kPexanNoBuffers}});
}

TEST_F(AliCard, AChannelThatNeverHaltsEndsTheStopAtTheBound)
{
    boot("never_halts=rx");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetHookOn(0);
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        ASSERT_EQ(card->Start(&info), 0);
    });
    uint64_t before = linux24::uptime_us();
    // Cleared after the start, so the message checked below can come only from this stop.
    linux24::clear_kernel_log();
    linux24::call_in_kernel([&] { card->Stop(0); });
    uint64_t took = linux24::uptime_us() - before;
    EXPECT_GE(took, 1000000u);
    // The upper limit shows that one channel ran into its one-second bound; two such waits in a
    // row would take two seconds.
    EXPECT_LT(took, 1100000u);
    EXPECT_TRUE(linux24::log_contains("amrmo: ALi channel 50 did not halt."));
    EXPECT_FALSE(modem().rx_running());
    EXPECT_FALSE(modem().tx_running()) << "the transmit halted on its own";
    // Bits 0, 2, 24 and 26 must read 0, so the card clears them even when a channel did not halt
    // in time.
    EXPECT_EQ(modem().global_control() & 0x05000005u, 0u);
}

TEST_F(AliCard, AStatusOfAllOnesIsNotOurs)
{
    boot("dead=1");
    EXPECT_EQ(open(), kPexanNoModemCodec);
    // The answer 0 passes the interrupt on as not handled, which matters on a shared line.
    linux24::call_in_kernel([&] { EXPECT_EQ(card->OnHardwareInterrupt(0, 0), 0); });
}

TEST_F(AliCard, TenSecondsOfStreamingOnEachVariant)
{
    for (const char *d : {"5457", "5459"}) {
        SCOPED_TRACE(d);
        device = d;
        boot();
        // At 12000 Hz a period of 192 samples lasts 16 ms, so ten seconds make 625 periods.
        stream_ten_seconds(12000, 192);
        reset();
    }
}

TEST_F(AliCard, SelfTestCountsSeventyFivePeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    // At two bytes a sample, 500 ms is 9600 bytes, and 9600 / 128 = 75; the pass window reaches
    // four periods to either side.
    expect_self_test(75, 71, 79); // 128-byte periods for 500 ms at 9600 Hz
}

TEST_F(AliCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
