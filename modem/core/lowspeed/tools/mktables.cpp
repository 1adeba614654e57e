// Writes, as a C++ source file on standard output, the tables of the DSP
// toolkit that the module may not compute itself (it has no libm).  Each
// value is printed with enough digits to give back the same float.
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

void table(const char *name, int count, const std::function<long double(int)> &value)
{
    std::printf("\nconst float %s[%d] = {\n", name, count);
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(value(i));
        std::printf("%s%#.9gf,%s", i % 6 == 0 ? "    " : "", static_cast<double>(v),
                    i % 6 == 5 || i == count - 1 ? "\n" : " ");
    }
    std::printf("};\n");
}

} // namespace

int main()
{
    std::printf("// Written by tools/mktables.cpp; do not edit.\n"
                "#include \"lowspeed/lowspeed_tables.h\"\n"
                "#include \"lowspeed/qrk.h\"\n"
                "#include \"lowspeed/timing.h\"\n\n"
                "extern \"C\" {\n");
    table("FltutlReducedPowerTable", 51, [](int i) { return powl(10.0L, 1.0L - i / 10.0L); });
    table("FltutlMagnitudeTable", 50, [](int i) { return powl(10.0L, (49 - i) / 20.0L); });
    const long double pi = 3.141592653589793238462643383279502884L;
    table("QRK_cos_table", 257, [&](int i) { return cosl(2 * pi * i / 1024); });
    table("QRK_sin_table", 257, [&](int i) { return sinl(2 * pi * i / 1024); });
    table("QRK_atan_table", 257, [](int i) { return atanl(i / 256.0L); });
    // The timing recovery's 10-phase interpolators at 7200 Hz: a
    // Blackman-windowed sinc whose cut-off sets the centre value.
    const auto interpolator = [&](int taps, long double centre) {
        return [=](int i) {
            const long double n = i - taps / 2;
            const long double x = pi * centre * n / 10;
            const long double w =
                0.42L - 0.5L * cosl(2 * pi * i / taps) + 0.08L * cosl(4 * pi * i / taps);
            return w * (n == 0 ? centre : centre * sinl(x) / x);
        };
    };
    table("SREv22_COFFS", 271, interpolator(270, 0.9166666L));
    table("SREv32_COFFS", 181, interpolator(180, 1.0645829L));
    table("SREv22_xCLOCK", 12, [&](int k) { return cosl(2 * pi * k / 12); });
    table("SREv22_yCLOCK", 12, [&](int k) { return sinl(2 * pi * k / 12); });
    table("SREv32_xCLOCK", 3, [&](int k) { return cosl(2 * pi * k / 3); });
    table("SREv32_yCLOCK", 3, [&](int k) { return sinl(2 * pi * k / 3); });
    std::printf("\n} // extern \"C\"\n");
    return 0;
}
