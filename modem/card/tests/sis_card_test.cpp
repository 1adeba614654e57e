// The SiS 7013 card on its simulated controller: rates and the ring's
// buffers, the receive that never moves, the bring-up with one codec, the
// warm reset and its codec workaround, the audio driver's activity bit,
// codec access with a busy semaphore, the position snapshot, the
// self-test, and streaming and rings with a far end.
#include "sis/sis_card.h"

#include "card_rig.h"
#include "hw/sis.h"

namespace
{

// Exercises the card through the base rig and checks it from two sides: by its own properties and
// return values, and by the simulated controller's status bits, reset count and codec access
// record. Settings passed to boot() choose the codecs and faults, and options are set between
// boot() and open(). Several tests repeat the boot, open and reset cycle for each case, since the
// model's counters and the card's state would otherwise carry over.
class SisCard : public rig::CardRig<VSISMOCard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:01.6 1039:7013 class 0x070300 name \"SiS modem\"\n"
               "  bar 0 io 256\n  bar 1 io 128\n  irq 10\n"
               "  model sis-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(1, 6); }
    hw::SisModem &modem() { return model<hw::SisModem>(); }
    // Tells only that such a write is somewhere in the record, not when or how often it came. A
    // test that means one particular phase clears the record first.
    bool wrote(int slot, uint8_t reg, uint16_t value)
    {
        for (const hw::CodecAccessRecord &a : modem().codec_accesses())
            if (a.write && a.slot == slot && a.reg == reg && a.value == value)
                return true;
        return false;
    }
    uint32_t config4c() { return pc().config_read(0, devfn(), 0x4C, 2); }
};

TEST_F(SisCard, StartTakesNineThousandSixHundredAndReportsTheRing)
{
    boot();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(text("HWVersion"), "SIL-29(Sec) on SiS");
    struct Case {
        uint32_t rate, samples;
        int32_t result;
        uint32_t bytes;
    } cases[] = {
        {8000, 160, kPexanNoBuffers, 0},  {9600, 160, 0, 32 * 320}, // min(16384 / 320, 32) periods
        {9600, 192, 0, 32 * 384},         {9600, 320, 0, 16 * 640}, // 25 periods fit: a ring of 16
        {12000, 192, kPexanNoBuffers, 0},
    };
    linux24::call_in_kernel([&] { card->SetHookOn(0); });
    // The bytes reported are periods times period size, with 2 bytes a sample. For 192 samples a
    // period is 384 bytes: 16384 / 384 gives 42, the limit makes it 32, and the ring is 12288
    // bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.samples));
        auto r = start_at(c.rate, c.samples);
        EXPECT_EQ(r.first, c.result);
        // A refused start is judged by its result alone.
        if (c.result == 0) {
            EXPECT_EQ(r.second, c.bytes);
        }
    }
    EXPECT_EQ(prop(0), 0x1C057u);
    EXPECT_EQ(prop(24), 51u);
    EXPECT_TRUE(pc().dma_faults().empty());
}

TEST_F(SisCard, AReceiveThatNeverMovesFailsTheEnableAndIsLeftStopped)
{
    boot("stuck=rx");
    ASSERT_EQ(open(), 0);
    // Simulated time is taken around the start, because the failure must come from waiting at
    // least 700 ms for the receive to move, not from an early refusal.
    uint64_t before = linux24::uptime_us();
    auto r = start_at(9600, 192);
    EXPECT_NE(r.first, 0);
    EXPECT_GE(linux24::uptime_us() - before, 700000u);
    EXPECT_FALSE(modem().rx_running());
    // Bit 0 of the channel's control register is checked as well as the model's own view of
    // whether the receive runs.
    EXPECT_EQ(modem().control(0) & 1, 0) << "run bit cleared";
}

TEST_F(SisCard, BringUpWithTheCodecsItFinds)
{
    struct Case {
        const char *settings;
        int32_t result;
        const char *mc;
    } cases[] = {
        {"primary=sil secondary=none", 0, "SIL-29(Pri)"}, // a type 3 codec alone
        {"primary=audio secondary=sil", 0, "SIL-29(Sec)"},
        {"primary=audio secondary=none", kPexanNoModemCodec, "Not present"},
        {"dead=1", 1, "Not present"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        boot(c.settings);
        // The clock is read after boot(), so only the open is timed. Under one second shows that a
        // missing secondary codec does not hold up a bring-up that succeeds.
        uint64_t before = linux24::uptime_us();
        EXPECT_EQ(open(), c.result);
        EXPECT_EQ(text("Info.MC"), c.mc);
        if (c.result == 0) {
            EXPECT_LT(linux24::uptime_us() - before, 1000000u) << "no wait for the secondary";
        }
        reset();
    }
}

TEST_F(SisCard, WarmResetsAndTheCodecWorkaround)
{
    // A first bring-up releases the cold reset and warm-resets; with both
    // codecs up and an audio driver active a second one leaves the link
    // alone, unless "Opt.WRAlways" asks for a warm reset every time.
    for (uint32_t always : {0u, 1u}) {
        SCOPED_TRACE(always);
        boot("audio_driver=1");
        // The option goes in before the first open, so both bring-ups of this pass run under it.
        set_option("Opt.WRAlways", always);
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(modem().warm_resets(), 1u);
        // The workaround is a pair of writes to register 0x26 of the secondary codec, 0x300 and
        // then 0. The two checks show that both were made, though not their order.
        EXPECT_TRUE(wrote(1, 0x26, 0x300));
        EXPECT_TRUE(wrote(1, 0x26, 0));
        linux24::call_in_kernel([&] { card->ModemClose(); });
        // Without this the writes of the first open would still be found, and the check after the
        // second open could not tell whether the workaround ran again.
        modem().clear_codec_accesses();
        ASSERT_EQ(open(), 0);
        // The model's count is not cleared, so it runs on from 1: it stays there by default and
        // reaches 2 with the option set.
        EXPECT_EQ(modem().warm_resets(), always ? 2u : 1u);
        EXPECT_EQ(wrote(1, 0x26, 0x300), always == 1);
        reset();
    }
    boot();
    ASSERT_EQ(open(), 0);
    modem().clear_codec_accesses();
    // This request makes the card do a warm reset on demand, bringing the count from 1 after the
    // open to 2, and the workaround must follow it too.
    EXPECT_EQ(request(kIoWrite, 631, 0, 0).first, 0);
    EXPECT_EQ(modem().warm_resets(), 2u);
    EXPECT_TRUE(wrote(1, 0x26, 0x300));
    EXPECT_EQ(prop(80), 0x53494C29u) << "the codec answers after it";
}

TEST_F(SisCard, TheAudioDriversBitSurvivesOpenCloseAndPowerOff)
{
    boot("audio_driver=1");
    // The mask takes in bits 16 and 17. Before the open only bit 16, the audio driver's, is set.
    EXPECT_EQ(modem().global_status() & 0x30000, 0x10000u);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(modem().global_status() & 0x30000, 0x30000u) << "the modem's bit 17 raised";
    EXPECT_EQ(config4c() & 0x100, 0u);
    // Power state 2 drops the modem's bit and leaves the audio driver's, and bit 8 of
    // configuration register 0x4C goes from clear to set.
    linux24::call_in_kernel([&] { card->SetProp(89, 2); });
    EXPECT_EQ(modem().global_status() & 0x30000, 0x10000u);
    EXPECT_EQ(config4c() & 0x100, 0x100u);
    EXPECT_TRUE(wrote(1, 0x26, 0x1000)) << "the audio state kept";
    linux24::call_in_kernel([&] { card->SetProp(89, 0); });
    EXPECT_EQ(modem().global_status() & 0x30000, 0x30000u) << "raised again on resume";
    linux24::call_in_kernel([&] { card->ModemClose(); });
    // The close also takes back only the modem's bit, as the audio driver is still active.
    EXPECT_EQ(modem().global_status() & 0x30000, 0x10000u);
    EXPECT_EQ(modem().global_control() & 0x31, 0u);
}

TEST_F(SisCard, ABusySemaphoreIsAMissUnlessRetryIsSet)
{
    for (uint32_t retry : {0u, 1u}) {
        SCOPED_TRACE(retry);
        boot("busy=1");
        set_option("Opt.Retry", retry);
        // The option is set too late for the card that boot() made, so that card is replaced by a
        // new one on the same PCI function, and the later calls use it.
        linux24::call_in_kernel([&] {
            delete card; // the option is read when the card is made
            card = new VSISMOCard(pci_find_slot(0, devfn()), 0);
        });
        if (retry) {
            EXPECT_EQ(open(), 0) << "the accesses are made anyway";
            EXPECT_EQ(text("Info.MC"), "SIL-29(Sec)");
        } else {
            EXPECT_EQ(open(), kPexanNoModemCodec);
            EXPECT_EQ(text("Info.MC"), "Not present");
        }
        // A miss is counted in both passes: the retry option changes what follows a busy
        // semaphore, not whether it is recorded.
        EXPECT_GT(card->SemaphoreMisses(), 0u);
        reset();
    }
}

TEST_F(SisCard, APositionReadWaitsOneMillisecondForAConsistentSnapshot)
{
    boot("torn=1");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] { card->SetHookOn(0); });
    ASSERT_EQ(start_at(9600, 192).first, 0) << "the receive still moves";
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        // The stream must be running for the position read below to have a moving position to
        // sample.
        ASSERT_EQ(card->Start(&info), 0);
        uint64_t before = linux24::uptime_us();
        card->GetProp(77);
        uint64_t took = linux24::uptime_us() - before;
        // The lower bound shows that the read waited out its full millisecond, the upper one that
        // it gave up then and did not wait a second time.
        EXPECT_GE(took, 1000u);
        EXPECT_LT(took, 1200u);
        card->Stop(0);
    });
}

TEST_F(SisCard, AStatusOfAllOnesIsNotOurs)
{
    boot("dead=1");
    EXPECT_EQ(open(), 1);
    // The handler returns 0, declining the interrupt, although the open has failed and the
    // controller gives no valid status.
    linux24::call_in_kernel([&] { EXPECT_EQ(card->OnHardwareInterrupt(0, 0), 0); });
}

TEST_F(SisCard, TenSecondsOfStreaming)
{
    boot();
    stream_ten_seconds(9600, 160);
}

TEST_F(SisCard, SelfTestCountsSeventyFivePeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    // 128 bytes are 64 samples, and 4800 samples in 500 ms make 75 periods, accepted within four
    // either way.
    expect_self_test(75, 71, 79); // 128-byte periods for 500 ms at 9600 Hz
}

TEST_F(SisCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 160);
}

} // namespace
