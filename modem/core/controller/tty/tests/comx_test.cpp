// The virtual serial port without a tty: null handles, empty transfers and
// the mapping of the controller's status bits to the tty's modem lines.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/tty.h"

#include "controller/tty/comx.h"
#include "controller/tty/cvtty.h"

#include <gtest/gtest.h>

namespace
{

TEST(Comx, NullHandleAnswersMinusOneAndDeleteStillEndsTheStreamLayer)
{
    linux24::Kernel kernel;
    linux24::call_in_kernel([] {
        EXPECT_EQ(modem_open(nullptr), -1);
        EXPECT_EQ(modem_close(nullptr), -1);
        EXPECT_EQ(modem_run(nullptr), -1);
        EXPECT_EQ(modem_hangup(nullptr), -1);
        // Delete differs from the four calls above: a null handle is answered with 0, not -1.
        EXPECT_EQ(modem_delete(nullptr), 0);
    });
    // Checked after the kernel call has returned, so one look covers all five null-handle calls.
    EXPECT_TRUE(linux24::faults().empty());
}

TEST(Comx, PortWithoutTtyTakesAndGivesNothing)
{
    linux24::Kernel kernel;
    linux24::call_in_kernel([] {
        Comx *port = new Comx;
        ASSERT_NE(port, nullptr);
        unsigned char bytes[4] = {'A', 'T', '\r', 0};
        EXPECT_EQ(port->WriteToInQueue(bytes, 3), 0u);
        EXPECT_EQ(port->ReadFromOutQueue(bytes, 3), 0u);
        EXPECT_EQ(port->GetQOutSize(), 0u);
        EXPECT_EQ(port->GetQInCount(), 0u);
        // The port holds the status itself, so it reads back even with no tty to pass it on to.
        port->SetShadowStatus(0xB0);
        EXPECT_EQ(port->GetShadowStatus(), 0xB0u);
        EXPECT_EQ(port->Open(), -1) << "no controller";
        delete port;
    });
}

TEST(Comx, ShadowBitsBecomeModemLines)
{
    // The rows isolate the bits: 0xB0 is 0x30 plus 0x80, so 0x80 accounts for the carrier, and
    // 0x40 stands for the ring. The row with every bit set catches stray lines: DTR and RTS must
    // not appear in the result.
    const struct {
        unsigned shadow, lines;
    } cases[] = {
        {0x30, TIOCM_CTS | TIOCM_DSR},            // command state
        {0xB0, TIOCM_CTS | TIOCM_DSR | TIOCM_CD}, // connected
        {0x40, TIOCM_RNG},
        {0x0F, 0}, // no tty line
        {0xFFFFFFFF, TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComxShadowToLines(c.shadow), c.lines) << std::hex << c.shadow;
}

} // namespace
