// Samples per second on one core of the speakerphone while it cancels (80
// line-side taps adapting on far-end noise and its echo) beside spandsp's
// echo_can_update with 80 taps adapting on the same samples.
#include "lowspeed/fdsp.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/fir.h>

#include <spandsp/echo.h>
}

namespace
{

const int kBlock = FDSP_BLOCK;
const int kSeconds = 10;

template <typename F> double rate(size_t count, F block)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 5; ++pass)
        block(count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(count) * kBlock * 5 / took.count();
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const size_t n = size_t(kSeconds) * 8000;
    std::vector<float> far(n);
    std::vector<int16_t> far16(n), microphone(n);
    for (size_t i = 0; i < n; ++i) {
        far[i] = noise(random);
        far16[i] = int16_t(far[i] * 32000);
    }
    for (size_t i = 0; i < n; ++i)
        microphone[i] = int16_t(i >= 203 ? 0.5f * far16[i - 200] - 0.2f * far16[i - 203] : 0);

    const size_t blocks = n / kBlock;
    const double ours = rate(blocks, [&](size_t count) {
        FDSP_OBJECT *fdsp = FDSP_DP_Create(nullptr, 40, 0);
        float transmit[kBlock];
        int16_t speaker[kBlock];
        for (size_t b = 0; b < count; ++b)
            FDSP_DP_Run(fdsp, &microphone[b * kBlock], transmit, &far[b * kBlock], speaker, 0,
                        kBlock);
        FDSP_DP_Delete(fdsp);
    });
    // spandsp's canceller prints a trace line per sample here: it goes to
    // /dev/null while it runs.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const double theirs = rate(blocks, [&](size_t count) {
        echo_can_state_t *ec = echo_can_init(80, ECHO_CAN_USE_ADAPTION);
        for (size_t i = 0; i < count * kBlock; ++i)
            echo_can_update(ec, far16[i], microphone[i]);
        echo_can_free(ec);
    });
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    std::printf("FDSP_DP_Run %.0f samples/s (%.2f x spandsp echo_can_update, 80 taps, %.0f)\n",
                ours, ours / theirs, theirs);
    linux24::shutdown();
    return 0;
}
