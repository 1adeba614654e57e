// Samples per second on one core of the DTMF detector and of the automode
// detector (originating role), each beside spandsp's receiver of the same
// signal on the same samples: ten seconds of spandsp's DTMF keys for
// dtmf_progress and dtmf_rx, ten seconds of its 2100 Hz answer tone for
// amode_process and modem_connect_tones_rx (160-sample blocks).
#include "lowspeed/dtmf.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

// spandsp's own V.8 shares names with ours: only the parts needed, each
// after what it needs.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/tone_generate.h>

#include <spandsp/dtmf.h>
#include <spandsp/modem_connect_tones.h>
}

namespace
{

// Builds a key sequence and an answer tone with spandsp's transmitters, keeps each as 16-bit
// samples for spandsp's receivers and as floats for the detectors under test, and times ten rounds
// of each. The DTMF detector and both spandsp receivers live through all rounds, while the
// automode detector is made anew in each. A pair of receivers sees the same samples in the same
// block size, so their ratio is one of time per sample.
const int kBlock = 160;
const int kRounds = 10;
// A multiple of kBlock: 80,000 / 160 = 500 blocks, so the block loops reach the last sample.
const size_t kSamples = 10 * 8000;

template <typename F> double samplesPerSecond(size_t samples, F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return samples * kRounds / took.count();
}

std::vector<int16_t> keys()
{
    std::vector<int16_t> pcm;
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    int16_t buf[kBlock];
    // Queues the 16 keys, then reads blocks until the transmitter has nothing left, and repeats
    // until there is enough signal. A block may be short, so only the n samples written are
    // appended. The length -1 tells spandsp that the string ends at its null.
    while (pcm.size() < kSamples) {
        dtmf_tx_put(tx, "123A456B789C*0#D", -1);
        int n;
        while ((n = dtmf_tx(tx, buf, kBlock)) > 0)
            pcm.insert(pcm.end(), buf, buf + n);
    }
    dtmf_tx_free(tx);
    // The last batch of keys usually overshoots; this cuts it to the length the rates assume,
    // possibly in the middle of a key.
    pcm.resize(kSamples);
    return pcm;
}

std::vector<int16_t> answerTone()
{
    // Starts as silence, so if the transmitter stops early the rest is still valid input.
    std::vector<int16_t> pcm(kSamples, 0);
    modem_connect_tones_tx_state_t *tx =
        modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_ANS);
    for (size_t done = 0; done < pcm.size();) {
        const int n =
            modem_connect_tones_tx(tx, pcm.data() + done, static_cast<int>(pcm.size() - done));
        // Without this exit a transmitter that returns 0 would leave done unchanged and the loop
        // would never end.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    modem_connect_tones_tx_free(tx);
    return pcm;
}

std::vector<float> toFloat(const std::vector<int16_t> &pcm)
{
    std::vector<float> x(pcm.size());
    // Full positive scale becomes exactly 1; -32768 falls just below -1.
    for (size_t i = 0; i < pcm.size(); ++i)
        x[i] = pcm[i] / 32767.0f;
    return x;
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    lowspeedSRegisters.values[7] = 255;
    // Results are added to a volatile so that the detector calls have a visible effect and their
    // results stay in use.
    volatile int sink = 0;

    const std::vector<int16_t> dtmfPcm = keys();
    const std::vector<float> dtmfX = toFloat(dtmfPcm);
    DtmfDetector *dtmf = create_dtmf(nullptr);
    const double dtmfRate = samplesPerSecond(kSamples, [&] {
        for (size_t b = 0; b + kBlock <= kSamples; b += kBlock)
            sink = sink + dtmf_progress(dtmf, dtmfX.data() + b, kBlock, DTMF_MODE_AMERICAN);
    });
    dtmf_delete(dtmf);
    dtmf_rx_state_t *dtmfRx = dtmf_rx_init(nullptr, nullptr, nullptr);
    char digits[128];
    const double dtmfRxRate = samplesPerSecond(kSamples, [&] {
        for (size_t b = 0; b + kBlock <= kSamples; b += kBlock) {
            dtmf_rx(dtmfRx, dtmfPcm.data() + b, kBlock);
            // Emptying the digit queue after each block keeps it from filling over ten rounds. The
            // limit of 127 leaves one of the 128 characters for the terminating null.
            dtmf_rx_get(dtmfRx, digits, 127);
        }
    });
    dtmf_rx_free(dtmfRx);

    const std::vector<int16_t> ansPcm = answerTone();
    const std::vector<float> ansX = toFloat(ansPcm);
    const double amodeRate = samplesPerSecond(kSamples, [&] {
        uint32_t mode = AMODE_MODE_AUTOMODE;
        // A new detector per round makes each round begin before the tone has been recognised. Its
        // creation and deletion are therefore part of the timed work.
        AmodeDetector *a = amode_create(0, &mode, 1);
        for (size_t b = 0; b + kBlock <= kSamples; b += kBlock) {
            // The count goes in by address, so it is set again for each block instead of relying
            // on what the last call left there.
            uint32_t n = kBlock;
            sink = sink + static_cast<int>(amode_process(a, ansX.data() + b, &n, 0, 32767));
        }
        amode_delete(a);
    });
    modem_connect_tones_rx_state_t *ansRx =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_ANS, nullptr, nullptr);
    const double ansRxRate = samplesPerSecond(kSamples, [&] {
        for (size_t b = 0; b + kBlock <= kSamples; b += kBlock)
            modem_connect_tones_rx(ansRx, ansPcm.data() + b, kBlock);
    });
    modem_connect_tones_rx_free(ansRx);

    std::printf("dtmf_progress %.0f samples/s (%.2f x spandsp dtmf_rx %.0f), amode_process %.0f "
                "samples/s (%.2f x spandsp modem_connect_tones_rx %.0f)\n",
                dtmfRate, dtmfRate / dtmfRxRate, dtmfRxRate, amodeRate, amodeRate / ansRxRate,
                ansRxRate);
    linux24::shutdown();
    return 0;
}
