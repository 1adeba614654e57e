// One engine used as a bare V.42bis codec: bytes through its DTE queue
// into the encoder and out of the transmit ring, or into the receive ring
// and through the decoder to the DTE, as the link layer and the DTE side
// would move them (the ring is emptied as soon as the encoder fills it).
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_V42BIS_CODEC_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_V42BIS_CODEC_H

#include "errorcontrol/tests/pair.h"

#include <fstream>
#include <iterator>
#include <string>

struct BisCodec : EngineSide {
    BisCodec(uint16_t p1, uint16_t p2)
    {
        engine.lapm.tx_max_packet_size = LAPM_MAX_N401 + 3;
        engine.bis.p0 = 3;
        raz(&engine, 3, p1, p2);
        emptyQueue = GetQueAvailableSize(&fromDte);
    }

    // What the encoder wrote for `data`, given to the DTE queue as it has
    // room and encoded until the DTE side is dry and the encoder flushed.
    std::vector<uint8_t> encode(const std::vector<uint8_t> &data)
    {
        std::vector<uint8_t> out;
        size_t fed = 0;
        EcEngine *e = &engine;
        for (int idle = 0; idle < 3;) {
            feed_dte(*this, data, fed);
            v42bis(e);
            EcLapm &l = e->lapm;
            uint32_t n = l.tm_cnt_shadow;
            for (uint32_t i = 0; i < n; ++i) {
                out.push_back(l.TM_BUFFER_ARRAY[l.TM_READ]);
                l.TM_READ = static_cast<uint16_t>((l.TM_READ + 1) % LAPM_TM_BYTES);
            }
            l.tm_cnt_shadow = 0;
            l.tm_cnt_temp = 0;
            bool done = fed == data.size() && n == 0 && !e->bis.flush_fl &&
                        GetQueAvailableSize(&fromDte) == emptyQueue;
            idle = done ? idle + 1 : 0;
        }
        return out;
    }

    // What reached the DTE for `data` put into the receive ring as it has
    // room; responses 19 are counted.
    std::vector<uint8_t> decode(const std::vector<uint8_t> &data)
    {
        std::vector<uint8_t> out;
        size_t fed = 0;
        EcEngine *e = &engine;
        EcLapm &l = e->lapm;
        for (int idle = 0; idle < 3;) {
            while (fed < data.size() && l.RR_CNT < LAPM_RR_BYTES) {
                l.RR_BUFFER[e->RR_WRITE] = data[fed++];
                e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1) % LAPM_RR_BYTES);
                ++l.RR_CNT;
            }
            uint16_t before = l.RR_CNT;
            e->last_response = 0;
            v42bis(e);
            if (e->last_response == EC_RSP_DECODE_ERROR)
                ++decodeErrors;
            std::vector<uint8_t> got = drainToDte();
            out.insert(out.end(), got.begin(), got.end());
            bool done = fed == data.size() && got.empty() && before == l.RR_CNT;
            idle = done ? idle + 1 : 0;
        }
        return out;
    }

    uint32_t decodeErrors = 0;
    uint32_t emptyQueue = 0;
};

inline std::vector<uint8_t> text_fixture()
{
    std::ifstream f(V42BIS_TEXT_FIXTURE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

#endif
