// A PC on the exchange: its kernel booted in lockstep, its line jack fed
// block by block through the PC socket.  The PC's time moves only as
// blocks arrive; a busy wait past a block's end waits for the next.
#include "hw/exchange.h"
#include "hw/line_jack.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace
{

// A handset on fixed port 0x300 (bit 0: off hook) that listens to its jack
// every sample, as a codec would, and keeps the loudest audio and voltage.
class Handset : public hw::Device
{
  public:
    explicit Handset(hw::LineJack &jack) : jack_(jack) {}
    std::string kind() const override { return "handset"; }
    void io_write(int, uint32_t, unsigned, uint32_t v) override
    {
        jack_.set_offhook(pc->now_us(), v & 1);
    }
    void start() { tick(); }
    void tick()
    {
        uint64_t t = pc->now_us();
        peak_audio = std::max(peak_audio.load(), std::abs(int(jack_.audio_at(t))));
        peak_voltage = std::max(peak_voltage.load(), int(jack_.voltage_at(t)));
        pc->schedule_at(t + 125, [this] { tick(); });
    }
    std::atomic<int> peak_audio{0}, peak_voltage{0};

  private:
    hw::LineJack &jack_;
};

// A telephone that goes off hook and dials 1, 0 with pulses.
struct Dialer : hw::LineParty {
    uint64_t t = 0, start = 0;
    bool block(const hw::LineBlock &in, hw::LineReply &out) override
    {
        out.audio.assign(in.audio.size(), 0);
        out.offhook.assign(in.audio.size(), 0);
        for (size_t i = 0; i < in.audio.size(); ++i, ++t) {
            if (!start)
                continue;
            uint64_t ms = (t - start) / 8;
            bool off = ms >= 100;
            // "1" at 500 ms, "0" at 1000 ms: 60 ms breaks, 40 ms makes.
            if (ms >= 500 && ms < 600 && (ms - 500) < 60)
                off = false;
            if (ms >= 1000 && ms < 2000 && (ms - 1000) % 100 < 60)
                off = false;
            out.offhook[i] = off;
        }
        return true;
    }
};

bool log_has(const hw::Exchange &ex, const std::string &text)
{
    for (const auto &l : ex.log())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(LineLink, PcTimeMovesOnlyWithTheBlocks)
{
    std::string path = "/tmp/hwpcs-" + std::to_string(::getpid());
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    std::string error;
    ASSERT_TRUE(ex.listen_for_pcs(path, error)) << error;
    Dialer phone;
    ex.add_line("20", &phone);

    hw::Pc pc;
    hw::LineJack jack;
    auto *handset = static_cast<Handset *>(&pc.add_device(std::make_unique<Handset>(jack)));
    pc.claim_ports(*handset, 0x300, 1);
    linux24::BootOptions b;
    b.machine = &pc;
    b.lockstep = true;
    linux24::Kernel kernel(b);
    linux24::call_in_kernel([&] { handset->start(); });
    hw::ExchangeLink link;
    ASSERT_TRUE(link.connect(path, "10", jack, error)) << error;
    link.start();
    for (int i = 0; i < 100 && !log_has(ex, "10 line attached"); ++i) {
        ex.step();
        usleep(1000);
    }
    ASSERT_TRUE(log_has(ex, "10 line attached"));
    uint64_t blocks0 = link.blocks(), t0 = linux24::uptime_us();
    EXPECT_EQ(t0, blocks0 * 20000);
    // Free running and sleeping host threads move nothing in lockstep.
    linux24::free_run(true);
    usleep(20000);
    EXPECT_EQ(linux24::uptime_us(), t0);
    linux24::free_run(false);

    handset->peak_voltage = -32768;
    ex.run_blocks(50);
    EXPECT_EQ(link.blocks(), blocks0 + 50);
    EXPECT_EQ(linux24::uptime_us(), t0 + 50 * 20000) << "one block of time per block";
    EXPECT_EQ(handset->peak_voltage, -4800) << "an idle line: -48 V";

    // A busy wait of 50 ms spans blocks: it waits for them.
    std::atomic<bool> done{false};
    uint64_t waited = 0, blocks_during = 0;
    std::thread waiter([&] {
        linux24::call_in_kernel([&] {
            uint64_t s = linux24::device_time_us(), n = link.blocks();
            __udelay(50000);
            waited = linux24::device_time_us() - s;
            blocks_during = link.blocks() - n;
        });
        done = true;
    });
    int steps = 0;
    while (!done && steps < 10) {
        ex.step();
        ++steps;
    }
    waiter.join();
    EXPECT_EQ(waited, 50000u);
    EXPECT_GE(blocks_during, 2u) << "50 ms span two or three block ends";
    EXPECT_LE(blocks_during, 3u);

    // Off hook: the exchange sees it and the jack hears dial tone.
    linux24::call_in_kernel([] { linux24_outb(1, 0x300); });
    handset->peak_audio = 0;
    ex.run_blocks(20);
    EXPECT_TRUE(log_has(ex, "10 off hook"));
    EXPECT_TRUE(log_has(ex, "10 dial tone"));
    EXPECT_GT(handset->peak_audio, 3000) << "two tones at -13 dBm0";
    linux24::call_in_kernel([] { linux24_outb(0, 0x300); });
    ex.run_blocks(25);
    EXPECT_TRUE(log_has(ex, "10 on hook"));

    // The telephone dials the PC: its jack rings.
    phone.start = phone.t;
    handset->peak_voltage = -4800;
    ex.run_blocks(200);
    EXPECT_TRUE(log_has(ex, "20 calls 10"));
    EXPECT_TRUE(log_has(ex, "10 ringing"));
    EXPECT_GT(handset->peak_voltage, 7000) << "the ring's peak over 70 V";

    link.stop();
    ex.run_blocks(1);
    EXPECT_TRUE(log_has(ex, "10 line left"));
    EXPECT_FALSE(jack.plugged());
    ::unlink(path.c_str());

    // With the line gone time runs by itself once told so: a sleep in the
    // kernel (a module's clean-up at shutdown may sleep) ends.
    linux24::end_lockstep();
    uint64_t slept = 0;
    linux24::call_in_kernel([&] {
        uint64_t s = linux24::uptime_us();
        get_current()->state = TASK_INTERRUPTIBLE;
        schedule_timeout(10);
        slept = linux24::uptime_us() - s;
    });
    EXPECT_GE(slept, 100000u);
}

} // namespace
