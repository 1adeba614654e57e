// The tests of the list cards with one line-side codec on their link
// (SiS960, Philips), for a card's traits: its machine text, model and
// platform name, its rates, the rate it streams at and its self-test.
// Each card's test file instantiates them.
#ifndef MEROVIA_MODEM_CARD_TESTS_SINGLE_CODEC_CARD_TESTS_H
#define MEROVIA_MODEM_CARD_TESTS_SINGLE_CODEC_CARD_TESTS_H

#include "card_rig.h"

namespace rig
{

// Holds one set of typed tests that each card's test file instantiates with a traits struct. The
// traits give the machine text, device number, model type, rates and expected self-test count, and
// the fixture hands them on to the base rig. The tests then boot, open and drive the card in the
// same way for each of them, so a change here affects every card instantiated from it.
template <class Traits> class SingleCodecCard : public CardRig<typename Traits::Card>
{
  protected:
    std::string machine(const std::string &settings) override { return Traits::machine(settings); }
    unsigned devfn() override { return Traits::kDevfn; }
    // The base class depends on Traits, so its members are found only through this->, and the
    // template keyword is needed to call model with a type argument.
    typename Traits::Model &modem() { return this->template model<typename Traits::Model>(); }
};

TYPED_TEST_SUITE_P(SingleCodecCard);

TYPED_TEST_P(SingleCodecCard, OpensWithItsOneCodecOrFails)
{
    struct Case {
        const char *settings;
        int32_t result;
    } cases[] = {
        {"", 0},
        {"primary=none", kPexanNoModemCodec},
        {"primary=dead", kPexanNoModemCodec},
        {"dead=1", 1},
    };
    // Two kinds of failure are told apart: a missing or dead codec gives kPexanNoModemCodec, while
    // a dead controller gives 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        this->boot(c.settings);
        EXPECT_EQ(this->open(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(this->text("HWVersion"),
                      std::string("SIL-29(Pri) on ") + TypeParam::kPlatform);
            EXPECT_TRUE(TypeParam::link_on(this->modem()));
        }
        // Each case boots with other settings, so the machine goes away even after a failed open.
        this->reset();
    }
}

TYPED_TEST_P(SingleCodecCard, StartTakesEqualRatesOfItsSetAndTheHookGoesToTheCodec)
{
    this->boot();
    ASSERT_EQ(this->open(), 0);
    hw::ModemCodec *codec = this->modem().modem_codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_FALSE(codec->offhook());
    this->expect_starts(TypeParam::rates());
    // The codec was on hook after the open, so it is the start checks above that left it off hook.
    // The stream below relies on that and does not set the hook itself.
    EXPECT_TRUE(codec->offhook());
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = start_record(TypeParam::kStreamRate, 192);
        ASSERT_EQ(this->card->Start(&info), 0);
    });
    EXPECT_TRUE(this->modem().tx_running());
    // Going on hook is enough to end the stream: Stop is not called, yet both channels must be
    // found stopped.
    linux24::call_in_kernel([&] { this->card->SetHookOn(1); });
    EXPECT_FALSE(codec->offhook());
    EXPECT_FALSE(this->modem().tx_running()) << "both channels stopped on hook";
    EXPECT_FALSE(this->modem().rx_running());
}

TYPED_TEST_P(SingleCodecCard, TenSecondsOfStreaming)
{
    this->boot();
    // A period of 160 samples lasts 20 ms at 8000 Hz and 10 ms at 16000 Hz.
    this->stream_ten_seconds(TypeParam::kStreamRate, 160);
}

TYPED_TEST_P(SingleCodecCard, SelfTestOverALine)
{
    this->start_exchange("");
    ASSERT_EQ(this->open(), 0);
    // The period size differs between cards and so does the count, but the window is four periods
    // either way for each.
    this->expect_self_test(TypeParam::kTestCount, TypeParam::kTestCount - 4,
                           TypeParam::kTestCount + 4);
}

TYPED_TEST_P(SingleCodecCard, AFarEndsCallRingsAndItsToneArrives)
{
    this->start_exchange("");
    this->call_answer_and_hear(9600, 192);
}

// Each test of the suite must be named here. GoogleTest reports one that is defined but left out
// as an error.
REGISTER_TYPED_TEST_SUITE_P(SingleCodecCard, OpensWithItsOneCodecOrFails,
                            StartTakesEqualRatesOfItsSetAndTheHookGoesToTheCodec,
                            TenSecondsOfStreaming, SelfTestOverALine,
                            AFarEndsCallRingsAndItsToneArrives);

} // namespace rig

#endif
