// The VIA card on the simulated VIA south bridge: rates, codec access and
// its GPIO shadow, MO started in step with MI, power-down with an audio
// codec that keeps the link, the chipset's wake bits, the self-test, and
// streaming and rings with a far end.
#include "via/via_card.h"

#include "card_rig.h"
#include "hw/via.h"

namespace
{

// Tests the card on a machine of two PCI functions, the modem and the chipset's power management
// function, whose wake bits the card changes on suspend and resume. Tests boot, set options, open
// and then compare the card's properties with the link access record, the channel states and the
// configuration registers. Link accesses pile up in the model until cleared, so a test clears them
// before the step it wants to judge. Power changes go through property 89, where 0 resumes.
class ViaCard : public rig::CardRig<VIA3058MOCard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:07.4 1106:3057 class 0x068000 name \"VIA PM\"\n"
               "  config 0x48 dword 0x00004001\n  model via-pm\n"
               "function 00:07.6 1106:3068 class 0x070300 name \"VIA modem\"\n"
               "  bar 0 io 256\n  irq 10\n"
               "  model via-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(7, 6); }
    hw::ViaModem &modem() { return model<hw::ViaModem>(); }
    // The cast holds only because machine() puts the via-pm model at this device and function. The
    // two must be changed together.
    hw::ViaPm &pm() { return *static_cast<hw::ViaPm *>(pc().find(0, PCI_DEVFN(7, 4))->model); }
    int link_reads(uint8_t reg)
    {
        int n = 0;
        for (const hw::LinkAccess &a : modem().link_accesses())
            n += !a.write && a.reg == reg;
        return n;
    }
    bool link_wrote(int slot, uint8_t reg, uint16_t value)
    {
        for (const hw::LinkAccess &a : modem().link_accesses())
            if (a.write && a.slot == slot && a.reg == reg && a.value == value)
                return true;
        return false;
    }
    uint32_t config40() { return pc().config_read(0, devfn(), 0x40, 4); }
};

TEST_F(ViaCard, OpensWithItsCodecsAndRefusesASecondClient)
{
    boot();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(text("Info.AC"), "ADS-40");
    EXPECT_EQ(text("Info.MC"), "SIL-29(Sec)");
    EXPECT_EQ(text("HWVersion"), "SIL-29(Sec) on VIA");
    EXPECT_EQ(config40() & 0xC005, 0xC005u) << "link enabled, out of reset, both codecs ready";
    rig::Client other;
    linux24::call_in_kernel([&] {
        VModemLine *got = nullptr;
        EXPECT_EQ(card->ModemOpen(&other, got), kPexanClientBound);
        // Property 30 gives the bound client as a pointer value, so it shows that the refused
        // client did not replace the first one.
        EXPECT_EQ(card->GetProp(30), reinterpret_cast<uintptr_t>(&client));
        EXPECT_EQ(card->GetProp(80), 0x53494C29u) << "the codec is still there";
    });
}

TEST_F(ViaCard, StartAcceptsEqualRatesOfItsSet)
{
    boot();
    ASSERT_EQ(open(), 0);
    struct Case {
        uint32_t rx, tx;
        int32_t result;
    } cases[] = {{16000, 16000, 0}, {8000, 9600, kPexanNoBuffers},
                 {12000, 12000, 0}, {8000, 8000, 0},
                 {9600, 9600, 0},   {11025, 11025, kPexanNoBuffers}};
    for (const Case &c : cases)
        linux24::call_in_kernel([&] {
            // Done for each case because a start made on hook leaves MO stopped.
            card->SetHookOn(0);
            tagPEXANINFOSTRUCT info = rig::start_record(c.rx, 192, c.tx);
            EXPECT_EQ(card->Start(&info), c.result) << c.rx << "/" << c.tx;
            if (c.result == 0) {
                EXPECT_EQ(info.flags & 0x3030, 0x3030u);
                // An accepted start is stopped again so that the next rate is tried on an idle
                // card. A refused one has nothing to stop.
                card->Stop(0);
            }
        });
}

TEST_F(ViaCard, TheGpioRegisterGoesThroughTheShadowUnlessAskedDirectly)
{
    boot();
    ASSERT_EQ(open(), 0);
    modem().clear_link_accesses();
    linux24::call_in_kernel([&] {
        // An ordinary read and both hook changes must be served without reading this register over
        // the link, so the count below stays 0.
        card->ModemCodec()->acRead(0x54, 0);
        card->SetHookOn(0);
        card->SetHookOn(1);
    });
    EXPECT_EQ(link_reads(0x54), 0) << "normal operation never reads 0x54 over the link";
    // The direct call goes past the shadow and adds one read to the same record, which also proves
    // that the model would have seen the earlier ones.
    linux24::call_in_kernel([&] { card->DevIO_acRead(0x54); });
    EXPECT_EQ(link_reads(0x54), 1);
}

TEST_F(ViaCard, AStartOnHookLeavesMoStoppedAndOffHookStartsItInStep)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        EXPECT_EQ(card->Start(&info), 0);
    });
    EXPECT_TRUE(modem().mi_active());
    EXPECT_FALSE(modem().mo_active());
    linux24::call_in_kernel([&] {
        // The stream begun on hook is ended first, so that the second start sees the line off hook
        // from its beginning.
        card->Stop(0);
        card->SetHookOn(0);
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        EXPECT_EQ(card->Start(&info), 0);
    });
    EXPECT_TRUE(modem().mo_active());
    // One attempt and no count in the other slot show that MO and MI were in step without a retry.
    EXPECT_EQ(card->Counter()[1], 1u) << "in step at the first attempt";
    EXPECT_EQ(card->Counter()[0], 0u);
}

TEST_F(ViaCard, PowerDownKeepsTheLinkForAnIceAudioCodec)
{
    struct Case {
        const char *settings;
        uint32_t force;
        uint16_t written;
        bool link_kept;
    } cases[] = {
        {"audio_vendor=ICE", 0, 0x1000, true},
        {"audio_vendor=ICE", 1, 0x3F00, false},
        {"", 0, 0x3F00, false},
    };
    // The link is kept only for the ICE audio codec without the force option. Forcing it, or
    // having another audio codec, gives the full power-down value and drops the link.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + std::to_string(c.force));
        boot(c.settings);
        set_option("Opt.ForceD3Cold", c.force);
        ASSERT_EQ(open(), 0);
        EXPECT_EQ(card->KeepLink(), c.link_kept ? 1 : 0);
        // Clears what the open wrote, so the value found in register 0x26 belongs to the
        // power-down.
        modem().clear_link_accesses();
        linux24::call_in_kernel([&] { card->SetProp(89, 2); });
        EXPECT_TRUE(link_wrote(0, 0x26, c.written));
        // Both upper bits must be set for the link to count as kept. One alone is taken as down.
        EXPECT_EQ((config40() & 0xC000) == 0xC000, c.link_kept);
        linux24::call_in_kernel([&] { card->SetProp(89, 0); });
        EXPECT_EQ(config40() & 0xC005, 0xC005u) << "resume brings the link up";
        EXPECT_EQ(prop(80), 0x53494C29u);
        reset();
    }
}

TEST_F(ViaCard, TheWakeBitsFollowSuspendAndResume)
{
    boot();
    // The option comes before the open, and the wake bit is then checked in both registers across
    // a suspend and a resume.
    set_option("Opt.PMCAware", 1);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(pm().reg(0x22) & 0x2000, 0);
    linux24::call_in_kernel([&] { card->SetProp(89, 3); });
    EXPECT_EQ(pm().reg(0x22) & 0x2000, 0x2000);
    EXPECT_EQ(pm().reg(0x24) & 0x2000, 0x2000);
    linux24::call_in_kernel([&] { card->SetProp(89, 0); });
    EXPECT_EQ(pm().reg(0x22) & 0x2000, 0);
    EXPECT_EQ(pm().reg(0x24) & 0x2000, 0);
}

TEST_F(ViaCard, DiagnosticPowerStepsRunOnlyTheirMask)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] { card->EnableRing(1); });
    // Bit 1 is set by enabling the ring, so the power step below has something to clear.
    EXPECT_EQ(request(kIoRead, 3, 0x8E, 0).second & 0xFFFF, 0x0002u) << "the ring pin enabled";
    // The last argument is the mask of steps, and 0x02 selects step 1 alone. The checks after it
    // show that the pin was disabled while the link and the codec stayed up.
    EXPECT_EQ(request(kIoWrite, 9, 0, 0x02).first, 0);
    EXPECT_EQ(request(kIoRead, 3, 0x8E, 0).second & 0xFFFF, 0u) << "step 1 only";
    EXPECT_EQ(config40() & 0xC000, 0xC000u) << "the link is not touched";
    EXPECT_EQ(prop(80), 0x53494C29u);
    // The result is the device id over the vendor id, 0x3068 and 0x1106, as the machine text gives
    // them.
    EXPECT_EQ(request(kIoRead, 0, 0, 0).second, 0x30681106u) << "the rest goes to the base";
    // A request number that is not handled is answered with -1.
    EXPECT_EQ(request(kIoRead, 77, 0, 0).first, -1);
}

TEST_F(ViaCard, ABusyCodecAccessFailsTheOpenWithoutHanging)
{
    boot("busy=1");
    EXPECT_EQ(open(), kPexanNoModemCodec);
    EXPECT_EQ(text("Info.MC"), "Not present");
}

TEST_F(ViaCard, TheSelfTestPassWindow)
{
    boot();
    // These are the middle and both edges of the window, 600 give or take 4. The next loop takes
    // the first count outside on each side, and 0 for a test that moved nothing. No open is needed
    // to ask.
    for (uint32_t n : {596u, 600u, 604u})
        EXPECT_TRUE(card->TestPasses(n)) << n;
    for (uint32_t n : {595u, 605u, 0u})
        EXPECT_FALSE(card->TestPasses(n)) << n;
}

TEST_F(ViaCard, TenSecondsOfStreamingAtEachEnd)
{
    for (uint32_t rate : {9600u, 16000u}) {
        SCOPED_TRACE(rate);
        boot();
        // The period is 192 samples at both rates, so it lasts 20 ms at 9600 Hz and 12 ms at 16000
        // Hz.
        stream_ten_seconds(rate, 192);
        reset();
    }
}

TEST_F(ViaCard, SelfTestOverALineCountsSixHundredPeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        // Property 23 has two readings: after 1 is written it gives the number of periods
        // expected, and after 0 the outcome, where 0 is a pass. The count follows from 8 samples a
        // period: 4800 / 8 is 600.
        card->SetProp(23, 1);
        EXPECT_EQ(card->GetProp(23), 600u) << "16-byte periods for 500 ms at 9600 Hz";
        card->SetProp(23, 0);
        EXPECT_EQ(card->GetProp(23), 0u) << "both channels pass";
    });
}

TEST_F(ViaCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
