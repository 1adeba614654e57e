// Writes, as a C++ source file on standard output, the fax blocks' tables:
// the quarter-wave sine and cosine, the arctangent and the coefficients of
// the two 9/10 resampling filters (8000 to 7200 samples per second on
// receive, 7200 to 8000 on transmit).  The filters share the toolkit
// generator's windowed-sinc design.
#include "../../core/lowspeed/tools/table_design.h"

#include <cmath>
#include <cstdio>

using table_design::pi;
using table_design::table;

namespace
{

// A polyphase filter of `total` taps over `phases` phases: the window spans
// the taps' centres, so the prototype is symmetric about (total - 1) / 2.
std::function<long double(int)> polyphase(int total, int phases, long double centre)
{
    return [=](int i) {
        const long double t = i + 0.5L;
        return table_design::blackman(t, total) *
               table_design::sinc_lowpass(i - (total - 1) / 2.0L, phases, centre);
    };
}

} // namespace

int main()
{
    std::printf("// Written by tools/mkfaxtables.cpp; do not edit.\n"
                "#include \"blocks/fax_tables.h\"\n\n"
                "namespace faxdsp\n{\n");
    table("QRK_cos_table", 256, [](int j) { return cosl(j * pi / 510); });
    table("QRK_sin_table", 256, [](int j) { return sinl(j * pi / 510); });
    table("QRK_atan_table", 257, [](int i) { return atanl((i < 256 ? i : 255) / 255.0L); });
    // Receive: cut-off at the 3600 Hz band edge of the 7200 stream.
    table("MRF_COEFFS", 270, polyphase(270, 9, 0.9L));
    // Transmit: the same cut-off removes the images of the 7200 stream.
    table("MRF_TX_COEFFS", 300, polyphase(300, 10, 1.0L));
    std::printf("\n} // namespace faxdsp\n");
    return 0;
}
