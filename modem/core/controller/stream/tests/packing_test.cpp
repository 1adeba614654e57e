// The envelope's start of the start-stop packing: a new pump's packer
// starts clean, while a new width within a call keeps what it holds.
#include "stream_fixture.h"

#include "errorcontrol/ec_v42.h"

namespace
{

class Packing : public StreamFixture
{
};

TEST_F(Packing, ANewPumpStartsWithNothingOfTheLastCall)
{
    in_kernel([] {
        ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
        const ModemProtocolRecord saved = r;
        r.framing = STRM_FRAMING_V14;
        r.bitsPerBaud = 8;
        InitPackingMode(1, 1);
        // Three characters of zeros into 24 bits: the last one's tail,
        // five spaces and its stop bit, stays behind.
        const uint8_t zeros[3] = {0, 0, 0};
        uint32_t words[3] = {};
        int32_t delivered = 0;
        V14_Pack(zeros, 3, words, &delivered, 24);
        InitPackingMode(1, 0); // the same call, packing started again
        V14_Pack(nullptr, 0, words, &delivered, 8);
        EXPECT_EQ(0x07u, words[0]);

        V14_Pack(zeros, 3, words, &delivered, 24);
        InitPackingMode(1, 1); // a new pump
        V14_Pack(nullptr, 0, words, &delivered, 16);
        EXPECT_EQ(0xFFu, words[0]);
        EXPECT_EQ(0xFFu, words[1]);
        r = saved;
    });
}

} // namespace
