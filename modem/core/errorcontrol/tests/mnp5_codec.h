// MNP class 5 on one engine, for the tests and the benchmark: bytes
// coded into the Annex A transmit ring and codes decoded from the receive
// ring toward the DTE.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_MNP5_CODEC_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_MNP5_CODEC_H

#include "errorcontrol/tests/pair.h"

#include <vector>

// An engine whose MNP class 5 both ways runs over the Annex A transmit
// ring in the compressor block, with 64-byte frames.
struct Mnp5Codec : EngineSide {
    Mnp5Codec()
    {
        EcEngine *e = &engine;
        V42VMI_create(e, 14, 8, 0, 0, 500, 100);
        e->mnp.tm = e->common_buffer + MNP_TM_IN_COMMON;
        e->mnp.tm_lnt = MNP_TM_BYTES;
        e->lapm.tx_max_packet_size = 69;
        init_mnp5(e);
        host.putQueue = [](void *c, EcQueue q, const uint8_t *data, uint32_t length) {
            Mnp5Codec &d = *static_cast<Mnp5Codec *>(static_cast<EcDouble *>(c));
            if (q == EC_QUEUE_TO_DTE && length > d.largestWrite)
                d.largestWrite = length;
            return static_cast<uint32_t>(
                PutQue(q == EC_QUEUE_TO_DTE ? &d.toDte : &d.fromDte, data, length, 0));
        };
    }

    std::vector<uint8_t> code(const std::vector<uint8_t> &bytes, bool flush = true)
    {
        EcEngine *e = &engine;
        std::vector<uint8_t> out;
        uint16_t from = e->lapm.TM_WRITE;
        for (size_t at = 0; at <= bytes.size(); ++at) {
            if (at == bytes.size() && flush)
                flush_mnp5_coder(e);
            else if (at < bytes.size())
                mnp5_code_byte(e, bytes[at]);
            if (e->lapm.tm_cnt_shadow < MNP_TM_BYTES / 2 && at < bytes.size())
                continue;
            for (uint16_t i = from; i != e->lapm.TM_WRITE;
                 i = static_cast<uint16_t>((i + 1) % MNP_TM_BYTES))
                out.push_back(e->mnp.tm[i]);
            from = e->lapm.TM_WRITE;
            e->lapm.tm_cnt_shadow = 0; // framed and acknowledged
        }
        return out;
    }

    // Codes into the receive ring and decodes them to the DTE.
    std::vector<uint8_t> decode(const std::vector<uint8_t> &codes)
    {
        EcEngine *e = &engine;
        EcLapm &l = e->lapm;
        std::vector<uint8_t> out;
        size_t fed = 0;
        for (int idle = 0; idle < 3;) {
            while (fed < codes.size() && l.RR_CNT < MNP_RR_BYTES) {
                l.RR_BUFFER[e->RR_WRITE] = codes[fed++];
                e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1) % MNP_RR_BYTES);
                ++l.RR_CNT;
            }
            v42cl5(e);
            std::vector<uint8_t> got = drainToDte();
            out.insert(out.end(), got.begin(), got.end());
            idle = (got.empty() && fed == codes.size()) ? idle + 1 : 0;
        }
        return out;
    }

    uint32_t largestWrite = 0;
};

#endif
