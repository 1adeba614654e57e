// Prints how many simulated seconds pass per wall second in virtual time for
// an idle module with a 10 ms timer.
#include "linux24/host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    unsigned long simulated_ms = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600000;
    linux24::Kernel kernel;
    linux24::LoadResult r = linux24::insmod(IDLE_MODULE);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    linux24::run_for(simulated_ms);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double simulated = simulated_ms / 1000.0;
    std::printf("%.0f simulated s in %.3f wall s: %.0f simulated s per wall s\n", simulated, wall,
                simulated / wall);
    return 0;
}
