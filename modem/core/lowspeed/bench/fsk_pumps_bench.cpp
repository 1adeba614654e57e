// Samples per second on one core of the V.23 forward-channel receiver (the
// backward side's pump, which also sends its 75 bit/s channel), the Bell
// 103 pump (originating: the answer channel in, its own channel out) and
// the caller-ID receiver, beside spandsp's fsk_rx (V.23 channel 1, Bell
// 103 channel 1) and adsi_rx on the same samples.
#include "lowspeed/cid.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/logging.h>
#include <spandsp/power_meter.h>

#include <spandsp/adsi.h>
#include <spandsp/fsk.h>
}

namespace
{

// Prepares ten seconds of signal per receiver and passes them in 160-sample blocks, ten times
// over, to a pump and to its spandsp counterpart. The pumps under test are created and deleted
// inside the timed callable, so each pass starts afresh and pays for its setup; the spandsp
// receivers are made once and keep their state across passes. Signal generation and conversion to
// float happen before any timing starts.
const int kBlock = 160;
const int kSeconds = 10;

// The callable must process exactly count blocks per call, since the result assumes it: 500 blocks
// * 160 samples * 10 passes = 800,000 samples divided by the elapsed time.
template <typename F> double rate(size_t count, F block)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 10; ++pass)
        block(count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(count) * kBlock * 10 / took.count();
}

// Bit source for the transmitter. The callback returns the value after the flip, so a new object
// gives 1, 0, 1, 0; it must outlive the transmitter that holds its address.
struct Dotting {
    int bit = 0;
    static int next(void *user) { return static_cast<Dotting *>(user)->bit ^= 1; }
};

void discardBit(void *, int) {}
void discardMessage(void *, const uint8_t *, int) {}

// The transmitter fills the whole buffer in one call, so dots can live on this stack frame: the
// transmitter is freed before the function returns.
std::vector<int16_t> fskSignal(int channel)
{
    Dotting dots;
    std::vector<int16_t> pcm(kSeconds * 8000);
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, &preset_fsk_specs[channel], Dotting::next, &dots);
    fsk_tx_power(tx, -13.0f);
    fsk_tx(tx, pcm.data(), static_cast<int>(pcm.size()));
    fsk_tx_free(tx);
    return pcm;
}

double spandspFsk(int channel, const std::vector<int16_t> &pcm)
{
    fsk_rx_state_t *rx =
        fsk_rx_init(nullptr, &preset_fsk_specs[channel], FSK_FRAME_MODE_SYNC, discardBit, nullptr);
    const double r = rate(pcm.size() / kBlock, [&](size_t count) {
        for (size_t b = 0; b < count; ++b)
            fsk_rx(rx, &pcm[b * kBlock], kBlock);
    });
    fsk_rx_free(rx);
    return r;
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    // These registers are global, so they are set before the first pump exists and hold for all
    // passes.
    lowspeedSRegisters.values[7] = 50;
    lowspeedSRegisters.values[10] = 14;
    std::vector<float> out(kBlock);
    // The same 64 one bits are offered afresh for each block. That is ample: 160 samples last 20
    // ms, which is 1.5 bits at 75 bit/s and 6 bits at 300 bit/s.
    std::vector<uint32_t> txBits(64, 1), rxBits(kBlock);

    // V.23: the line's samples / 3200.
    const std::vector<int16_t> v23 = fskSignal(FSK_V23CH1);
    std::vector<float> v23x(v23.size());
    for (size_t i = 0; i < v23.size(); ++i)
        v23x[i] = v23[i] / 3200.0f;
    const double v23Ours = rate(v23.size() / kBlock, [&](size_t count) {
        uint32_t cfg[V23_CFG_WORDS] = {0, 0};
        const float r = 8000.0f;
        // The configuration is an array of 32-bit words, and this word carries the float's bit
        // pattern. A plain assignment would convert the value and store the integer 8000 instead
        // of 0x45FA0000.
        std::memcpy(&cfg[V23_CFG_SAMPLE_RATE], &r, sizeof r);
        V23Modem *pump = CreateV23Modem(nullptr, 0, cfg);
        for (size_t b = 0; b < count; ++b) {
            uint32_t used = 0, got = 0;
            V23ModemMain(pump, txBits.data(), &used, out.data(), kBlock, &v23x[b * kBlock], kBlock,
                         rxBits.data(), &got);
        }
        DeleteV23Modem(pump);
    });
    const double v23Theirs = spandspFsk(FSK_V23CH1, v23);

    // Bell 103: the line's samples / 4000.
    const std::vector<int16_t> b103 = fskSignal(FSK_BELL103CH1);
    std::vector<float> b103x(b103.size());
    for (size_t i = 0; i < b103.size(); ++i)
        b103x[i] = b103[i] / 4000.0f;
    const double b103Ours = rate(b103.size() / kBlock, [&](size_t count) {
        // A local copy, so changing the role and options leaves the shared defaults alone.
        B103Config cfg = B103_CFG;
        cfg.mode = LS_ROLE_ORIGINATE;
        cfg.options2 = 0;
        B103Modem *pump = B103_create(nullptr, &cfg);
        for (size_t b = 0; b < count; ++b) {
            // Both counts are passed by address, so they are set again for each block: 6 bits to
            // send in 20 ms at 300 bit/s, and room for 160 received words.
            uint32_t txCount = 6, rxCount = kBlock;
            B103_modem(pump, txBits.data(), out.data(), &b103x[b * kBlock], rxBits.data(), &txCount,
                       &rxCount);
        }
        B103_delete(pump);
    });
    const double b103Theirs = spandspFsk(FSK_BELL103CH1, b103);

    // Caller ID: bursts of a multiple-data message, each after 0.2 s of
    // silence; our receiver starts again after each message.
    std::vector<int16_t> cid;
    // Each turn adds at least 1600 samples of silence, so the loop ends even if a burst comes out
    // empty.
    while (cid.size() < size_t(kSeconds) * 8000) {
        adsi_tx_state_t *tx = adsi_tx_init(nullptr, ADSI_STANDARD_CLASS);
        // The length byte, 14, counts what follows it: parameter 1 with 8 characters (2 + 8) and
        // parameter 2 with 2 characters (2 + 2). Changing a field means changing both lengths.
        const uint8_t msg[] = {0x80, 14,  1,   8,   '0', '1', '0', '1',
                               '1',  '2', '3', '0', 2,   2,   '2', '0'};
        adsi_tx_put_message(tx, msg, sizeof msg);
        std::vector<int16_t> burst(8000 * 2);
        // Trims the two-second buffer to the number of samples the transmitter produced, so no
        // extra padding follows the burst.
        burst.resize(size_t(adsi_tx(tx, burst.data(), int(burst.size()))));
        adsi_tx_free(tx);
        cid.insert(cid.end(), 1600, 0);
        cid.insert(cid.end(), burst.begin(), burst.end());
    }
    // Cuts to exactly 500 blocks, which may leave the last burst incomplete.
    cid.resize(size_t(kSeconds) * 8000);
    // Samples keep their 16-bit scale here, unlike the divided inputs of the two pumps above.
    std::vector<float> cidx(cid.begin(), cid.end());
    int messages = 0;
    const double cidOurs = rate(cid.size() / kBlock, [&](size_t count) {
        CidReceiver *r = cid_create(nullptr, 0);
        for (size_t b = 0; b < count; ++b)
            if (cid_progress(r, out.data(), &cidx[b * kBlock], kBlock) != CID_CONTINUE) {
                // Any result but CID_CONTINUE counts as a message. The total runs over all ten
                // passes, hence the division by 10 when it is printed.
                ++messages;
                // Passing the existing receiver restarts it in place; r stays the pointer to
                // delete.
                cid_create(r, 0);
            }
        cid_delete(r);
    });
    adsi_rx_state_t *rx = adsi_rx_init(nullptr, ADSI_STANDARD_CLASS, discardMessage, nullptr);
    const double cidTheirs = rate(cid.size() / kBlock, [&](size_t count) {
        for (size_t b = 0; b < count; ++b)
            adsi_rx(rx, &cid[b * kBlock], kBlock);
    });
    adsi_rx_free(rx);

    std::printf("V.23 forward receiver %.0f samples/s (%.2f x spandsp fsk_rx %.0f); Bell 103 %.0f "
                "(%.2f x %.0f); caller ID %.0f (%.2f x adsi_rx %.0f, %d messages)\n",
                v23Ours, v23Ours / v23Theirs, v23Theirs, b103Ours, b103Ours / b103Theirs,
                b103Theirs, cidOurs, cidOurs / cidTheirs, cidTheirs, messages / 10);
    linux24::shutdown();
    return 0;
}
