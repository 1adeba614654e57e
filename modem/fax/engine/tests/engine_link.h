// The engine tests' session: one engine run block by block inside a float
// section, as the core runs it, with the DTE's bytes offered and the
// bytes, samples and result of each block kept.
#ifndef MEROVIA_MODEM_FAX_ENGINE_TESTS_ENGINE_LINK_H
#define MEROVIA_MODEM_FAX_ENGINE_TESTS_ENGINE_LINK_H

#include "engine/class1_record.h"
#include "modems/tests/v21_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine_link
{

typedef std::vector<uint8_t> Bytes;

struct Session {
    FaxClass1Engine *e = nullptr;
    std::vector<int16_t> tx = std::vector<int16_t>(FAX_CLASS1_BLOCK_SAMPLES);
    // The data modems' blocks run a sample longer or shorter now and then
    // (their 7200 to 8000 resampling); tx holds what the block gave.
    static const int kRoom = 176;
    Bytes fromDte; // bytes still to offer
    Bytes toDte;   // everything the engine delivered
    uint32_t ask = 0;

    Session(uint32_t mode, uint32_t s7)
    {
        fax_test::in_float([&] {
            FaxClass1Config c = {mode, s7};
            e = fax_class1_create(nullptr, &c);
        });
    }
    ~Session()
    {
        if (e)
            fax_test::in_float([&] { fax_class1_delete(e); });
    }
    void command(uint32_t command, uint32_t parameter)
    {
        fax_test::in_float([&] { EXPECT_EQ(fax_class1_command(e, command, parameter), 1); });
    }
    // One block with the samples received; answers its result.
    int32_t block(const int16_t *rx = nullptr)
    {
        int32_t result = 0;
        fax_test::in_float([&] {
            int16_t silence[FAX_CLASS1_BLOCK_SAMPLES] = {};
            std::vector<uint8_t> out(FAX_CLASS1_RX_BYTES_CAPACITY);
            uint32_t rxCount = FAX_CLASS1_BLOCK_SAMPLES, txCount = 0, got = 0;
            uint32_t offer = static_cast<uint32_t>(fromDte.size());
            if (offer > ask)
                offer = ask;
            Bytes offered(fromDte.begin(), fromDte.begin() + offer);
            uint32_t count = offer;
            tx.assign(kRoom, 0);
            result =
                fax_class1_progress(e, const_cast<int16_t *>(rx ? rx : silence), tx.data(),
                                    out.data(), offered.data(), &rxCount, &txCount, &got, &count);
            EXPECT_LE(got, static_cast<uint32_t>(FAX_CLASS1_RX_BYTES_CAPACITY));
            EXPECT_GE(txCount, static_cast<uint32_t>(FAX_CLASS1_BLOCK_SAMPLES - 16));
            EXPECT_LE(txCount, static_cast<uint32_t>(kRoom));
            tx.resize(txCount);
            fromDte.erase(fromDte.begin(), fromDte.begin() + offer);
            ask = count;
            toDte.insert(toDte.end(), out.begin(), out.begin() + got);
        });
        return result;
    }
    // Blocks until a result other than NO_MESSAGE (or `most` blocks);
    // answers it and the blocks run.
    int32_t until_result(int most, int *blocks = nullptr, const std::function<void()> &each = {})
    {
        for (int b = 1; b <= most; ++b) {
            const int32_t r = block();
            if (each)
                each();
            if (r != FAX_CLASS1_NO_MESSAGE) {
                if (blocks)
                    *blocks = b;
                return r;
            }
        }
        if (blocks)
            *blocks = most;
        return FAX_CLASS1_NO_MESSAGE;
    }
    int state() const { return e->state; }
};

// A frame from the DTE: its octets, DLE doubled, DLE ETX.
inline Bytes dte_frame(const Bytes &octets)
{
    Bytes b;
    for (uint8_t o : octets) {
        b.push_back(o);
        if (o == FAX_DLE)
            b.push_back(FAX_DLE);
    }
    b.push_back(FAX_DLE);
    b.push_back(FAX_ETX);
    return b;
}

} // namespace engine_link

#endif
