// Writes, as a C++ source file on standard output, the tables of the DSP
// toolkit that the module may not compute itself (it has no libm).  Each
// value is printed with enough digits to give back the same float.
#include "fsk_tables.h"
#include "progress_tables.h"
#include "table_design.h"
#include "v22_tables.h"
#include "v32_tables.h"
#include "v8_tables.h"

#include <cmath>
#include <cstdio>

using table_design::table;

int main()
{
    std::printf("// Written by tools/mktables.cpp; do not edit.\n"
                "#include \"lowspeed/lowspeed_tables.h\"\n"
                "#include \"lowspeed/qrk.h\"\n"
                "#include \"lowspeed/timing.h\"\n\n"
                "extern \"C\" {\n");
    table("FltutlReducedPowerTable", 51, [](int i) { return powl(10.0L, 1.0L - i / 10.0L); });
    table("FltutlMagnitudeTable", 50, [](int i) { return powl(10.0L, (49 - i) / 20.0L); });
    const long double pi = table_design::pi;
    table("QRK_cos_table", 257, [&](int i) { return cosl(2 * pi * i / 1024); });
    table("QRK_sin_table", 257, [&](int i) { return sinl(2 * pi * i / 1024); });
    table("QRK_atan_table", 257, [](int i) { return atanl(i / 256.0L); });
    // The timing recovery's 10-phase interpolators at 7200 Hz: a
    // Blackman-windowed sinc whose cut-off sets the centre value.
    const auto interpolator = [&](int taps, long double centre) {
        return [=](int i) {
            return table_design::blackman(i, taps) *
                   table_design::sinc_lowpass(i - taps / 2, 10, centre);
        };
    };
    table("SREv22_COFFS", 271, interpolator(270, 0.9166666L));
    table("SREv32_COFFS", 181, interpolator(180, 1.0645829L));
    table("SREv22_xCLOCK", 12, [&](int k) { return cosl(2 * pi * k / 12); });
    table("SREv22_yCLOCK", 12, [&](int k) { return sinl(2 * pi * k / 12); });
    table("SREv32_xCLOCK", 3, [&](int k) { return cosl(2 * pi * k / 3); });
    table("SREv32_yCLOCK", 3, [&](int k) { return sinl(2 * pi * k / 3); });
    progress_design::print_progress_tables();
    // The binary-FSK correlators of V.21 and V.8bis: a 40-point Hamming
    // window times the cosine (filter 1) and the sine (filter 2) of each
    // tone at 8000 Hz; and the V.8bis receive prefilter, a 71-tap DC
    // blocker (a unit impulse less the normalised Hamming window).
    const auto hamming = [&](int k, int n) { return 0.54L - 0.46L * cosl(2 * pi * k / (n - 1)); };
    const struct {
        const char *name;
        long double hz;
    } correlators[] = {{"HM", 1650}, {"HS", 1850}, {"LM", 980}, {"LS", 1180}};
    for (const auto &c : correlators)
        for (int filter = 1; filter <= 2; ++filter) {
            char name[32];
            std::snprintf(name, sizeof name, "%s_filter%d_coef", c.name, filter);
            std::printf("\nextern const float %s[40];", name);
            table(name, 40, [&](int k) {
                const long double w = 2 * pi * c.hz * k / 8000;
                return hamming(k, 40) * (filter == 1 ? cosl(w) : sinl(w));
            });
        }
    long double windowSum = 0;
    for (int k = 0; k < 71; ++k)
        windowSum += hamming(k, 71);
    std::printf("\nextern const float dcFIRcoef[71];");
    table("dcFIRcoef", 71,
          [&](int k) { return (k == 35 ? 1.0L : 0.0L) - hamming(k, 71) / windowSum; });
    v32_tables::write();
    v22_tables::write();
    v8_design::print_v8_tables();
    fsk_design::print_fsk_tables();
    std::printf("\n} // extern \"C\"\n");
    return 0;
}
