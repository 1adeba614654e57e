// The ICH card over the AC-link card and the codec layer, on the simulated
// PC's ICH presets with the core's registry, driven by a test client as the
// core's hardware instance would drive it: open and the codec texts,
// start, streaming, missed periods, the self-test, rings from a far end's
// call over the exchange, suspend.
#include "ich/ich_card.h"

#include "card_rig.h"

#include "controller/registry/registry.h"
#include "hw/exchange.h"
#include "hw/ich.h"
#include "hw/line_jack.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using rig::Client;
using rig::start_record;
using rig::tone_of;

// Settings end up on the ich-modem model line, so "dead=1" gives "model ich-modem dead=1". Options
// are appended after that line and must be complete lines of their own.
std::string ich_machine(const std::string &settings, const std::string &options = "")
{
    return "function 00:1f.0 8086:2440 class 0x060100 name \"LPC\"\n"
           "  config 0x40 dword 0x00000401\n"
           "  model chipset-pm status=0x28 enable=0x2a\n"
           "function 00:1f.6 8086:2446 class 0x070300 name \"ICH2 modem\"\n"
           "  bar 0 io 256\n  bar 1 io 128\n  irq 11\n"
           "  model ich-modem " +
           settings + "\n" + options;
}

class IchCard : public rig::CardRig<VICHMOCard>
{
  protected:
    std::string machine(const std::string &settings) override { return ich_machine(settings); }
    // Must name the function that ich_machine() places at 00:1f.6.
    unsigned devfn() override { return PCI_DEVFN(0x1f, 6); }
    // The registry text, where a local `text` hides text().
    std::string text_of(const char *name) { return text(name); }
};

TEST_F(IchCard, CodecsOnThePresetsAndTheirTexts)
{
    // The codec texts follow the vendor id: the first three bytes are letters and the last is
    // printed in hex, so 0x53494C29 reads SIL-29 and 0x43585429 reads CXT-29. A missing modem
    // codec and a dead controller are told apart by the open's result, kPexanNoModemCodec against
    // 1.
    struct Case {
        const char *settings;
        uint32_t mixed;
        int32_t open;
        const char *ac, *mc, *version;
        uint32_t vendor;
    } cases[] = {
        {"", 0, 0, "ADS-40", "SIL-29(Sec)", "SIL-29(Sec) on ICH2", 0x53494C29},
        {"primary=sil secondary=none", 0, 0, "Not present", "SIL-29(Pri)", "SIL-29(Pri) on ICH2",
         0x53494C29},
        {"primary=none secondary=none", 0, kPexanNoModemCodec, "Not present", "Not present", "", 0},
        {"secondary=modem modem_vendor=CXT", 0, 0, "ADS-40", "CXT-29(Sec)", "CXT-29(Sec) on ICH2",
         0x43585429},
        {"secondary=dead", 0, kPexanNoModemCodec, "ADS-40", "Not present", "", 0},
        {"dead=1", 0, 1, "Not present", "Not present", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        boot(c.settings);
        set_option("Opt.MixedMode", c.mixed);
        EXPECT_EQ(open(), c.open);
        EXPECT_EQ(text("Info.AC"), c.ac);
        EXPECT_EQ(text("Info.MC"), c.mc);
        EXPECT_EQ(text("Info.Chipset"), c.open == 1 ? "Unknown ICH" : "ICH2");
        // A failed open has no modem codec to ask, so the version text and the vendor id are
        // checked only after a good one.
        if (c.open == 0) {
            EXPECT_EQ(text("HWVersion"), c.version);
            linux24::call_in_kernel([&] { EXPECT_EQ(card->GetProp(80), c.vendor); });
        }
        reset();
    }
}

TEST_F(IchCard, ARefusedSecondOpenLeavesTheFirstClient)
{
    boot();
    ASSERT_EQ(open(), 0);
    Client other;
    linux24::call_in_kernel([&] {
        VModemLine *got = nullptr;
        EXPECT_EQ(card->ModemOpen(&other, got), kPexanClientBound);
        // Property 30 gives the bound client as an integer, which must still be the one from the
        // first open.
        EXPECT_EQ(card->GetProp(30), reinterpret_cast<uintptr_t>(&client));
        EXPECT_EQ(card->GetProp(80), 0x53494C29u) << "the codec is still there";
    });
}

TEST_F(IchCard, StartAcceptsItsRatesAndSizesItsRing)
{
    boot();
    ASSERT_EQ(open(), 0);
    // The ring is a whole number of periods of 16-bit samples: 5120 / (80 * 2) and 12288 / (192 *
    // 2) are both 32 periods, while 10240 / (320 * 2) is 16. Unequal receive and transmit rates
    // are refused, and so is 16000 Hz, both with kPexanNoBuffers.
    struct Case {
        uint32_t rx, tx, samples;
        int32_t result;
        uint32_t bytes;
    } cases[] = {
        {12000, 12000, 80, 0, 5120},          {16000, 16000, 80, kPexanNoBuffers, 0},
        {8000, 9600, 80, kPexanNoBuffers, 0}, {9600, 9600, 192, 0, 12288},
        {9600, 9600, 320, 0, 10240},          {8000, 8000, 80, 0, 5120},
    };
    for (const Case &c : cases) {
        linux24::call_in_kernel([&] {
            tagPEXANINFOSTRUCT info = start_record(c.rx, c.samples, c.tx);
            EXPECT_EQ(card->Start(&info), c.result) << c.rx << "/" << c.tx << " " << c.samples;
            if (c.result == 0) {
                EXPECT_EQ(info.rxBufferBytes, c.bytes);
                EXPECT_EQ(info.txBufferBytes, c.bytes);
                // All four bits of the mask must be set, not just one of them.
                EXPECT_EQ(info.flags & 0x3030, 0x3030u);
                // Leaves the card stopped, so that the next row's Start is not made on a running
                // stream.
                card->Stop(0);
            }
        });
    }
}

TEST_F(IchCard, TenSecondsOfStreamingGiveEveryPeriodOnce)
{
    boot();
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetHookOn(0);
        tagPEXANINFOSTRUCT info = start_record(9600, 192);
        ASSERT_EQ(card->Start(&info), 0);
    });
    int before = client.periods;
    linux24::run_for(10000);
    // 9600 / 192 is 50 periods a second, so 500 in 10 seconds. The tolerance of 1 covers a period
    // that falls on either edge of the interval.
    EXPECT_NEAR(client.periods - before, 500, 1) << "50 periods a second at 9600 Hz";
    EXPECT_EQ(client.count(kPexanPeriodsMissed), 0);
    EXPECT_EQ(client.in_hard_irq, 0);
    EXPECT_EQ(client.outside_bh, 0) << "period calls come from the bottom half";
    EXPECT_TRUE(pc().dma_faults().empty());
    linux24::call_in_kernel([&] { card->Stop(0); });

    // Seven periods due at once: one report of missed periods.
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = start_record(9600, 192);
        ASSERT_EQ(card->Start(&info), 0);
    });
    // Gets the new stream going, about five periods of 20 ms, before the count is taken and the
    // stall begins.
    linux24::run_for(100);
    int periods = client.periods;
    linux24::call_in_kernel([&] {
        unsigned long flags;
        save_flags(flags);
        cli();
        // A period lasts 192 / 9600 s, or 20 ms. The delay of 145 ms with interrupts off therefore
        // spans seven full periods with 5 ms to spare.
        __udelay(7 * 20000 + 5000);
        restore_flags(flags);
    });
    // Interrupts are on again, so the held-off work runs now. The counters may be read only once
    // it has finished.
    linux24::run_until_idle();
    // The count covers the client's whole life, but it was 0 after the ten seconds above, so this
    // one belongs to the stall.
    EXPECT_EQ(client.count(kPexanPeriodsMissed), 1);
    EXPECT_EQ(client.periods, periods) << "nothing processed for them";
    linux24::run_for(1000);
    // One second brings about 50 periods; asking for more than 40 leaves room for the recovery.
    EXPECT_GT(client.periods, periods + 40) << "and streaming goes on";
}

TEST_F(IchCard, SelfTestWithoutALineAndItsRefusals)
{
    // The result of a row whose open fails is not compared. While streaming, selector 0 is
    // answered with 4, and selector 5 gives the modem codec's vendor id, the value that property
    // 80 has in the codec test.
    struct Case {
        const char *settings;
        uint32_t selector;
        bool streaming;
        uint32_t result;
    } cases[] = {
        {"", 0, false, 0x01},            // no line on the jack
        {"secondary=dead", 0, false, 0}, // (no modem codec: the open fails)
        {"", 6, false, 0x1000007},
        {"", 0, true, 4},
        {"", 5, false, 0x53494C29},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + std::to_string(c.selector));
        boot(c.settings);
        int32_t opened = open();
        if (opened != 0) {
            EXPECT_EQ(opened, kPexanNoModemCodec);
        } else {
            linux24::call_in_kernel([&] {
                if (c.streaming) {
                    tagPEXANINFOSTRUCT info = start_record(9600, 192);
                    card->Start(&info);
                }
                // Writing property 23 chooses the selector and reading it gives the answer, so the
                // write must come first.
                card->SetProp(23, c.selector);
                EXPECT_EQ(card->GetProp(23), c.result);
            });
        }
        reset();
    }
}

// The PC on an exchange, a far end on its socket.
class IchOnExchange : public IchCard
{
  protected:
    // The rig's exchange without its far end: each case answers the far
    // end's socket itself.
    void start_exchange(const std::string &settings)
    {
        // This overload hides the base class's two-argument one, so the call has to name the base.
        // The false leaves out the rig's own far end.
        rig::CardRig<VICHMOCard>::start_exchange(settings, false);
    }
};

TEST_F(IchOnExchange, SelfTestCountsThePeriodsOfATrimmedClock)
{
    // The clock setting is a percentage. 9600 Hz for 500 ms is 4800 samples, or 75 periods of 64;
    // at 94.8 percent that is 71.1, counted as 71, and at 105.6 percent 79.2, counted as 79. At
    // 93.6 and 106.8 percent it is 70.2 and 80.1, which fall just outside the limits. A 1 in a
    // selector 0 row marks a pass.
    struct Case {
        const char *clock;
        uint32_t selector, result;
    } cases[] = {
        // 75 periods of 64 samples in 500 ms at 9600 Hz; 71 and 79 pass, 70
        // and 80 fail.
        {"", 0, 1},
        {"", 1, 75},
        {"clock=94.8", 1, 71},
        {"clock=94.8", 0, 1},
        {"clock=105.6", 1, 79},
        {"clock=105.6", 0, 1},
        {"clock=93.6", 1, 70},
        {"clock=93.6", 0, 0x1000 | 0x2000},
        {"clock=106.8", 1, 80},
        {"clock=106.8", 0, 0x1000 | 0x2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clock);
        start_exchange(c.clock);
        ASSERT_EQ(open(), 0);
        uint32_t result = 0;
        linux24::call_in_kernel([&] {
            card->SetProp(23, c.selector);
            result = (uint32_t)card->GetProp(23);
        });
        // Selector 0 answers the flags; a pass is no flag (0) over a line.
        EXPECT_EQ(result, c.selector == 0 ? (c.result == 1 ? 0u : c.result) : c.result);
        reset();
    }
}

TEST_F(IchOnExchange, AFarEndsCallRingsInTheBottomHalfAndSuspendQuietsIt)
{
    start_exchange("");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->EnableRing(1);
        card->EnableCID(1);
    });
    // The far end calls the PC.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, (path + "-fe").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The thread answers each audio message with one of equal length, so the exchange sets its
    // pace. A message starts with two 16-bit words, the type and a count; for audio, that many
    // 16-bit samples follow.
    std::thread far([fd] {
        bool called = false;
        for (;;) {
            uint16_t h[2];
            // With MSG_WAITALL a short result means that the stream has ended, which is how the
            // thread gets to stop.
            if (::recv(fd, h, 4, MSG_WAITALL) != 4)
                return;
            // Other messages are taken to be a header alone. One with data behind it would put the
            // reader out of step.
            if (h[0] != hw::kAudio)
                continue;
            std::vector<int16_t> in(h[1]);
            if (::recv(fd, in.data(), h[1] * 2u, MSG_WAITALL) != h[1] * 2)
                return;
            // The call goes out once, after the first audio message has shown that the exchange is
            // serving this socket.
            if (!called) {
                uint16_t call[2] = {hw::kCall, 0};
                ::send(fd, call, 4, MSG_NOSIGNAL);
                called = true;
            }
            std::vector<int16_t> out(in.size(), 0);
            // Only the type is set again; h[1] still holds the sample count, which is also the
            // size of out.
            h[0] = hw::kAudio;
            ::send(fd, h, 4, MSG_NOSIGNAL);
            ::send(fd, out.data(), out.size() * 2, MSG_NOSIGNAL);
        }
    });
    wait(3000);
    int rings = client.count(kPexanRing);
    EXPECT_GT(rings, 1) << "a train of ring flags per burst";
    EXPECT_EQ(client.in_hard_irq, 0);
    EXPECT_EQ(client.outside_bh, 0) << "in bottom-half context";
    // Suspended: an interrupt only clears the GPI enable.
    linux24::call_in_kernel([&] { card->SetProp(89, 3); });
    // Read after the suspend, so rings that arrived between the first count and the suspend do not
    // upset the comparison.
    int while_suspended = client.count(kPexanRing);
    // As long as the wait after the resume, in which a ring must arrive. That shows that this
    // silence is not just a gap between bursts.
    wait(7000);
    EXPECT_EQ(client.count(kPexanRing), while_suspended);
    // Property 89 set to 3 suspended the card; 0 resumes it.
    linux24::call_in_kernel([&] { card->SetProp(89, 0); });
    wait(7000);
    EXPECT_GT(client.count(kPexanRing), while_suspended) << "the ring is back after resume";
    ::shutdown(fd, SHUT_RDWR);
    reset();
    // The shutdown of the socket ends the thread's recv, so the join returns. The descriptor is
    // closed only after that, so its number cannot be reused while the thread still reads from it.
    far.join();
    ::close(fd);
}

} // namespace

namespace
{

TEST_F(IchOnExchange, AFarEndsToneReachesTheReceiveBufferAndTheCardsTheFarEnd)
{
    start_exchange("");
    // Bound in place of the rig's client, since this case needs the received samples as well. It
    // has to live until reset() is done with the card.
    Client rec;
    int32_t r = -1;
    linux24::call_in_kernel([&] {
        VModemLine *got = nullptr;
        r = card->ModemOpen(&rec, got);
    });
    ASSERT_EQ(r, 0);
    // The far end calls; once answered it sends 1 kHz at -10 dBm0 and
    // keeps what it hears.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, (path + "-fe").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    std::vector<int16_t> far_heard;
    // Set by the far end's thread and read by the test's thread, hence atomic.
    std::atomic<bool> answered{false};
    std::thread far([&] {
        bool called = false;
        uint64_t t = 0;
        for (;;) {
            uint16_t h[2];
            if (::recv(fd, h, 4, MSG_WAITALL) != 4)
                return;
            if (h[0] == hw::kAnswer)
                answered = true;
            if (h[0] != hw::kAudio)
                continue;
            std::vector<int16_t> in(h[1]);
            if (::recv(fd, in.data(), h[1] * 2u, MSG_WAITALL) != h[1] * 2)
                return;
            // What arrives before the answer is left out, so far_heard begins with the connected
            // call.
            if (answered)
                far_heard.insert(far_heard.end(), in.begin(), in.end());
            if (!called) {
                uint16_t call[2] = {hw::kCall, 0};
                ::send(fd, call, 4, MSG_NOSIGNAL);
                called = true;
            }
            std::vector<int16_t> out(in.size(), 0);
            // t runs on from one message to the next, so the sine has no phase jump at message
            // borders, which would spoil the measured signal-to-noise ratio. Before the answer the
            // loop does not run and out stays silent.
            for (size_t i = 0; answered && i < out.size(); ++i, ++t)
                out[i] = int16_t(hw::dbm0_amplitude(-10) *
                                 std::sin(2 * 3.14159265358979323846 * 1000 * double(t) / 8000));
            h[0] = hw::kAudio;
            ::send(fd, h, 4, MSG_NOSIGNAL);
            ::send(fd, out.data(), out.size() * 2, MSG_NOSIGNAL);
        }
    });
    // Gives the far end time to place its call before the card goes off hook.
    wait(1000);
    // Answer: off hook, then stream at 9600 Hz with 192-sample periods; the
    // transmit ring holds 1800 Hz, whole cycles over its 32 periods.
    linux24::call_in_kernel([&] {
        card->SetHookOn(0);
        tagPEXANINFOSTRUCT info = start_record(9600, 192);
        void *rx, *tx;
        uint32_t rb, tb;
        // The ring is fetched and filled before Start, so the tone is there from the first period
        // sent.
        card->GetTransferBuffers(rx, rb, tx, tb);
        auto *out = static_cast<int16_t *>(tx);
        // 32 * 192 is 6144 samples, or 0.64 s at 9600 Hz, which holds exactly 1152 cycles of 1800
        // Hz. The ring can thus repeat without a step at its end, and nobody has to refill it.
        for (uint32_t i = 0; i < 32 * 192; ++i)
            out[i] = int16_t(hw::dbm0_amplitude(-12) *
                             std::sin(2 * 3.14159265358979323846 * 1800 * double(i) / 9600));
        ASSERT_EQ(card->Start(&info), 0);
        // Recording begins after Start because Start fills in the buffer sizes in info.
        rec.record(info);
    });
    wait(3000);
    ASSERT_TRUE(answered);
    // Three seconds give about 28800 samples. Asking for more than two seconds' worth makes sure
    // that the last second, measured below, lies well clear of the start.
    ASSERT_GT(rec.heard.size(), 9600u * 2);
    double level, snr;
    std::vector<int16_t> last(rec.heard.end() - 9600, rec.heard.end());
    tone_of(last, 9600, 1000, level, snr);
    EXPECT_NEAR(level, -10, 0.5) << "the far end's tone in the receive buffer";
    EXPECT_GE(snr, 50);
    ASSERT_GT(far_heard.size(), 8000u * 2);
    // The far end runs at 8000 Hz, so its last second is 8000 samples.
    std::vector<int16_t> end(far_heard.end() - 8000, far_heard.end());
    tone_of(end, 8000, 1800, level, snr);
    EXPECT_NEAR(level, -12, 0.5) << "the card's tone at the far end";
    EXPECT_GE(snr, 50);
    EXPECT_TRUE(pcp->dma_faults().empty());
    ::shutdown(fd, SHUT_RDWR);
    linux24::call_in_kernel([&] { card->Stop(0); });
    reset();
    far.join();
    ::close(fd);
}

} // namespace

namespace
{

TEST_F(IchCard, PlatformNamesByDeviceId)
{
    // The last two ids are not known by name, yet the open still succeeds with them; only the text
    // falls back to "Unknown ICH".
    struct Case {
        const char *id, *name;
    } cases[] = {{"8086:2416", "ICH 82801AA"},
                 {"8086:2426", "ICH0 82801AB"},
                 {"8086:7196", "Banister"},
                 {"8086:2446", "ICH2"},
                 {"1055:9178", "Standard Microsystem"},
                 {"8086:2486", "Unknown ICH"},
                 {"1022:7446", "Unknown ICH"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        pcp = std::make_unique<hw::Pc>();
        std::string error, text = machine("");
        // Nine characters is the length of "8086:2446". The LPC function is 8086:2440 and does not
        // match, so only the modem function gets the new id.
        text.replace(text.find("8086:2446"), 9, c.id);
        ASSERT_TRUE(pc().load_text(text, "card.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = pcp.get();
        linux24::boot(o);
        linux24::call_in_kernel([&] {
            reg_init();
            pci_dev *d = pci_find_slot(0, PCI_DEVFN(0x1f, 6));
            pci_enable_device(d);
            // The card is built directly on the device, so no driver's id table decides which ids
            // can be tried. Stored in the rig's card, it is the one that open() then uses.
            card = new VICHMOCard(d, 0);
        });
        EXPECT_EQ(open(), 0);
        EXPECT_EQ(text_of("Info.Chipset"), c.name);
        linux24::call_in_kernel([&] {
            // The bytes 0x41, 0x44 and 0x53 are the letters A, D and S; the low byte 0x40 is the
            // number in "ADS-40".
            EXPECT_EQ(card->AudioCodec()->m_vendorId, 0x41445340u) << "ADS";
            EXPECT_STREQ(card->AudioCodec()->m_letters, "ADS");
        });
        reset();
    }
}

TEST_F(IchCard, StuckChannelResetFailsTheStartWithALogLine)
{
    boot("stuck_reset=mi");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        tagPEXANINFOSTRUCT info = start_record(9600, 192);
        EXPECT_EQ(card->Start(&info), kPexanFailure);
        // A start that fails part way must not leave the card marked as running.
        EXPECT_FALSE(card->IsEnabled());
    });
    EXPECT_TRUE(linux24::log_contains("amrmo: ICH channel 0: the register reset did not end."));
}

TEST_F(IchCard, DiagnosticRequests)
{
    boot();
    ASSERT_EQ(open(), 0);
    // Configuration offsets wrap at 256, so 0x100 reads the same dword as 0x00. Codec registers
    // 0x7C and 0x7E hold the two halves of the vendor id: 0x5349 from the modem codec's
    // 0x53494C29, and 0x5340 from the audio codec's 0x41445340. Names are cut to the length given,
    // counting the final zero: 5 leaves "PCI " and 1 leaves an empty string.
    struct Case {
        uint32_t code, space;
        uint16_t address;
        uint32_t length;
        int32_t result;
        uint32_t value;
        const char *text;
    } cases[] = {
        {kIoRead, 0, 0x00, 4, 0, 0x24468086, nullptr},  // configuration dword
        {kIoRead, 0, 0x100, 4, 0, 0x24468086, nullptr}, // 8-bit configuration offsets
        {kIoRead, 2, 0x17C, 4, 0, 0x5349, nullptr},     // a register's low byte
        {kIoRead, 12, 0x7E, 4, 0, 0x5340, nullptr},     // the audio codec
        {kIoRead, 113, 0, 4, 0, 0, nullptr},
        {kIoRead, 77, 0, 4, -1, 0, nullptr},
        {kIoName, 2, 0, 64, 0, 0, "AC registers[2]"},
        {kIoName, 0, 0, 5, 0, 0, "PCI "},
        {kIoName, 1, 0, 1, 0, 0, ""},
        {kIoName, 4, 0, 64, -1, 0, nullptr},
        {0x12345678, 0, 0, 4, -1, 0, nullptr},
    };
    for (const Case &c : cases) {
        // Zeroed for each row, so bytes left by an earlier answer cannot pass for this one's.
        QRBUSBEXCHANGE b{};
        b.code = c.code;
        b.space = c.space;
        b.address = c.address;
        b.length = c.length;
        int32_t r = 0;
        linux24::call_in_kernel([&] { r = card->IoControl(&b); });
        EXPECT_EQ(r, c.result) << std::hex << c.code << " " << c.space;
        if (c.result == 0 && c.code == kIoRead) {
            // Data comes back low byte first: 86 80 46 24 is 0x24468086. The cast keeps the shift
            // by 24 out of the sign bit of an int.
            uint32_t v =
                b.data[0] | (b.data[1] << 8) | (b.data[2] << 16) | (uint32_t(b.data[3]) << 24);
            EXPECT_EQ(v, c.value) << c.space;
        }
        if (c.text) {
            EXPECT_STREQ(reinterpret_cast<char *>(b.data), c.text);
        }
    }
    // Space 1024 reaches any port; the bus-master block by kind 3.
    linux24::call_in_kernel([&] {
        QRBUSBEXCHANGE b{};
        b.code = kIoRead;
        b.space = 1024;
        b.address = 0xCF8;
        // Puts a known value in the PCI configuration address port: the enable bit, bus 0, device
        // 0x1f, function 0. Its top byte, 0x80, is what the read through the card must return.
        linux24_outl(0x8000F800, 0xCF8);
        EXPECT_EQ(card->IoControl(&b), 0);
        EXPECT_EQ(b.data[3], 0x80);
        b.space = 3;
        b.address = 0x3C;
        EXPECT_EQ(card->IoControl(&b), 0);
        EXPECT_EQ(b.data[0] & 2, 2) << "the link is out of cold reset";
    });
}

TEST_F(IchCard, SelfTestOfACodecThatStopsAnswering)
{
    boot();
    ASSERT_EQ(open(), 0);
    // The codec is silenced only after the open, which would otherwise fail with
    // kPexanNoModemCodec. Index 1 is the secondary codec, where this preset has the modem codec.
    // The cast relies on 00:1f.6 being an ich-modem model.
    static_cast<hw::IchModem *>(pc().find(0, PCI_DEVFN(0x1f, 6))->model)->codec(1)->dead = true;
    linux24::call_in_kernel([&] {
        card->SetProp(23, 0);
        EXPECT_EQ(card->GetProp(23), 0x100u);
    });
}

TEST_F(IchOnExchange, SelfTestOfAStuckChannel)
{
    // Run on the exchange so that there is a line on the jack; without one, selector 0 answers
    // 0x01 even for a working card.
    start_exchange("stuck=mi");
    ASSERT_EQ(open(), 0);
    linux24::call_in_kernel([&] {
        card->SetProp(23, 0);
        // Just the one flag, where a clock out of limits sets 0x2000 along with it.
        EXPECT_EQ(card->GetProp(23), 0x1000u);
    });
}

} // namespace
