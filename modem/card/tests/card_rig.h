// A card on the simulated PC with the core's registry, driven by a test
// client as the core's hardware instance drives it; optionally with the
// PC's line on an exchange and a far end on its socket.  Shared by the
// controller card tests.
#ifndef MEROVIA_MODEM_CARD_TESTS_CARD_RIG_H
#define MEROVIA_MODEM_CARD_TESTS_CARD_RIG_H

#include "acl/amr_mo_card.h"
#include "controller/registry/registry.h"
#include "hw/exchange.h"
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
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rig
{

// The core's side of the card.
struct Client : VPexanHWClient {
    int32_t OnAudioOpen(uint32_t) override { return 0; }
    int32_t OnAudioClose() override { return 0; }
    int32_t OnAudioReset() override { return 0; }
    int32_t ConfirmFormat(uint32_t) override { return 0; }
    int32_t OnInterrupt(uint32_t, uint32_t flags) override
    {
        flags_seen.push_back(flags);
        if (in_irq())
            ++in_hard_irq;
        if (!in_interrupt())
            ++outside_bh;
        if (flags & kPexanPeriod) {
            if (rx && entries) {
                const int16_t *p = rx + (calls % entries) * period_samples;
                heard.insert(heard.end(), p, p + period_samples);
            }
            ++calls;
            ++periods;
        }
        return 1;
    }
    int32_t OnPutData(const void *, uint32_t) override { return 0; }
    int32_t OnGetData(void *, uint32_t) override { return 0; }
    int32_t GetModemDevInfo(void *record, uint32_t size) override
    {
        uint32_t info[5] = {0, 0, 0, 0, 1};
        memcpy(record, info, size < 20 ? size : 20);
        return 20;
    }
    int32_t Enable(tagPEXANINFOSTRUCT *) override { return 0; }
    void OnCardRemoved() override {}
    int32_t AudioMuteOnOff(int32_t) override { return 0; }
    int count(uint32_t flag) const
    {
        int n = 0;
        for (uint32_t f : flags_seen)
            n += (f & flag) != 0;
        return n;
    }
    // Recording of the receive periods (when rx is set).
    void record(const tagPEXANINFOSTRUCT &info)
    {
        heard.clear();
        calls = 0;
        period_samples = info.rxPeriodSamples;
        entries = info.rxBufferBytes / (2 * info.rxPeriodSamples);
        rx = static_cast<const int16_t *>(info.rxBuffer);
    }
    std::vector<uint32_t> flags_seen;
    int periods = 0, in_hard_irq = 0, outside_bh = 0;
    const int16_t *rx = nullptr;
    uint32_t period_samples = 0, entries = 0, calls = 0;
    std::vector<int16_t> heard;
};

// Level (dBm0) of one frequency in a stretch of samples and how far the
// rest lies below it (dB).
inline void tone_of(const std::vector<int16_t> &x, double rate, double hz, double &level,
                    double &snr)
{
    double re = 0, im = 0, total = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        double ph = 2 * M_PI * hz * double(i) / rate;
        re += x[i] * std::cos(ph);
        im -= x[i] * std::sin(ph);
        total += double(x[i]) * x[i];
    }
    double amp = 2 * std::hypot(re, im) / double(x.size());
    double tone = amp * amp / 2 * double(x.size());
    level = 20 * std::log10(amp / 32767) + 3.14;
    snr = 10 * std::log10(tone / std::max(1.0, total - tone));
}

// A start's rates and the result it gets.
struct RateCase {
    uint32_t rx, tx;
    int32_t result;
};

inline tagPEXANINFOSTRUCT start_record(uint32_t rate, uint32_t samples, uint32_t tx_rate = 0)
{
    tagPEXANINFOSTRUCT info{};
    info.rxRate = rate;
    info.txRate = tx_rate ? tx_rate : rate;
    info.rxPeriodSamples = samples;
    info.txPeriodUnit = samples;
    info.version = kPexanInterfaceVersion;
    return info;
}

// Fills a transmit ring with whole cycles of a tone.
inline void fill_tone(void *tx, uint32_t samples, double rate, double hz, double dbm0)
{
    auto *out = static_cast<int16_t *>(tx);
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = int16_t(hw::dbm0_amplitude(dbm0) * std::sin(2 * M_PI * hz * double(i) / rate));
}

// A far end on its exchange socket, answering every block from its start
// on (the exchange waits for it): calls the PC once asked to, sends its
// tone once the PC answered and keeps what it hears then.
class FarEnd
{
  public:
    bool connect(const std::string &socket)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socket.c_str(), sizeof a.sun_path - 1);
        return ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void start(double hz, double dbm0)
    {
        thread_ = std::thread([this, hz, dbm0] {
            bool called = false;
            uint64_t t = 0;
            for (;;) {
                uint16_t h[2];
                if (::recv(fd_, h, 4, MSG_WAITALL) != 4)
                    return;
                if (h[0] == hw::kAnswer)
                    answered = true;
                if (h[0] != hw::kAudio)
                    continue;
                std::vector<int16_t> in(h[1]);
                if (::recv(fd_, in.data(), h[1] * 2u, MSG_WAITALL) != h[1] * 2)
                    return;
                if (answered) {
                    std::lock_guard<std::mutex> lock(m_);
                    heard.insert(heard.end(), in.begin(), in.end());
                }
                if (!called && call) {
                    uint16_t c[2] = {hw::kCall, 0};
                    ::send(fd_, c, 4, MSG_NOSIGNAL);
                    called = true;
                }
                std::vector<int16_t> out(in.size(), 0);
                for (size_t i = 0; answered && hz > 0 && i < out.size(); ++i, ++t)
                    out[i] = int16_t(hw::dbm0_amplitude(dbm0) *
                                     std::sin(2 * M_PI * hz * double(t) / 8000));
                h[0] = hw::kAudio;
                ::send(fd_, h, 4, MSG_NOSIGNAL);
                ::send(fd_, out.data(), out.size() * 2, MSG_NOSIGNAL);
            }
        });
    }
    // Ends the far end's thread (after the PC's side is gone).
    void stop()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    ~FarEnd() { stop(); }
    // What it heard since the answer, so far.
    std::vector<int16_t> snapshot()
    {
        std::lock_guard<std::mutex> lock(m_);
        return heard;
    }
    std::atomic<bool> call{false};
    std::atomic<bool> answered{false};

  private:
    std::mutex m_;
    std::vector<int16_t> heard;
    int fd_ = -1;
    std::thread thread_;
};

// The fixture: `Card` built on the function at `devfn` of the machine
// `machine(settings)` gives.
template <class Card> class CardRig : public ::testing::Test
{
  protected:
    virtual std::string machine(const std::string &settings) = 0;
    virtual unsigned devfn() = 0;

    void boot(const std::string &settings = "", bool lockstep = false)
    {
        pcp = std::make_unique<hw::Pc>();
        std::string error;
        ASSERT_TRUE(pc().load_text(machine(settings), "card.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = pcp.get();
        o.lockstep = lockstep;
        linux24::boot(o);
        linux24::call_in_kernel([&] {
            reg_init();
            pci_dev *d = pci_find_slot(0, devfn());
            pci_enable_device(d);
            card = new Card(d, 0);
        });
        ASSERT_NE(card, nullptr);
    }
    void TearDown() override { reset(); }
    // Everything of one run gone, for the next case: the card first (its
    // close may wait for line time), then the link and the exchange.
    void reset()
    {
        if (card)
            linux24::call_in_kernel([&] {
                card->ModemClose();
                delete card;
                reg_exit();
            });
        card = nullptr;
        stop = true;
        if (link)
            link->stop();
        if (stepper.joinable())
            stepper.join();
        far.stop();
        if (linux24::booted())
            linux24::shutdown();
        client = Client();
        pcp.reset();
        link.reset();
        ex.reset();
        if (!path.empty()) {
            ::unlink((path + "-pcs").c_str());
            ::unlink((path + "-fe").c_str());
        }
    }
    hw::Pc &pc() { return *pcp; }
    template <class Model> Model &model()
    {
        return *static_cast<Model *>(pc().find(0, devfn())->model);
    }
    int32_t open()
    {
        int32_t r = -1;
        linux24::call_in_kernel([&] {
            VModemLine *got = nullptr;
            r = card->ModemOpen(&client, got);
        });
        return r;
    }
    std::string text(const char *name)
    {
        std::string v;
        linux24::call_in_kernel([&] {
            int key = -1;
            RegOpenKey(REG_HKEY_LOCAL_MACHINE, REG_MODEM_KEY_PATH, &key);
            char buf[128] = {};
            int size = sizeof buf;
            if (key >= 0 && RegQueryValueEx(key, name, nullptr, nullptr, buf, &size) == 0)
                v = buf;
            RegCloseKey(key);
        });
        return v;
    }
    void set_option(const char *name, uint32_t value)
    {
        linux24::call_in_kernel([&] {
            int key = -1;
            RegCreateKey(REG_HKEY_LOCAL_MACHINE,
                         REG_MODEM_KEY_PATH "\\HostBasedModemData\\Parameters\\HWDriver", &key);
            RegSetValueEx(key, name, 0, REG_BINARY, &value, 4);
            RegCloseKey(key);
        });
    }
    uint32_t prop(uint32_t n)
    {
        uint32_t v = 0;
        linux24::call_in_kernel([&] { v = uint32_t(card->GetProp(n)); });
        return v;
    }

    // A diagnostic request of IoControl: its result and the value answered.
    std::pair<int32_t, uint32_t> request(uint32_t code, uint32_t space, uint16_t address,
                                         uint32_t value)
    {
        QRBUSBEXCHANGE b{};
        b.code = code;
        b.space = space;
        b.address = address;
        b.length = 4;
        for (int i = 0; i < 4; ++i)
            b.data[i] = uint8_t(value >> (8 * i));
        int32_t r = 0;
        linux24::call_in_kernel([&] { r = card->IoControl(&b); });
        uint32_t v = b.data[0] | (b.data[1] << 8) | (b.data[2] << 16) | (uint32_t(b.data[3]) << 24);
        return std::make_pair(r, v);
    }
    // The start of `rate` and `samples` periods: its result, and the
    // buffer bytes it reported.
    std::pair<int32_t, uint32_t> start_at(uint32_t rate, uint32_t samples, uint32_t tx_rate = 0)
    {
        std::pair<int32_t, uint32_t> r;
        linux24::call_in_kernel([&] {
            tagPEXANINFOSTRUCT info = start_record(rate, samples, tx_rate);
            r.first = card->Start(&info);
            r.second = info.rxBufferBytes == info.txBufferBytes ? info.rxBufferBytes : 0;
            if (r.first == 0)
                card->Stop(0);
        });
        return r;
    }

    // Starts off hook at each pair of rates with 192-sample periods: the
    // result, and for a start taken buffers of the whole 32-period ring.
    void expect_starts(const std::vector<RateCase> &cases)
    {
        linux24::call_in_kernel([&] { card->SetHookOn(0); });
        for (const RateCase &c : cases) {
            SCOPED_TRACE(std::to_string(c.rx) + "/" + std::to_string(c.tx));
            auto r = start_at(c.rx, 192, c.tx);
            EXPECT_EQ(r.first, c.result);
            if (c.result == 0) {
                EXPECT_EQ(r.second, 32u * 384) << "the ring's bytes";
            }
        }
        EXPECT_EQ(prop(0) & 0x4000, 0x4000u) << "buffers not rounded to periods";
        EXPECT_TRUE(pc().dma_faults().empty());
    }
    // The self-test over the line of an open card: `count` interrupts
    // under selector 1, count x 16 under 2, a pass under 0; the edges of
    // the pass window.
    void expect_self_test(uint32_t count, uint32_t low, uint32_t high)
    {
        linux24::call_in_kernel([&] {
            card->SetProp(23, 1);
            EXPECT_EQ(card->GetProp(23), count);
            card->SetProp(23, 2);
            EXPECT_EQ(card->GetProp(23), count * 16);
            card->SetProp(23, 0);
            EXPECT_EQ(card->GetProp(23), 0u) << "both channels pass";
        });
        for (uint32_t n : {low, high})
            EXPECT_TRUE(card->TestPasses(n)) << n;
        for (uint32_t n : {low - 1, high + 1})
            EXPECT_FALSE(card->TestPasses(n)) << n;
    }

    // ---- the exchange -------------------------------------------------------
    // With `far_end`, the rig's far end (1 kHz at -10 dBm0) takes the far
    // end's socket; without, the case answers it itself.
    void start_exchange(const std::string &settings, bool far_end = true)
    {
        path = "/tmp/hwcard-" + std::to_string(::getpid());
        ex = std::make_unique<hw::Exchange>(opts);
        link = std::make_unique<hw::ExchangeLink>();
        std::string error;
        ASSERT_TRUE(ex->listen_for_pcs(path + "-pcs", error)) << error;
        ASSERT_TRUE(ex->add_farend("900", path + "-fe", "10", error)) << error;
        boot(settings, true);
        ASSERT_TRUE(link->connect(path + "-pcs", "10", pc().jack(), error)) << error;
        link->start();
        stop = false;
        stepper = std::thread([this] {
            while (!stop)
                ex->step();
        });
        if (!far_end)
            return;
        ASSERT_TRUE(far.connect(path + "-fe"));
        far.start(1000, -10);
    }
    // Lets `ms` of the PC's time pass on the exchange.
    void wait(unsigned ms)
    {
        ASSERT_TRUE(linux24::wait_for_uptime_us(linux24::uptime_us() + ms * 1000u));
    }

    // The far end (its tone 1 kHz at -10 dBm0) calls, rings arrive;
    // answered and streaming at `rate`
    // with `samples` periods, its 1 kHz tone reaches the receive buffer
    // and the card's 1800 Hz the far end.
    void call_answer_and_hear(uint32_t rate, uint32_t samples)
    {
        ASSERT_EQ(open(), 0);
        linux24::call_in_kernel([&] { card->EnableRing(1); });
        far.call = true;
        wait(7000);
        EXPECT_GT(client.count(kPexanRing), 1) << "a train of ring flags";
        EXPECT_EQ(client.in_hard_irq, 0);
        EXPECT_EQ(client.outside_bh, 0) << "in bottom-half context";
        uint32_t ring_bytes = 0;
        double tx_hz = 1800;
        linux24::call_in_kernel([&] {
            card->SetHookOn(0);
            tagPEXANINFOSTRUCT info = start_record(rate, samples);
            ASSERT_EQ(card->Start(&info), 0);
            ring_bytes = info.txBufferBytes;
            // Whole cycles over the ring.
            uint32_t n = ring_bytes / 2;
            tx_hz = std::round(1800.0 * n / rate) * rate / n;
            fill_tone(info.txBuffer, n, rate, tx_hz, -12);
            client.record(info);
        });
        wait(3000);
        ASSERT_TRUE(far.answered);
        // What the far end heard while the card streams; then the card's
        // receive periods, once stopped.
        std::vector<int16_t> far_heard = far.snapshot();
        linux24::call_in_kernel([&] { card->Stop(0); });
        ASSERT_GT(client.heard.size(), size_t(rate) * 2);
        double level, snr;
        std::vector<int16_t> last(client.heard.end() - rate, client.heard.end());
        tone_of(last, rate, 1000, level, snr);
        EXPECT_NEAR(level, -10, 0.5) << "the far end's tone in the receive buffer";
        EXPECT_GE(snr, 45);
        ASSERT_GT(far_heard.size(), 8000u * 2);
        std::vector<int16_t> end(far_heard.end() - 8000, far_heard.end());
        tone_of(end, 8000, tx_hz, level, snr);
        EXPECT_NEAR(level, -12, 0.5) << "the card's tone at the far end";
        EXPECT_GE(snr, 45);
        EXPECT_TRUE(pc().dma_faults().empty());
    }

    // Ten seconds of streaming off hook: every period once, no faults.
    void stream_ten_seconds(uint32_t rate, uint32_t samples)
    {
        ASSERT_EQ(open(), 0);
        linux24::call_in_kernel([&] {
            card->SetHookOn(0);
            tagPEXANINFOSTRUCT info = start_record(rate, samples);
            ASSERT_EQ(card->Start(&info), 0);
        });
        int before = client.periods;
        linux24::run_for(10000);
        EXPECT_NEAR(client.periods - before, 10.0 * rate / samples, 2);
        EXPECT_EQ(client.count(kPexanPeriodsMissed), 0);
        EXPECT_EQ(client.in_hard_irq, 0);
        EXPECT_TRUE(pc().dma_faults().empty());
        linux24::call_in_kernel([&] { card->Stop(0); });
    }

    std::unique_ptr<hw::Pc> pcp;
    Card *card = nullptr;
    Client client;
    hw::ExchangeOptions opts;
    std::unique_ptr<hw::Exchange> ex;
    std::unique_ptr<hw::ExchangeLink> link;
    std::thread stepper;
    std::atomic<bool> stop{false};
    std::string path;
    FarEnd far;
};

} // namespace rig

#endif
