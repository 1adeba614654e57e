// libFuzzer target for the MP detector: each input byte is one call, its
// low bits the received bits and its top bits their count (2 or 4).  The
// detector must store nothing past its 188 bits; a canary behind it shows a
// write beyond the record.
#include "v34pump/phase34/v34_mp.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct {
        mp_detector_obj_t d;
        uint32_t canary[4];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::memset(g.canary, 0x5A, sizeof(g.canary));
    init_MP_E_detector_new(&g.d);
    for (size_t i = 0; i < size; ++i) {
        const uint32_t count = data[i] & 0x80 ? 4 : 2;
        // A byte with bit 6 set stands for a run of 17 ones and a 0 first.
        if (data[i] & 0x40)
            MP_E_detector_new(&g.d, 0x1FFFF, 18);
        const uint32_t r = MP_E_detector_new(&g.d, data[i] & 0xF, count);
        if (r > V34_MP_DONE || g.d.position > V34_MP_BITS || g.d.state > 5) {
            std::fprintf(stderr, "fuzz_v34mp: detector out of its bounds\n");
            std::abort();
        }
    }
    for (uint32_t c : g.canary)
        if (c != 0x5A5A5A5Au) {
            std::fprintf(stderr, "fuzz_v34mp: write past the detector\n");
            std::abort();
        }
    return 0;
}
