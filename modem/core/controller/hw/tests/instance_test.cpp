// The hardware instance over the simulated card, in virtual time: card
// registration, null handles, a port without a card, ten minutes of
// periods at 8000 and 9600 Hz, tones through the card's loop-back and
// back, pulse dialling, card buffers that are not whole periods, a card
// that goes while bound, rings, and every allocation failing in turn.
#include "controller/hw/hw_instance.h"
#include "controller/hw/simcard/simcard.h"
#include "controller/registry/registry.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using linux24::testing::in_kernel;

const double kPi = 3.14159265358979323846;
const STARTPARAM kDefaultStart = {8000, 160, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0};

// What the stream layer's per-interrupt callback does: one period of
// receive samples out, one of transmit samples in.
struct Stream {
    void *hw = nullptr;
    uint32_t calls = 0, flags = 0, shortReads = 0, shortWrites = 0;
    uint32_t rings = 0;
    uint32_t period = 160;
    double toneHz = 0, amplitude = 0;
    uint64_t t = 0;
    std::vector<int16_t> heard;
    bool keep = false;
};
Stream stream;

int32_t onInterrupt(uintptr_t, uint32_t flags)
{
    stream.flags |= flags;
    if (flags & QRBHAL_EVENT_RING)
        ++stream.rings;
    if (!(flags & QRBHAL_EVENT_PERIOD))
        return 0;
    ++stream.calls;
    const int n = int(stream.period);
    int16_t in[160], out[160];
    if (qrbhal.HW_Read(stream.hw, in, n) != n)
        ++stream.shortReads;
    if (stream.keep)
        stream.heard.insert(stream.heard.end(), in, in + n);
    for (int i = 0; i < n; ++i, ++stream.t)
        out[i] = int16_t(stream.amplitude * std::sin(2 * kPi * stream.toneHz * stream.t / 8000));
    if (qrbhal.HW_Write(stream.hw, out, n) != n)
        ++stream.shortWrites;
    return 0;
}

void setHalRate(uint32_t rate)
{
    int key = -1;
    RegCreateKey(REG_HKEY_LOCAL_MACHINE,
                 REG_MODEM_KEY_PATH "\\HostBasedModemData\\Parameters\\HALDriver", &key);
    ASSERT_GE(key, 0);
    uint8_t v[4] = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24)};
    RegSetValueEx(key, "RateIn", 0, REG_BINARY, v, 4);
    RegSetValueEx(key, "RateOut", 0, REG_BINARY, v, 4);
    RegCloseKey(key);
}

class HwInstance : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        stream = Stream();
        in_kernel([] { reg_init(); });
        simcard_set_line(kSimSilence, 1000, 10000, 2);
        simcard_odd_buffers(0);
    }
    void TearDown() override
    {
        in_kernel([this] {
            if (hw)
                qrbhal.HW_Destroy(hw);
            simcard_stop();
            reg_exit();
        });
        KernelTest::TearDown();
    }
    void *create()
    {
        void *h = nullptr;
        in_kernel([&] { h = qrbhal.HW_Create(nullptr, 0); });
        return h;
    }
    void open(const STARTPARAM &sp = kDefaultStart)
    {
        ASSERT_EQ(simcard_start(), 0);
        hw = create();
        ASSERT_NE(hw, nullptr);
        stream.hw = hw;
        in_kernel([&] {
            qrbhal.HW_SetProp(hw, kHwPropCallback, reinterpret_cast<uintptr_t>(&onInterrupt));
            EXPECT_EQ(qrbhal.HW_Start(hw, &sp), 1);
        });
    }
    ModemInstance *instance() { return static_cast<ModemInstance *>(hw); }
    void *hw = nullptr;
};

TEST_F(HwInstance, Registration)
{
    int a = 0, b = 0; // stand-ins: registration never calls the card
    VModemLine *first = reinterpret_cast<VModemLine *>(&a);
    VModemLine *second = reinterpret_cast<VModemLine *>(&b);
    EXPECT_EQ(register_pexan_card(first), 0);
    EXPECT_EQ(register_pexan_card(second), 0) << "a card with no users is replaced";
    EXPECT_EQ(unregister_pexan_card(first), -22);
    EXPECT_EQ(HwRegisteredCard(), second);
    EXPECT_EQ(unregister_pexan_card(second), 0);
    EXPECT_EQ(HwRegisteredCard(), nullptr);
    EXPECT_EQ(qrbhal.HW_Get_Version(), 514u);

    // A bound card is busy until its port ends.
    ASSERT_EQ(simcard_start(), 0);
    hw = create();
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(register_pexan_card(first), -16);
    in_kernel([&] { qrbhal.HW_Destroy(hw); });
    hw = nullptr;
    EXPECT_EQ(register_pexan_card(first), 0);
    EXPECT_EQ(unregister_pexan_card(first), 0);
}

TEST_F(HwInstance, NullHandleAnswersZero)
{
    int16_t s[4] = {};
    EXPECT_EQ(qrbhal.HW_Start(nullptr, &kDefaultStart), 0);
    EXPECT_EQ(qrbhal.HW_Stop(nullptr), 0);
    EXPECT_EQ(qrbhal.HW_Destroy(nullptr), 0);
    EXPECT_EQ(qrbhal.HW_GetProp(nullptr, 2), 0u);
    EXPECT_EQ(qrbhal.HW_SetProp(nullptr, 2, 0), 0);
    EXPECT_EQ(qrbhal.HW_Read(nullptr, s, 4), 0);
    EXPECT_EQ(qrbhal.HW_Write(nullptr, s, 4), 0);
    EXPECT_EQ(qrbhal.HW_PlayVoice(nullptr, s, 4), 0);
    EXPECT_EQ(qrbhal.HW_CaptureVoice(nullptr, s, 4), 0);
    EXPECT_EQ(qrbhal.HW_Service(nullptr, 1, nullptr, 0), 0);
}

TEST_F(HwInstance, NoCardNoPort)
{
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(linux24::log_contains("no modem card is registered"));
    // A second port of a bound card is refused and the first keeps it.
    ASSERT_EQ(simcard_start(), 0);
    hw = create();
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(create(), nullptr);
    EXPECT_TRUE(linux24::log_contains("the modem card refused to open"));
    EXPECT_NE(instance()->Card(), nullptr);
}

TEST_F(HwInstance, WithoutHardwareByOption)
{
    in_kernel([] {
        int key = -1;
        RegCreateKey(REG_HKEY_LOCAL_MACHINE,
                     REG_MODEM_KEY_PATH "\\HostBasedModemData\\Parameters\\HALDriver", &key);
        uint8_t one[4] = {1, 0, 0, 0};
        RegSetValueEx(key, "NoHWD", 0, REG_BINARY, one, 4);
        RegCloseKey(key);
    });
    ASSERT_EQ(simcard_start(), 0);
    hw = create();
    ASSERT_NE(hw, nullptr) << "the port opens without a card";
    EXPECT_EQ(instance()->Card(), nullptr) << "and does not bind the registered one";
    in_kernel([&] {
        EXPECT_EQ(qrbhal.HW_GetProp(hw, kHwPropCardDelay), 100u);
        EXPECT_EQ(qrbhal.HW_Start(hw, &kDefaultStart), 1);
    });
    EXPECT_TRUE(linux24::log_contains("the modem card did not start (4101)"));
}

void tenMinutes(uint64_t openedUs, ModemInstance *m)
{
    linux24::run_for(openedUs / 1000 + 1000 - linux24::uptime_us() / 1000);
    uint32_t queuedAfterASecond = m->TxQueued();
    EXPECT_GT(queuedAfterASecond, 0u);
    linux24::run_for(openedUs / 1000 + 600000 - linux24::uptime_us() / 1000);
    EXPECT_EQ(stream.calls, 30000u);
    EXPECT_EQ(simcard_periods(), 30000u);
    EXPECT_EQ(stream.shortReads, 0u);
    EXPECT_EQ(stream.shortWrites, 0u);
    EXPECT_EQ(m->TxQueued(), queuedAfterASecond);
    EXPECT_EQ(m->Overruns(), 0u);
    EXPECT_EQ(m->Gaps(), 0u) << "every read had its samples";
    EXPECT_EQ(simcard_missed(), 0u);
    EXPECT_EQ(stream.flags & QRBHAL_EVENT_UNDERRUN, 0u);
}

TEST_F(HwInstance, TenMinutesAt8000Hz)
{
    in_kernel([] { setHalRate(8000); });
    stream.toneHz = 1000;
    stream.amplitude = 8000;
    uint64_t opened = linux24::uptime_us();
    open();
    tenMinutes(opened, instance());
}

TEST_F(HwInstance, TenMinutesAt9600Hz)
{
    stream.toneHz = 1000;
    stream.amplitude = 8000;
    uint64_t opened = linux24::uptime_us();
    open();
    in_kernel([&] { EXPECT_EQ(qrbhal.HW_GetProp(hw, kHwPropPeriod), 160u); });
    linux24::run_for(100);
    uint32_t info[5] = {};
    instance()->GetModemDevInfo(info, sizeof info);
    EXPECT_EQ(info[0], 9600u) << "the card runs at the forced rate";
    EXPECT_EQ(info[1], 9600u);
    tenMinutes(opened, instance());
}

// Level and SNR of a fitted sine of a known frequency (per sample).
void fit(const std::vector<int16_t> &y, double perSample, double &amplitude, double &snr)
{
    double re = 0, im = 0, total = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        re += y[i] * std::cos(2 * kPi * perSample * i);
        im += y[i] * std::sin(2 * kPi * perSample * i);
        total += double(y[i]) * y[i];
    }
    amplitude = 2 * std::hypot(re, im) / y.size();
    double tone = amplitude * amplitude / 2 * y.size();
    snr = 10 * std::log10(tone / std::max(1e-9, total - tone));
}

// The delay of the loop in samples: where the tone first comes back at half
// its amplitude after a silent start (the filters' ringing ahead of it is
// far smaller).
size_t firstSound(const std::vector<int16_t> &y)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (std::abs(y[i]) > 5000)
            return i;
    return y.size();
}

TEST_F(HwInstance, TonesComeBackThroughTheLoopAtAConstantDelay)
{
    simcard_set_line(kSimLoopBack, 0, 0, 2);
    open();
    stream.keep = true;
    size_t delay = 0;
    for (double hz : {300.0, 1000.0, 2100.0, 3000.0, 3400.0}) {
        in_kernel([] {});
        stream.heard.clear();
        stream.t = 0;
        stream.amplitude = 0;
        linux24::run_for(200);
        stream.heard.clear();
        stream.toneHz = hz;
        stream.amplitude = 10000;
        linux24::run_for(1000);
        size_t d = firstSound(stream.heard);
        if (!delay)
            delay = d;
        EXPECT_NEAR(double(d), double(delay), 3) << hz << " Hz";
        ASSERT_GT(stream.heard.size(), d + 4000);
        std::vector<int16_t> tail(stream.heard.begin() + d + 800, stream.heard.begin() + d + 4000);
        double amp, snr;
        fit(tail, hz / 8000, amp, snr);
        EXPECT_GE(snr, 55) << hz << " Hz";
        EXPECT_NEAR(20 * std::log10(amp / 10000), 0, 0.1) << hz << " Hz";
    }
    EXPECT_GT(delay, 0u);
}

TEST_F(HwInstance, AfterMissedPeriodsTheLoopKeepsItsDelay)
{
    simcard_set_line(kSimLoopBack, 0, 0, 2);
    open();
    stream.keep = true;
    auto delayOfATone = [&] {
        stream.amplitude = 0;
        linux24::run_for(300);
        stream.heard.clear();
        stream.t = 0;
        stream.toneHz = 1000;
        stream.amplitude = 10000;
        linux24::run_for(500);
        return firstSound(stream.heard);
    };
    size_t before = delayOfATone();
    ASSERT_LT(before, stream.heard.size());
    simcard_stall(200);
    linux24::run_for(300);
    EXPECT_EQ(simcard_missed(), 1u);
    EXPECT_NE(stream.flags & QRBHAL_EVENT_UNDERRUN, 0u) << "the stream hears of the loss";
    uint32_t calls = stream.calls;
    size_t after = delayOfATone();
    EXPECT_GT(stream.calls, calls) << "the periods go on";
    EXPECT_NEAR(double(after), double(before), 3);
}

// 48-sample periods give no whole number of samples at 9600 Hz: the card
// runs at the base rate, and periods that are not whole passes of the
// converters still read and write whole.
TEST_F(HwInstance, PeriodsThatAreNotWholePasses)
{
    STARTPARAM sp = kDefaultStart;
    sp.periodSamples = 48;
    stream.period = 48;
    stream.toneHz = 1000;
    stream.amplitude = 8000;
    open(sp);
    linux24::run_for(100);
    uint32_t info[5] = {};
    instance()->GetModemDevInfo(info, sizeof info);
    EXPECT_EQ(info[0], 8000u) << "9600 Hz would need 57.6 samples a period";
    linux24::run_for(10000 - 100);
    EXPECT_NEAR(double(stream.calls), 10000.0 / 6, 2);
    EXPECT_EQ(stream.shortReads, 0u);
    EXPECT_EQ(stream.shortWrites, 0u);
    EXPECT_EQ(instance()->Overruns(), 0u);
    EXPECT_EQ(instance()->Gaps(), 0u);
}

TEST_F(HwInstance, PulseDigitThree)
{
    open();
    in_kernel([&] {
        qrbhal.HW_SetProp(hw, kHwPropHook, 0); // off hook
        qrbhal.HW_SetProp(hw, kHwPropPulseMake, 40);
        qrbhal.HW_SetProp(hw, kHwPropPulseBreak, 60);
        EXPECT_EQ(qrbhal.HW_SetProp(hw, kHwPropPulseDigit, 3), 1);
        EXPECT_EQ(qrbhal.HW_GetProp(hw, kHwPropPulseDigit), 1u);
    });
    linux24::run_for(1000);
    in_kernel([&] { EXPECT_EQ(qrbhal.HW_GetProp(hw, kHwPropPulseDigit), 0u); });
    uint32_t h[64];
    int n = simcard_hooks(h, 32);
    ASSERT_EQ(n, 7) << "off hook, then three breaks and makes";
    EXPECT_EQ(h[1], 0u);
    for (int i = 0; i < 3; ++i) {
        uint32_t brk = h[2 * (1 + 2 * i)], make = h[2 * (2 + 2 * i)];
        EXPECT_EQ(h[2 * (1 + 2 * i) + 1], 1u);
        EXPECT_EQ(make - brk, 60u) << "break " << i;
        if (i < 2) {
            EXPECT_EQ(h[2 * (3 + 2 * i)] - make, 40u) << "make " << i;
        }
    }
}

TEST_F(HwInstance, BuffersThatAreNotWholePeriodsStopTheStart)
{
    simcard_odd_buffers(1);
    open();
    linux24::run_for(500);
    EXPECT_EQ(simcard_periods(), 0u);
    EXPECT_EQ(instance()->Running(), 0);
    EXPECT_TRUE(linux24::log_contains("the modem card did not start"));
    tagPEXANINFOSTRUCT info{};
    std::vector<uint8_t> buf(2000);
    info.rxRate = info.txRate = 9600;
    info.rxPeriodSamples = info.txPeriodUnit = 192;
    info.rxBufferBytes = info.txBufferBytes = 1000;
    info.rxBuffer = info.txBuffer = buf.data();
    info.flags = kPexanRxMono;
    in_kernel([&] { EXPECT_EQ(instance()->Enable(&info), kPexanSetupFailed); });
}

TEST_F(HwInstance, ACardThatGoesLeavesThePortWithoutHardware)
{
    open();
    linux24::run_for(200);
    ASSERT_GT(stream.calls, 0u);
    in_kernel([] { simcard_stop(); });
    uint32_t calls = stream.calls;
    linux24::run_for(200);
    EXPECT_EQ(stream.calls, calls);
    EXPECT_EQ(instance()->Card(), nullptr);
    in_kernel([&] {
        EXPECT_EQ(qrbhal.HW_GetProp(hw, 88), 0u);
        EXPECT_EQ(qrbhal.HW_SetProp(hw, 88, 1), kPexanNoModemCodec);
        EXPECT_EQ(qrbhal.HW_Start(hw, &kDefaultStart), 1);
    });
    linux24::run_for(100);
    EXPECT_TRUE(linux24::log_contains("the modem card did not start (4101)"));
}

TEST_F(HwInstance, RingsReachTheStreamWhileEnabled)
{
    open();
    in_kernel([] { simcard_ring(); });
    linux24::run_for(50);
    EXPECT_EQ(stream.rings, 0u) << "ring is off";
    in_kernel([&] { qrbhal.HW_SetProp(hw, kHwPropRing, 1); });
    in_kernel([] { simcard_ring(); });
    linux24::run_for(50);
    EXPECT_EQ(stream.rings, 1u);
    in_kernel([] { simcard_line_report(kPexanLineAbsentAlt); });
    linux24::run_for(50);
    EXPECT_NE(stream.flags & QRBHAL_EVENT_LINE_LOST_2, 0u);
}

TEST_F(HwInstance, EveryAllocationFailingInTurnLeaksNothing)
{
    ASSERT_EQ(simcard_start(), 0);
    unsigned long live = linux24::alloc_stats().live;
    for (unsigned skip = 0; skip < 40; ++skip) {
        void *h = nullptr;
        linux24::fail_allocations(1, skip);
        in_kernel([&] {
            h = qrbhal.HW_Create(nullptr, 0);
            if (h) {
                qrbhal.HW_SetProp(h, kHwPropCallback, reinterpret_cast<uintptr_t>(&onInterrupt));
                qrbhal.HW_Start(h, &kDefaultStart);
            }
        });
        stream.hw = h;
        linux24::run_for(100);
        linux24::fail_allocations(0);
        in_kernel([&] {
            if (h)
                qrbhal.HW_Destroy(h);
        });
        EXPECT_EQ(linux24::alloc_stats().live, live) << "failing allocation " << skip;
    }
    // The card is free again.
    hw = create();
    EXPECT_NE(hw, nullptr);
}

} // namespace
