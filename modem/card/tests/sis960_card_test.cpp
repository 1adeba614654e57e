// The SiS960 card on its simulated controller: open with its one codec,
// rates up to 16000 Hz, the hook through the codec, the self-test over
// 128-byte periods, and streaming and rings with a far end.
#include "sis960/sis960_card.h"

#include "hw/sis960.h"
#include "single_codec_card_tests.h"

namespace
{

struct Sis960 {
    using Card = V960MOCard;
    using Model = hw::Sis960Modem;
    static constexpr unsigned kDevfn = PCI_DEVFN(0xd, 0);
    static constexpr const char *kPlatform = "SiS960";
    static constexpr uint32_t kStreamRate = 16000;
    static constexpr uint32_t kTestCount = 75; // 128-byte periods for 500 ms at 9600 Hz
    static std::string machine(const std::string &settings)
    {
        return "function 00:0d.0 1039:7018 class 0x070300 name \"SiS960 modem\"\n"
               "  bar 0 io 128\n  bar 1 io 128\n  irq 5\n"
               "  model sis960-modem " +
               settings + "\n";
    }
    static bool link_on(Model &m) { return m.global_control() & 1; }
    static std::vector<rig::RateCase> rates()
    {
        return {{8000, 8000, 0},
                {16000, 16000, 0},
                {9600, 12000, kPexanNoBuffers},
                {7200, 7200, kPexanNoBuffers}};
    }
};

} // namespace

namespace rig
{
INSTANTIATE_TYPED_TEST_SUITE_P(Sis960, SingleCodecCard, ::testing::Types<Sis960>);
} // namespace rig
