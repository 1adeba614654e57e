// The ALS300+ card on the simulated controller: its one rate and ring
// size, the start-up correction of its AC-link, the interrupt status of an
// absent device, the diagnostic close, the self-test, and streaming and
// rings with a far end.
#include "als300/als300_card.h"

#include "card_rig.h"
#include "hw/als300.h"

namespace
{

// Runs the card against a simulated controller that can be told how many resets its AC-link needs
// or to answer as an absent device. Settings given to boot() reach the model through machine().
// The tests then drive the card and check both its answers and the model's own record of resets,
// acknowledgements, running channels and general registers.
class Als300Card : public rig::CardRig<t300pMOCard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:0b.0 4005:0308 class 0x040100 name \"ALS300+\"\n"
               "  bar 0 io 64\n  irq 9\n"
               "  model als300 " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(0x0b, 0); }
    hw::Als300 &als() { return model<hw::Als300>(); }
};

TEST_F(Als300Card, OpensAfterOneCorrectionAndTakesOnlyItsRate)
{
    boot();
    ASSERT_EQ(open(), 0);
    // The model needs one round when no setting says otherwise, and the card must not reset the
    // link again once it answers.
    EXPECT_EQ(als().resets(), 1u);
    EXPECT_EQ(text("Info.MC"), "SIL-29(Sec)");
    EXPECT_EQ(text("Info.Chipset"), "ALS300+");
    EXPECT_EQ(prop(0), 0x1C057u);
    EXPECT_EQ(als().general(0xFF) & 0x0A, 0x0Au) << "modem function on, driver loaded";
    struct Case {
        uint32_t rate, samples;
        int32_t result;
    } cases[] = {{8000, 128, kPexanNoBuffers}, {9600, 128, 0}, {12000, 128, kPexanNoBuffers}};
    for (const Case &c : cases)
        linux24::call_in_kernel([&] {
            tagPEXANINFOSTRUCT info = rig::start_record(c.rate, c.samples);
            EXPECT_EQ(card->Start(&info), c.result) << c.rate;
            // Stopped only after a start that succeeded, so the next case begins with an idle
            // card.
            if (c.result == 0)
                card->Stop(0);
        });
    linux24::call_in_kernel([&] {
        // Address and last argument are the same in both calls, so the size alone decides: 8192 is
        // refused and 16384 taken.
        EXPECT_EQ(card->Receive().SetPhysicalAddress(0x100000, 8192, 256), 0);
        EXPECT_EQ(card->Receive().SetPhysicalAddress(0x100000, 16384, 256), 1);
    });
}

TEST_F(Als300Card, APeriodThatDoesNotDivideTheRingIsRefused)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetHookOn(0);
        // 192 is 3 x 64, and no multiple of three divides 4096, a power of two, so the period
        // cannot fit whatever the bytes per sample.
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        EXPECT_EQ(card->Start(&info), kPexanNoBuffers);
        EXPECT_FALSE(card->IsEnabled());
    });
    EXPECT_TRUE(linux24::log_contains(
        "amrmo: ALS300+: 192-sample periods do not divide the 4096-byte ring."));
    // The refusal must come before the hardware is touched: the model's channel is not running
    // either.
    EXPECT_FALSE(als().running(false));
}

TEST_F(Als300Card, TheStartUpCorrectionTriesUpToFiveHundredRounds)
{
    struct Case {
        const char *settings;
        int32_t open;
        // With rounds=3 the link answers on the third reset and the loop ends there; with
        // rounds=1000 it gives up at 500 and the open fails.
        unsigned resets;
    } cases[] = {{"rounds=3", 0, 3}, {"rounds=1000", kPexanNoModemCodec, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        boot(c.settings);
        EXPECT_EQ(open(), c.open);
        EXPECT_EQ(als().resets(), c.resets);
        reset();
    }
    EXPECT_TRUE(
        linux24::log_contains("amrmo: ALS300+: the AC-link did not answer after 500 resets."));
}

TEST_F(Als300Card, AnAbsentDevicesStatusIsNotOursAndNotAcknowledged)
{
    boot("dead=1");
    EXPECT_NE(open(), 0);
    linux24::call_in_kernel([&] { EXPECT_EQ(card->OnHardwareInterrupt(1, 0), 0); });
    // A status of all ones has every event bit set, so a card that took it at face value would
    // write acknowledgements to a device that is not there.
    EXPECT_EQ(als().acknowledgements(), 0u);
}

TEST_F(Als300Card, TheDiagnosticCloseWaitsForTheClient)
{
    boot();
    ASSERT_EQ(open(), 0);
    QRBUSBEXCHANGE b{};
    b.code = kIoWrite;
    b.space = 116;
    linux24::call_in_kernel([&] {
        // With a client bound the close is refused, and the two properties below show that client
        // and codec are both still in place.
        EXPECT_EQ(card->IoControl(&b), -1);
        EXPECT_EQ(card->GetProp(30), reinterpret_cast<uintptr_t>(&client));
        EXPECT_EQ(card->GetProp(80), 0x53494C29u);
    });
    b.code = kIoRead;
    b.space = 9;
    b.address = 0xFF;
    linux24::call_in_kernel([&] { EXPECT_EQ(card->IoControl(&b), 0); });
    EXPECT_EQ(b.data[0] & 0x0A, 0x0A) << "the general bank through kind 9";
    // Without a client (here a bring-up left behind by hand) the card's
    // hardware side closes.
    linux24::call_in_kernel([&] { card->ModemClose(); });
    // Zeroed so that no data from the read above goes out with the write.
    b = QRBUSBEXCHANGE{};
    b.code = kIoWrite;
    b.space = 9;
    b.address = 0xFF;
    // ModemClose has run, so 0x0A sets by hand the two bits that an open leaves on; the close
    // below then has something to turn off.
    b.data[0] = 0x0A;
    linux24::call_in_kernel([&] { EXPECT_EQ(card->IoControl(&b), 0); });
    b.space = 116;
    linux24::call_in_kernel([&] {
        EXPECT_EQ(card->IoControl(&b), 0);
        EXPECT_EQ(card->GetProp(80), 0u) << "no codec";
    });
    EXPECT_EQ(als().general(0xFF) & 0x02, 0u) << "the modem function off";
}

TEST_F(Als300Card, SuspendAndResumeRunTheCorrectionAgain)
{
    boot();
    ASSERT_EQ(open(), 0);
    // Property 89 carries the power state: 3 suspends the card and 0 resumes it.
    linux24::call_in_kernel([&] { card->SetProp(89, 3); });
    EXPECT_EQ(card->Corrected(), 0);
    EXPECT_EQ(als().general(0x8C) & 0x8000, 0u);
    EXPECT_EQ(pc().config_read(0, devfn(), 0xE0, 4) & 0x102, 0x102u);
    linux24::call_in_kernel([&] { card->SetProp(89, 0); });
    // One reset belongs to the open and one to the resume, so the correction is not skipped
    // because it worked before.
    EXPECT_EQ(als().resets(), 2u);
    EXPECT_EQ(pc().config_read(0, devfn(), 0xE0, 4) & 0x103, 0u);
    EXPECT_EQ(als().general(0x8C) & 0x8000, 0x8000u);
    EXPECT_EQ(prop(80), 0x53494C29u);
}

TEST_F(Als300Card, TheSelfTestPassWindow)
{
    boot();
    // Both ends of the window are included: 96 and 104 pass, 95 and 105 fail, which is the nominal
    // 100 give or take four.
    for (uint32_t n : {96u, 100u, 104u})
        EXPECT_TRUE(card->TestPasses(n)) << n;
    for (uint32_t n : {95u, 105u})
        EXPECT_FALSE(card->TestPasses(n)) << n;
}

TEST_F(Als300Card, TenSecondsOfStreamingInPeriodsThatDivideTheRing)
{
    boot();
    // 128-sample periods are used because 192 is refused on this card; at 9600 Hz ten seconds make
    // 750 of them.
    stream_ten_seconds(9600, 128);
}

TEST_F(Als300Card, SelfTestOverALineCountsAHundredPeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetProp(23, 1); // taken, not kept: the whole sequence runs
        EXPECT_EQ(card->GetProp(23), 0u) << "both channels pass";
        EXPECT_EQ(card->LastTestCount(), 100u) << "96-byte periods for 500 ms at 9600 Hz";
    });
}

TEST_F(Als300Card, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 128);
}

} // namespace
