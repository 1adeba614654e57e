// Transforms per second of 256 and 1024 real points, and samples per
// second of the resampler (8000 to 9600 Hz, 32 phases of 16 taps) and of a
// 64-tap FloatFIR, on one core (spandsp has no equivalents to print
// beside them).
#include "lowspeed/fft.h"
#include "lowspeed/float_fir.h"
#include "lowspeed/resampler.h"

#include "linux24/host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// Times a callable with a steady clock and divides the units of work the caller declares by the
// elapsed seconds, so the declared count must match what the callable really does. The transform
// figures come from refilling and transforming one array repeatedly; the resampler and the FIR
// both read the same 8000-sample sine in 160-sample blocks and write over the start of one shared
// output buffer.
template <typename F> double perSecond(double units, F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return units / took.count();
}

double transforms(unsigned long n)
{
    const int rounds = 20000;
    // One extra element because the samples sit at indices 1 to n; the loop below never writes
    // data[0].
    std::vector<float> data(n + 1);
    return perSecond(rounds, [&] {
        for (int r = 0; r < rounds; ++r) {
            // Refilling gives each round the same input, whatever the last transform left in the
            // array. Its cost is part of the timed figure.
            for (unsigned long i = 1; i <= n; ++i)
                data[i] = static_cast<float>(i % 7);
            realfft(data.data(), n, 1);
        }
    });
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const double fft256 = transforms(256), fft1024 = transforms(1024);

    std::vector<float> x(8000), out(16000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(1000 * std::sin(0.3 * i));
    // The second argument is the phase step per output sample: 32 * 8000 / 9600 = 26.67 of 32
    // phases, so 160 samples in give about 192 out.
    Resampler resampler(32, 32 * 8000.0f / 9600.0f, 16, 0.9f, 0);
    const int seconds = 50;
    const double resampled = perSecond(seconds * 8000.0, [&] {
        for (int s = 0; s < seconds; ++s)
            for (size_t b = 0; b < x.size(); b += 160) {
                int count = 0;
                resampler.resample(x.data() + b, 160, out.data(), &count);
            }
    });

    std::vector<float> taps(64, 0.01f);
    FloatFIR fir(64, taps.data(), 160);
    const double filtered = perSecond(seconds * 8000.0, [&] {
        for (int s = 0; s < seconds; ++s)
            for (size_t b = 0; b < x.size(); b += 160)
                fir.process(x.data() + b, out.data(), 160);
    });
    std::printf("realfft 256: %.0f/s, 1024: %.0f/s; Resampler %.0f samples/s; FloatFIR (64 taps) "
                "%.0f samples/s\n",
                fft256, fft1024, resampled, filtered);
    linux24::shutdown();
    return 0;
}
