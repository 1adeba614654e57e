// The Philips card on its simulated controller: open with its one codec,
// rates, the hook through the codec, the self-test, and streaming and
// rings with a far end.
#include "philips/philips_card.h"

#include "card_rig.h"
#include "hw/philips.h"

namespace
{

class PhilipsCard : public rig::CardRig<PhilipsPCICard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:0e.0 1131:3400 class 0x070300 name \"Philips modem\"\n"
               "  bar 0 io 64\n  irq 10\n"
               "  model philips-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(0xe, 0); }
    hw::PhilipsModem &modem() { return model<hw::PhilipsModem>(); }
};

TEST_F(PhilipsCard, OpensWithItsOneCodecOrFails)
{
    struct Case {
        const char *settings;
        int32_t result;
        const char *version;
    } cases[] = {
        {"", 0, "SIL-29(Pri) on Philips"},
        {"primary=none", kPexanNoModemCodec, ""},
        {"primary=dead", kPexanNoModemCodec, ""},
        {"dead=1", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        boot(c.settings);
        EXPECT_EQ(open(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(text("HWVersion"), c.version);
            EXPECT_EQ(modem().control() & 1, 1u) << "the link out of reset";
        }
        reset();
    }
}

TEST_F(PhilipsCard, StartTakesEqualRatesOfItsSetAndTheHookGoesToTheCodec)
{
    boot();
    ASSERT_EQ(open(), 0);
    hw::ModemCodec *codec = modem().modem_codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_FALSE(codec->offhook());
    linux24::call_in_kernel([&] { card->SetHookOn(0); });
    EXPECT_TRUE(codec->offhook());
    struct Case {
        uint32_t rx, tx;
        int32_t result;
    } cases[] = {{8000, 8000, 0},
                 {9600, 9600, 0},
                 {12000, 12000, kPexanNoBuffers},
                 {8000, 9600, kPexanNoBuffers}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rx) + "/" + std::to_string(c.tx));
        EXPECT_EQ(start_at(c.rx, 192, c.tx).first, c.result);
    }
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = rig::start_record(9600, 192);
        ASSERT_EQ(card->Start(&info), 0);
    });
    EXPECT_TRUE(modem().tx_running());
    linux24::call_in_kernel([&] { card->SetHookOn(1); });
    EXPECT_FALSE(codec->offhook());
    EXPECT_FALSE(modem().tx_running()) << "both channels stopped on hook";
    EXPECT_FALSE(modem().rx_running());
}

TEST_F(PhilipsCard, TenSecondsOfStreaming)
{
    boot();
    stream_ten_seconds(8000, 160);
}

TEST_F(PhilipsCard, SelfTestCountsFiftyPeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetProp(23, 1);
        EXPECT_EQ(card->GetProp(23), 50u) << "192-byte periods for 500 ms at 9600 Hz";
        card->SetProp(23, 2);
        EXPECT_EQ(card->GetProp(23), 50u * 16);
        card->SetProp(23, 0);
        EXPECT_EQ(card->GetProp(23), 0u) << "both channels pass";
    });
    for (uint32_t n : {46u, 54u})
        EXPECT_TRUE(card->TestPasses(n));
    for (uint32_t n : {45u, 55u})
        EXPECT_FALSE(card->TestPasses(n));
}

TEST_F(PhilipsCard, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
