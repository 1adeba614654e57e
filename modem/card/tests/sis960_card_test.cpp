// The SiS960 card on its simulated controller: open with its one codec,
// rates, the hook through the codec, the self-test, and streaming and
// rings with a far end.
#include "sis960/sis960_card.h"

#include "card_rig.h"
#include "hw/sis960.h"

namespace
{

class Sis960Card : public rig::CardRig<V960MOCard>
{
  protected:
    std::string machine(const std::string &settings) override
    {
        return "function 00:0d.0 1039:7018 class 0x070300 name \"SiS960 modem\"\n"
               "  bar 0 io 128\n  bar 1 io 128\n  irq 5\n"
               "  model sis960-modem " +
               settings + "\n";
    }
    unsigned devfn() override { return PCI_DEVFN(0xd, 0); }
    hw::Sis960Modem &modem() { return model<hw::Sis960Modem>(); }
};

TEST_F(Sis960Card, OpensWithItsOneCodecOrFails)
{
    struct Case {
        const char *settings;
        int32_t result;
        const char *version;
    } cases[] = {
        {"", 0, "SIL-29(Pri) on SiS960"},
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
            EXPECT_EQ(modem().global_control() & 1, 1u) << "the link enabled";
        }
        reset();
    }
}

TEST_F(Sis960Card, StartTakesEqualRatesOfItsSetAndTheHookGoesToTheCodec)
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
                 {16000, 16000, 0},
                 {9600, 12000, kPexanNoBuffers},
                 {7200, 7200, kPexanNoBuffers}};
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

TEST_F(Sis960Card, TenSecondsOfStreaming)
{
    boot();
    stream_ten_seconds(16000, 192);
}

TEST_F(Sis960Card, SelfTestCountsSeventyFivePeriods)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetProp(23, 1);
        EXPECT_EQ(card->GetProp(23), 75u) << "128-byte periods for 500 ms at 9600 Hz";
        card->SetProp(23, 0);
        EXPECT_EQ(card->GetProp(23), 0u) << "both channels pass";
    });
}

TEST_F(Sis960Card, AFarEndsCallRingsAndItsToneArrives)
{
    start_exchange("");
    call_answer_and_hear(9600, 192);
}

} // namespace
