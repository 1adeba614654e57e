// One megabyte each way between two engines over LAPM at 28800 bit/s with
// a bit error rate of 1e-3 and 64-byte frames: prints whether it arrived
// byte-exact, the line time it took and the real time.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdio>

int main()
{
    linux24::Kernel kernel;
    const size_t kBytes = 1024 * 1024;
    auto start = std::chrono::steady_clock::now();
    EnginePair p;
    if (!p.lapm_link_64()) {
        std::printf("lapm.ber1e-3: no link\n");
        return 1;
    }
    p.ab.errorRate = p.ba.errorRate = 1e-3;
    std::vector<uint8_t> toB = random_bytes(kBytes, 1), toA = random_bytes(kBytes, 2);
    EnginePair::Exchange x = p.exchange(toB, toA, 4000000); // blocks of 20 ms
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool exact = x.atA == toA && x.atB == toB;
    std::printf("lapm.ber1e-3: 1 MB each way %s, link %s, %.0f s of line time, %.1f s real\n",
                exact ? "byte-exact" : "NOT byte-exact", x.up ? "up" : "released", x.blocks * 0.02,
                real);
    return exact && x.up ? 0 : 1;
}
