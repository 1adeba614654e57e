// libFuzzer target for the INFO bit collector: the first byte chooses the
// kind, the role and the extension; then each byte is a step: with bit 7
// set a whole frame of that kind goes in, with bit 6 one of its bits
// (chosen by the low bits) flipped on the way, else the low bit alone.
// Reports other than 2, 11 and 13, an index outside its frame or a write
// behind the record abort.
#include "v34pump/phase2/v34_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    struct {
        p2_info_t info;
        uint32_t canary[4];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::memset(g.canary, 0x5A, sizeof(g.canary));
    const int kind = data[0] % 3;
    g.info.is_caller = (data[0] >> 2) & 1;
    g.info.info0_extra = (data[0] >> 3) & 1;
    // A frame the far end would send.
    p2_info_t far;
    std::memset(&far, 0, sizeof(far));
    far.is_caller = !g.info.is_caller;
    far.info0_extra = g.info.info0_extra;
    p2_config_obj_t cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    Info0Init(&far, &cfg);
    Set_INFO0(&far, 1);
    Set_INFO1(&far);
    const uint32_t *frame = kind == P2_INFO_KIND_INFO1 ? far.info1_tx : far.info0_tx;
    const int length = kind == P2_INFO_KIND_INFO1
                           ? (far.is_caller ? P2_INFO1C_SENT : P2_INFO1A_SENT)
                           : (P2_INFO0_IsExtended(&far) ? P2_INFO0_EXTENDED_SENT : P2_INFO0_SENT);
    P2_info_collector_start(&g.info);
    for (size_t i = 1; i < size; ++i) {
        const int steps = data[i] & 0x80 ? length - 8 : 1;
        const int flip = data[i] & 0x40 ? 8 + (data[i] & 0x3F) % (length - 8) : -1;
        for (int s = 0; s < steps; ++s) {
            uint32_t bit = steps > 1 ? frame[8 + s] : data[i] & 1;
            if (8 + s == flip)
                bit ^= 1;
            const int r = info_bit_processor(&g.info, bit, kind);
            if ((r != P2_REPORT_BUSY && r != P2_REPORT_FRAME_GOOD && r != P2_REPORT_CRC_ERROR) ||
                g.info.index < P2_INFO_DATA || g.info.detector < P2_DETECT_SYNC_END ||
                g.info.detector > P2_DETECT_COLLECTING) {
                std::fprintf(stderr, "fuzz_v34info: collector out of its bounds\n");
                std::abort();
            }
        }
    }
    for (uint32_t c : g.canary)
        if (c != 0x5A5A5A5Au) {
            std::fprintf(stderr, "fuzz_v34info: write past the collector\n");
            std::abort();
        }
    return 0;
}
