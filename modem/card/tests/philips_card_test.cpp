// The Philips card on its simulated controller: open with its one codec,
// its two rates, the hook through the codec, the self-test over 192-byte
// periods, and streaming and rings with a far end.
#include "philips/philips_card.h"

#include "hw/philips.h"
#include "single_codec_card_tests.h"

namespace
{

struct Philips {
    using Card = PhilipsPCICard;
    using Model = hw::PhilipsModem;
    static constexpr unsigned kDevfn = PCI_DEVFN(0xe, 0);
    static constexpr const char *kPlatform = "Philips";
    static constexpr uint32_t kStreamRate = 8000;
    static constexpr uint32_t kTestCount = 50; // 192-byte periods for 500 ms at 9600 Hz
    static std::string machine(const std::string &settings)
    {
        return "function 00:0e.0 1131:3400 class 0x070300 name \"Philips modem\"\n"
               "  bar 0 io 64\n  irq 10\n"
               "  model philips-modem " +
               settings + "\n";
    }
    static bool link_on(Model &m) { return m.control() & 1; }
    static std::vector<rig::RateCase> rates()
    {
        return {{8000, 8000, 0},
                {9600, 9600, 0},
                {12000, 12000, kPexanNoBuffers},
                {8000, 9600, kPexanNoBuffers}};
    }
};

} // namespace

namespace rig
{
INSTANTIATE_TYPED_TEST_SUITE_P(Philips, SingleCodecCard, ::testing::Types<Philips>);
} // namespace rig
