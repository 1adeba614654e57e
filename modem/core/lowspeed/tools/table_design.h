// Design routines of the table generators (build-time programs, not module
// code): a table printer that gives back the same float on reading, the
// Blackman window and the windowed-sinc low-pass of the polyphase filters.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_TABLE_DESIGN_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_TABLE_DESIGN_H

#include <cmath>
#include <cstdio>
#include <functional>

namespace table_design
{

const long double pi = 3.141592653589793238462643383279502884L;

// "const float NAME[COUNT] = {...};" on standard output.
inline void table(const char *name, int count, const std::function<long double(int)> &value,
                  const char *qualifier = "const float")
{
    std::printf("\n%s %s[%d] = {\n", qualifier, name, count);
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(value(i));
        std::printf("%s%#.9gf,%s", i % 6 == 0 ? "    " : "", static_cast<double>(v),
                    i % 6 == 5 || i == count - 1 ? "\n" : " ");
    }
    std::printf("};\n");
}

// Blackman window over [0, span], at t.
inline long double blackman(long double t, long double span)
{
    return 0.42L - 0.5L * cosl(2 * pi * t / span) + 0.08L * cosl(4 * pi * t / span);
}

// Low-pass prototype of a filter of `phases` phases, n samples from its
// centre: cut-off at `centre` times the per-phase band edge, gain `phases`.
inline long double sinc_lowpass(long double n, int phases, long double centre)
{
    const long double x = pi * centre * n / phases;
    return n == 0 ? centre : centre * sinl(x) / x;
}

} // namespace table_design

#endif
