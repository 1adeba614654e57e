// One engine used as a bare V.44 codec: the encoder's words taken out of
// the transmit ring as it writes them, the decoder fed through the receive
// ring in frames, both at parameters of the test's choice.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_V44_CODEC_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_V44_CODEC_H

#include "errorcontrol/tests/pair.h"

#include <functional>
#include <random>
#include <vector>

struct V44Codec : EngineSide {
    V44Codec(uint16_t n2 = 1024, uint8_t p2 = 255, uint16_t p3 = 3072, uint32_t period = 500,
             uint32_t threshold = 100)
    {
        engine.lapm.tx_max_packet_size = LAPM_MAX_N401 + 3;
        V44_InitDefaultData(&engine, V44_CFG_OFFER, period, threshold);
        V44Info &i = engine.v44.info;
        i.tx = i.rx = V44Side{v44_codeword_bits(n2), n2, p2, p3};
        V44_Create(&engine);
    }

    V44Encoder &enc() { return *engine.v44.enc; }
    V44Decoder &dec() { return *engine.v44.dec; }

    // What the encoder wrote since the last call.
    std::vector<uint8_t> take()
    {
        EcLapm &l = engine.lapm;
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < l.tm_cnt_shadow; ++i) {
            out.push_back(l.TM_BUFFER_ARRAY[l.TM_READ]);
            l.TM_READ = static_cast<uint16_t>((l.TM_READ + 1) % LAPM_TM_BYTES);
        }
        l.tm_cnt_shadow = l.tm_cnt_temp = 0;
        return out;
    }

    // `data` in chunks of 1 to `maxChunk` bytes with budgets of 0 to
    // `maxBudget` (a fixed 300 and 300 without `random`), offered as the
    // engine's pass offers them, then flushed; the whole stream.
    std::vector<uint8_t> encode(const std::vector<uint8_t> &data, std::mt19937 *random = nullptr,
                                uint32_t maxChunk = 300, uint32_t maxBudget = 300,
                                const std::function<void(size_t)> &after = nullptr)
    {
        std::vector<uint8_t> out;
        size_t at = 0;
        while (at < data.size()) {
            uint32_t chunk = random ? 1 + (*random)() % maxChunk : maxChunk;
            uint32_t budget = random ? (*random)() % (maxBudget + 1) : maxBudget;
            chunk = static_cast<uint32_t>(std::min<size_t>(chunk, data.size() - at));
            if (!enc().finished())
                enc().Flush_Complete(budget);
            else
                at += chunk - enc().Encoder_Main(data.data() + at, chunk, budget);
            std::vector<uint8_t> got = take();
            out.insert(out.end(), got.begin(), got.end());
            if (after)
                after(at);
        }
        enc().Flush_Request(300);
        for (int i = 0; i < 100 && !enc().finished(); ++i)
            enc().Flush_Complete(300);
        std::vector<uint8_t> got = take();
        out.insert(out.end(), got.begin(), got.end());
        return out;
    }

    // `stream` put into the receive ring in frames of 1 to `maxFrame`
    // bytes (256 without `random`), decoded after each; failed words are
    // counted.
    std::vector<uint8_t> decode(const std::vector<uint8_t> &stream, std::mt19937 *random = nullptr,
                                uint32_t maxFrame = 300)
    {
        EcLapm &l = engine.lapm;
        std::vector<uint8_t> out;
        size_t fed = 0;
        for (;;) {
            uint32_t frame = random ? 1 + (*random)() % maxFrame : 256;
            for (uint32_t i = 0; i < frame && fed < stream.size() && l.RR_CNT < LAPM_RR_BYTES;
                 ++i) {
                l.RR_BUFFER[engine.RR_WRITE] = stream[fed++];
                engine.RR_WRITE = static_cast<uint16_t>((engine.RR_WRITE + 1) % LAPM_RR_BYTES);
                ++l.RR_CNT;
            }
            for (;;) {
                uint8_t space[EC_DTE_TX_STAGING];
                uint32_t n = 0;
                V44Result r = dec().Decoder_Main(space, sizeof space, &n);
                out.insert(out.end(), space, space + n);
                if (r == V44_ERROR)
                    ++errors;
                if (r == V44_EXHAUSTED)
                    break;
            }
            if (fed == stream.size())
                return out;
        }
    }

    uint32_t errors = 0;
};

// Words as (value, bit count), packed least significant bit first into
// octets, the last one filled with 0 bits.
struct Bits {
    uint32_t value, count;
};
inline std::vector<uint8_t> pack(const std::vector<Bits> &words)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0, have = 0;
    for (const Bits &w : words) {
        for (uint32_t i = 0; i < w.count; ++i) {
            acc |= ((w.value >> i) & 1) << have;
            if (++have == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = have = 0;
            }
        }
    }
    if (have)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

#endif
