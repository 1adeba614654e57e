// Samples per second on one core of the V.22bis pump at 2400 bit/s, a
// pump's transmitter and receiver together: two of ours joined back to
// back for ten seconds (start-up, then scrambled data), beside two of
// spandsp's v22bis joined the same way; and the share of a 20-ms block
// that one of ours takes.
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here (the
// V.29 receiver's header declares the QAM report type V.22bis uses).
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/vector_int.h>

#include <spandsp/v29rx.h>

#include <spandsp/v22bis.h>
}

namespace
{

const int kBlock = 160;
const int kBlocks = 500; // ten seconds

// Samples per second of wall time of `run` (which runs two pumps over
// kBlocks blocks), taken five times, for one pump.
template <typename F> double rate(F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 5; ++pass)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(kBlocks) * kBlock * 5 * 2 / took.count();
}

int randomBit(void *)
{
    return (std::rand() >> 7) & 1;
}
void discard(void *, int) {}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const double ours = rate([] {
        V22Config c = V22_CFG;
        c.mode = LS_ROLE_ORIGINATE;
        V22Modem *a = V22_create(nullptr, &c);
        c.mode = LS_ROLE_ANSWER;
        V22Modem *b = V22_create(nullptr, &c);
        std::vector<float> at(kBlock, 0.0f), bt(kBlock, 0.0f), ar(kBlock), br(kBlock);
        std::vector<uint32_t> as(12), bs(12), got(16);
        for (int n = 0; n < kBlocks; ++n) {
            for (int i = 0; i < kBlock; ++i) {
                ar[size_t(i)] = bt[size_t(i)] * (15040.0f / 32767.0f);
                br[size_t(i)] = at[size_t(i)] * (15040.0f / 32767.0f);
            }
            for (int i = 0; i < 12; ++i) {
                as[size_t(i)] = uint32_t(std::rand()) & 15;
                bs[size_t(i)] = uint32_t(std::rand()) & 15;
            }
            uint32_t t = 12, r = kBlock;
            V22_modem(a, as.data(), at.data(), ar.data(), got.data(), &t, &r);
            t = 12, r = kBlock;
            V22_modem(b, bs.data(), bt.data(), br.data(), got.data(), &t, &r);
        }
        V22_delete(a);
        V22_delete(b);
    });
    const double theirs = rate([] {
        v22bis_state_t *a = v22bis_init(nullptr, 2400, V22BIS_GUARD_TONE_NONE, 1, randomBit,
                                        nullptr, discard, nullptr);
        v22bis_state_t *b = v22bis_init(nullptr, 2400, V22BIS_GUARD_TONE_NONE, 0, randomBit,
                                        nullptr, discard, nullptr);
        int16_t at[kBlock] = {}, bt[kBlock] = {}, an[kBlock], bn[kBlock];
        for (int n = 0; n < kBlocks; ++n) {
            v22bis_rx(a, bt, kBlock);
            v22bis_rx(b, at, kBlock);
            const int na = v22bis_tx(a, an, kBlock), nb = v22bis_tx(b, bn, kBlock);
            for (int i = 0; i < kBlock; ++i) {
                at[i] = i < na ? an[i] : 0;
                bt[i] = i < nb ? bn[i] : 0;
            }
        }
        v22bis_free(a);
        v22bis_free(b);
    });
    std::printf("v22bis pump, transmitter and receiver at 2400 bit/s: %.0f samples/s per core "
                "(spandsp v22bis_tx + v22bis_rx: %.0f), ratio %.2f; %.1f %% of a 20-ms block\n",
                ours, theirs, ours / theirs, 100.0 * 8000.0 / ours);
    linux24::shutdown();
    return 0;
}
