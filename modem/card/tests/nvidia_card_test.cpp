// The nVidia MCP card on the simulated nVidia south bridge: 16-bit control
// writes, the idle receive ring that polls the ring voltage, the audio
// window's sequence, suspend and resume of the PCI function, and streaming
// and rings with a far end.
#include "nvidia/nvidia_card.h"

#include "card_rig.h"
#include "hw/nvidia.h"

namespace
{

// Drives the card through the base rig: a test sets any settings, boots the machine text below,
// opens the card and then checks the simulated modem's record or its configuration registers. Card
// calls are mostly made inside call_in_kernel, while run_for and run_for_us let simulated time
// pass between them. The access record grows until it is cleared, so tests that count accesses
// clear it just before the interval they measure.
class NvidiaCard : public rig::CardRig<VNVidiaCard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        // The value of audio48 is spliced into the audio function's configuration here, so a test
        // that changes it must do so before boot().
        return "function 00:06.0 10de:006a class 0x040100 name \"MCP audio\"\n"
               "  bar 0 io 256\n  bar 1 io 256\n  bar 2 mem 4096\n"
               "  config 0x04 word 0x0007\n  config 0x48 dword " +
               audio48 +
               "\n  irq 5\n  model nvidia-audio\n"
               "function 00:06.1 10de:01c1 class 0x070300 name \"MCP modem\"\n"
               "  bar 0 io 256\n  bar 1 io 128\n  irq 5\n"
               "  model nvidia-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(6, 1); }
    std::string audio48 = "0"; // the audio function's register 0x48
    hw::NvidiaModem &modem() { return model<hw::NvidiaModem>(); }
    uint8_t mi_index()
    {
        // The low two bits of an I/O base register are flags, not address: a register reading
        // 0xD401 gives port 0xD404 here.
        uint16_t port = uint16_t(pc().find(0, devfn())->bar(1) & ~3u) + 4;
        uint8_t v = 0;
        linux24::call_in_kernel([&] { v = linux24_inb(port); });
        return v;
    }
    // Codec reads of a window offset, and the audio-path sequences, in
    // the model's record.
    int reads_of(uint8_t offset)
    {
        int n = 0;
        // Reads through the audio window are left out, so the count covers the modem window alone.
        for (const hw::CodecAccess &a : modem().accesses())
            n += !a.audio && !a.write && a.offset == offset;
        return n;
    }
    int sequences()
    {
        auto log = modem().accesses();
        std::vector<hw::CodecAccess> v(log.begin(), log.end());
        int n = 0;
        // The loop slides a window of four neighbouring accesses over the record, so a sequence
        // counts only if nothing came between its steps. Adding 3 to i, not subtracting it from
        // the unsigned size, keeps a record shorter than four from wrapping round.
        for (size_t i = 0; i + 3 < v.size(); ++i) {
            const hw::CodecAccess &a = v[i], &b = v[i + 1], &c = v[i + 2], &d = v[i + 3];
            n += !a.audio && a.write && a.offset == 0xD0 && a.value == 2 && b.audio && b.write &&
                 b.offset == 0xD4 && b.value == 0 && !c.audio && !c.write && c.offset == 0xD4 &&
                 !d.audio && d.write && d.offset == 0xD0 && d.value == 0;
        }
        return n;
    }
};

TEST_F(NvidiaCard, OpensWithSixteenBitControlWritesAndCodecAccessThatNeverFails)
{
    boot();
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(text("Info.AC"), "ADS-40");
    EXPECT_EQ(text("Info.MC"), "SIL-29(Sec)");
    EXPECT_EQ(text("Info.Chipset"), "Unknown ICH") << "the ICH bring-up names an unlisted id";
    EXPECT_EQ(prop(80), 0x53494C29u);
    EXPECT_EQ(modem().wide_control_writes(), 0u);
    // A refused second open leaves the first client.
    rig::Client other;
    linux24::call_in_kernel([&] {
        VModemLine *got = nullptr;
        EXPECT_EQ(card->ModemOpen(&other, got), kPexanClientBound);
        // The property still answers with the codec's id, so the refused open did not tear down
        // what the first one set up.
        EXPECT_EQ(card->GetProp(80), 0x53494C29u);
    });
}

TEST_F(NvidiaCard, RingOnWhileIdlePollsTheRingVoltageEveryPeriod)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] { card->EnableRing(1); });
    // The idle ring: 32 entries of 96 bytes (48 samples, 5 ms at 9600 Hz).
    std::vector<bool> seen(32);
    // The 250 steps of 1 ms outlast one turn of the ring (32 periods of 5 ms, 160 ms), and each
    // step is shorter than a period, so no index can pass unseen.
    for (int i = 0; i < 250; ++i) {
        linux24::run_for_us(1000);
        seen[mi_index() & 31] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32);
    modem().clear_accesses();
    linux24::run_for(100);
    // Offset 0xDA is register 0x5A in the window's upper half. In 100 ms there are 20 periods of 5
    // ms, and the tolerance of one allows for where the interval falls between two interrupts.
    EXPECT_NEAR(reads_of(0x80 + 0x5A), 20, 1) << "one ring-voltage read per period";
    // Every 61st period interrupt with the secondary codec: the audio path.
    modem().clear_accesses();
    // That is 917 ms: 183 periods take 915 ms, and the 2 ms over are less than a period. Any 183
    // periods in a row hold three multiples of 61, so the count does not depend on where the
    // card's counter stood.
    linux24::run_for(61 * 5 * 3 + 2);
    EXPECT_EQ(sequences(), 3);
    EXPECT_TRUE(pc().dma_faults().empty());
    // Ring off stops the idle ring.
    linux24::call_in_kernel([&] { card->EnableRing(0); });
    modem().clear_accesses();
    linux24::run_for(100);
    EXPECT_EQ(reads_of(0x80 + 0x5A), 0);
}

TEST_F(NvidiaCard, AnAudioFunctionNotInUseGetsNoSequence)
{
    // Set ahead of boot(), which is when machine() puts it into the function's configuration.
    audio48 = "1";
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] { card->EnableRing(1); });
    modem().clear_accesses();
    // 610 ms are 122 periods, long enough for two sequences if the card made them, and for more
    // than 100 ring reads.
    linux24::run_for(61 * 5 * 2);
    EXPECT_GT(reads_of(0x80 + 0x5A), 100) << "the ring is polled all the same";
    EXPECT_EQ(sequences(), 0);
    for (const hw::CodecAccess &a : modem().accesses())
        EXPECT_FALSE(a.audio) << "nothing through the audio window";
}

TEST_F(NvidiaCard, RingOffWhileStreamingOffHookIsKept)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->EnableRing(1);
        card->SetHookOn(0);
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        ASSERT_EQ(card->Start(&info), 0);
        // With the stream running off hook, the request to turn the ring off is not taken, and the
        // next line still reads it as enabled.
        card->EnableRing(0);
        EXPECT_EQ(card->IsRingEnabled(), 1);
    });
    // A period of 192 samples at 9600 Hz lasts 20 ms, so one second brings 50 of them to the
    // client.
    int before = client.periods;
    linux24::run_for(1000);
    EXPECT_NEAR(client.periods - before, 50, 1) << "the stream is the core's";
    linux24::call_in_kernel([&] {
        card->Stop(0);
        card->SetHookOn(1);
        // The same call takes effect once the stream is stopped and the line is on hook, so both
        // steps must come before it.
        card->EnableRing(0);
        EXPECT_EQ(card->IsRingEnabled(), 0) << "on hook it goes";
    });
}

TEST_F(NvidiaCard, ResumeWritesBackTheLostConfigurationAndStaysOnHook)
{
    for (int ring : {1, 0}) {
        SCOPED_TRACE(ring);
        boot();
        ASSERT_EQ(open(), 0);
        hw::PciFunction &f = *pc().find(0, devfn());
        uint32_t before[5];
        // The three base address registers, the command register and the interrupt line, read
        // after the open so that they hold the working values.
        const unsigned at[5] = {0x10, 0x14, 0x18, 0x04, 0x3C};
        for (int i = 0; i < 5; ++i)
            before[i] = f.read(at[i], 4);
        linux24::call_in_kernel([&] {
            card->EnableRing(ring);
            // Property 89 sets the power state: 3 suspends the function and 0, written further
            // down, resumes it.
            card->SetProp(89, 3);
        });
        EXPECT_TRUE(modem().powered_down());
        // Below 2, at most the I/O flag in bit 0 is left and the address is gone.
        EXPECT_LT(f.read(0x10, 4), 2u) << "the function lost its windows";
        linux24::run_for(100);
        linux24::call_in_kernel([&] { card->SetProp(89, 0); });
        EXPECT_FALSE(modem().powered_down());
        // (the command dword's status half is the function's own)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f.read(at[i], at[i] == 4 ? 2 : 4), before[i] & (at[i] == 4 ? 0xFFFF : ~0u))
                << std::hex << at[i];
        EXPECT_EQ(card->HookState(), 1) << "on hook, as the line is";
        EXPECT_FALSE(modem().modem_codec()->offhook());
        EXPECT_EQ(card->IsRingEnabled(), ring);
        EXPECT_EQ(text("Info.MC"), "SIL-29(Sec)") << "the codec answers again";
        EXPECT_EQ(prop(80), 0x53494C29u);
        modem().clear_accesses();
        linux24::run_for(100);
        // Both ways are checked: polling comes back after the resume if the ring was enabled
        // before it, and stays off if it was not.
        EXPECT_EQ(reads_of(0x80 + 0x5A) > 0, ring == 1) << "the idle ring with the ring enable";
        EXPECT_TRUE(pc().strays().empty()) << "no access missed the function's windows";
        // The next pass boots a new machine, so nothing of this one may be left.
        reset();
    }
}

TEST_F(NvidiaCard, TenSecondsOfStreaming)
{
    boot();
    stream_ten_seconds(9600, 192);
    EXPECT_EQ(modem().wide_control_writes(), 0u);
}

TEST_F(NvidiaCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
