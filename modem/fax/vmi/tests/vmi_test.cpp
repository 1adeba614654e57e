// The interface layer on its own and over our V.21 modem halves: buffer
// sizes at creation, the three packings' symbols and fill bits, the
// reversal, the status bits, control, the adapters' parameters, and
// creates that run out of memory.
#include "modems/v17_modem.h"
#include "vmi/tests/vmi_link.h"
#include "vmi/vmi_adapters.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vmi_link::Bytes;

class FaxVmi : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = v21_link::usa;
        faxdsp::tx_gain = 1.0f;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// The symbols of one null-modem block (8 bits each), as bytes.
Bytes null_block(VMI *v, Bytes offered, uint32_t *status = nullptr)
{
    float samples[160] = {};
    int n = static_cast<int>(offered.size());
    int count = 160;
    const uint32_t s = VMI_process(v, offered.data(), samples, &n, &count);
    if (status)
        *status = s;
    EXPECT_EQ(n, 0); // the null modem gives no symbols back
    Bytes out;
    for (int i = 0; i < v->modem.symbolsPerCall; ++i)
        out.push_back(static_cast<uint8_t>(v->modem.symbols[i]));
    return out;
}

TEST_F(FaxVmi, BuffersAreSizedAtTheFirstCreate)
{
    struct Case {
        int fifo, threshold, frame, wantFifo, wantFrame;
    } cases[] = {
        {128, 50, 128, 128, 53}, // the defaults
        {20, 50, 128, 53, 53},   // FIFO at least threshold + 3
        {128, 50, 30, 128, 30},  // frame buffer at most its size
        {200, 100, 120, 200, 103},
    };
    in_float([&] {
        for (const Case &c : cases) {
            VMI_CONFIG cfg = VMI_CFG;
            cfg.fifoSize = static_cast<int16_t>(c.fifo);
            cfg.threshold = static_cast<int16_t>(c.threshold);
            cfg.frameBufferSize = static_cast<int16_t>(c.frame);
            VMI *v = VMI_create(nullptr, &cfg);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->pack.fifoSize, c.wantFifo);
            EXPECT_EQ(v->pack.frameSize, c.wantFrame);
            EXPECT_EQ(v->underrun, 1);
            // Created again with other sizes: the first ones stay.
            VMI_CONFIG other = cfg;
            other.fifoSize = 400;
            other.threshold = 10;
            other.frameBufferSize = 400;
            ASSERT_EQ(VMI_create(v, &other), v);
            EXPECT_EQ(v->pack.fifoSize, c.wantFifo);
            EXPECT_EQ(v->pack.frameSize, c.wantFrame);
            VMI_delete(v);
        }
        VMI_CONFIG bad = VMI_CFG;
        bad.slot = VMI_SLOTS;
        EXPECT_EQ(VMI_create(nullptr, &bad), nullptr);
    });
}

TEST_F(FaxVmi, SimpleAndAsynchronousPackingMostSignificantBitFirst)
{
    in_float([&] {
        VMI_CONFIG c = VMI_CFG;
        VMI *v = VMI_create(nullptr, &c);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->modem.symbolsPerCall, 50);
        EXPECT_EQ(v->modem.txBits, 8);
        uint32_t status = 0;
        Bytes out = null_block(v, {0x12, 0x80}, &status);
        EXPECT_EQ(out[0], 0x12);
        EXPECT_EQ(out[1], 0x80);
        EXPECT_EQ(out[2], 0x00); // dry: zeros
        EXPECT_TRUE(status & FAX_STATUS_UNDERRUN);
        EXPECT_TRUE(status & FAX_STATUS_FIFO_LOW);
        // Reversed.
        c.reverse = 1;
        ASSERT_EQ(VMI_create(v, &c), v);
        out = null_block(v, {0x12, 0x01});
        EXPECT_EQ(out[0], 0x48);
        EXPECT_EQ(out[1], 0x80);
        // Asynchronous: start bit, the byte, stop bit; stop bits when dry.
        c.reverse = 0;
        c.packing = VMI_PACK_ASYNC;
        ASSERT_EQ(VMI_create(v, &c), v);
        out = null_block(v, {0xa5});
        // 0 10100101 1, then ones: 01010010 11111111
        EXPECT_EQ(out[0], 0x52);
        EXPECT_EQ(out[1], 0xff);
        // A full block of bytes keeps the FIFO above the threshold.
        status = 0;
        null_block(v, Bytes(120, 0x55), &status);
        EXPECT_FALSE(status & FAX_STATUS_UNDERRUN);
        EXPECT_FALSE(status & FAX_STATUS_FIFO_LOW);
        VMI_STATUS s = {};
        VMI_status(v, &s);
        EXPECT_EQ(s.fifoFree, 128 - (120 - 40)); // 40 bytes of 10 bits went out
        EXPECT_EQ(s.overflowCount, 0);
        // More than the FIFO holds: the rest is dropped and counted.
        null_block(v, Bytes(200, 0x55), &status);
        VMI_status(v, &s);
        EXPECT_EQ(s.overflowCount, 200 - (128 - 80));
        EXPECT_TRUE(status & FAX_STATUS_OVERFLOWS);
        // Clearing the FIFO and changing the packing by control.
        VMI_CONTROL ctl = {1, {0, 0}, 1, VMI_PACK_SIMPLE, nullptr};
        EXPECT_EQ(VMI_control(v, &ctl), 0);
        VMI_status(v, &s);
        EXPECT_EQ(s.fifoFree, 128);
        EXPECT_EQ(v->cfg.packing, VMI_PACK_SIMPLE);
        out = null_block(v, {0x3c});
        EXPECT_EQ(out[0], 0x3c);
        // The null modem answers -1 and has no texts.
        FAX_MODEM_STATUS ms;
        s.modemStatus = &ms;
        EXPECT_EQ(VMI_status(v, &s), -1);
        FAX_MODEM_CONTROL mc = {};
        ctl = {0, {0, 0}, 0, 0, &mc};
        EXPECT_EQ(VMI_control(v, &ctl), -1);
        EXPECT_STREQ(vxx_message[VMI_SLOT_NULL](&v->modem, 0), "");
        VMI_delete(v);
    });
}

// Reads bits out of a stream of 8-bit symbols, most significant first.
std::vector<int> bits_of(const Bytes &symbols)
{
    std::vector<int> bits;
    for (uint8_t s : symbols)
        for (int i = 7; i >= 0; --i)
            bits.push_back((s >> i) & 1);
    return bits;
}

TEST_F(FaxVmi, HdlcFramingQueuesWhatFitsBetweenFlags)
{
    in_float([&] {
        VMI_CONFIG c = VMI_CFG;
        c.packing = VMI_PACK_HDLC;
        VMI *v = VMI_create(nullptr, &c);
        ASSERT_NE(v, nullptr);
        // Nothing queued: flags, underrun.
        uint32_t status = 0;
        Bytes out = null_block(v, {}, &status);
        for (uint8_t b : out)
            EXPECT_EQ(b, 0x7e);
        EXPECT_TRUE(status & FAX_STATUS_UNDERRUN);
        // A frame: three flags, the stuffed octets and FCS, a flag.
        out = null_block(v, {3, 0xff, 0xff, 0x00}, &status);
        const std::vector<int> bits = bits_of(out);
        ASSERT_EQ(std::vector<int>(bits.begin(), bits.begin() + 24), bits_of({0x7e, 0x7e, 0x7e}));
        // 0xff 0xff: 11111 0 111 11 0 111 1 ...: five ones, an inserted zero.
        const std::vector<int> want = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1};
        EXPECT_EQ(std::vector<int>(bits.begin() + 24, bits.begin() + 24 + 19), want);
        // Longer than the FIFO allows (length + fill + 3 must stay below
        // its size): not queued, counted.
        VMI_STATUS s = {};
        VMI_status(v, &s);
        const int free = s.fifoFree;
        Bytes big(1 + 126, 0x11);
        big[0] = 126;
        null_block(v, big, &status);
        VMI_status(v, &s);
        EXPECT_EQ(s.overflowCount, 1);
        EXPECT_EQ(s.fifoFree, free);
        Bytes fits(1 + 124, 0x11);
        fits[0] = 124;
        null_block(v, fits);
        VMI_status(v, &s);
        EXPECT_EQ(s.overflowCount, 1);
        // A frame whose length runs past the bytes offered is not queued.
        VMI_delete(v);
        v = VMI_create(nullptr, &c);
        ASSERT_NE(v, nullptr);
        null_block(v, {5, 1, 2});
        VMI_status(v, &s);
        EXPECT_EQ(s.overflowCount, 1);
        EXPECT_EQ(s.fifoFree, 128);
        VMI_delete(v);
    });
}

TEST_F(FaxVmi, EachPackingComesBackThroughTheV21Pair)
{
    const Bytes payload = {0x00, 0x13, 0xff, 0x7e, 0xa5, 0x5a, 0x01, 0x80, 0x3c, 0xc3};
    struct Case {
        int packing, reverse;
    } cases[] = {{VMI_PACK_SIMPLE, 0},
                 {VMI_PACK_ASYNC, 0},
                 {VMI_PACK_ASYNC, 1},
                 {VMI_PACK_HDLC, 0},
                 {VMI_PACK_HDLC, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "packing " << c.packing << " reverse " << c.reverse);
        std::vector<Bytes> offers(60); // a second of carrier before the data
        if (c.packing == VMI_PACK_HDLC) {
            Bytes frame = {static_cast<uint8_t>(payload.size())};
            frame.insert(frame.end(), payload.begin(), payload.end());
            offers.push_back(frame);
            offers.push_back(frame);
        } else {
            offers.push_back(payload);
        }
        const Bytes got = vmi_link::loop(c.packing, c.reverse, offers, 120);
        if (c.packing == VMI_PACK_HDLC) {
            // Two frames, each with its two FCS octets counted.
            ASSERT_EQ(got.size(), 2 * (1 + payload.size() + 2));
            for (int f = 0; f < 2; ++f) {
                const size_t at = f * (1 + payload.size() + 2);
                EXPECT_EQ(got[at], payload.size() + 2);
                EXPECT_EQ(Bytes(got.begin() + at + 1, got.begin() + at + 1 + payload.size()),
                          payload);
            }
        } else if (c.packing == VMI_PACK_ASYNC) {
            // Stop bits between bytes keep them aligned.
            ASSERT_GE(got.size(), payload.size());
            EXPECT_EQ(Bytes(got.end() - payload.size(), got.end()), payload);
        } else {
            // Simple packing has no alignment: the payload's bits are in
            // the stream somewhere after the zeros.
            std::vector<int> all = bits_of(got), want = bits_of(payload);
            EXPECT_NE(std::search(all.begin(), all.end(), want.begin(), want.end()), all.end());
        }
    }
}

TEST_F(FaxVmi, AdaptersSetTheSymbolsForEachRate)
{
    struct Case {
        int slot, rate, perCall, bits;
    } cases[] = {
        {VMI_SLOT_V21_TX, 300, 6, 1},    {VMI_SLOT_V21_RX, 300, 6, 1},
        {VMI_SLOT_V27_TX, 2400, 24, 2},  {VMI_SLOT_V27_TX, 4800, 32, 3},
        {VMI_SLOT_V27_RX, 2400, 24, 2},  {VMI_SLOT_V27_RX, 4800, 32, 3},
        {VMI_SLOT_V29_TX, 7200, 48, 3},  {VMI_SLOT_V29_TX, 9600, 48, 4},
        {VMI_SLOT_V29_RX, 7200, 48, 3},  {VMI_SLOT_V29_RX, 9600, 48, 4},
        {VMI_SLOT_V17_TX, 7200, 48, 3},  {VMI_SLOT_V17_TX, 9600, 48, 4},
        {VMI_SLOT_V17_TX, 12000, 48, 5}, {VMI_SLOT_V17_TX, 14400, 48, 6},
        {VMI_SLOT_V17_RX, 7200, 48, 3},  {VMI_SLOT_V17_RX, 9600, 48, 4},
        {VMI_SLOT_V17_RX, 12000, 48, 5}, {VMI_SLOT_V17_RX, 14400, 48, 6},
    };
    in_float([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "slot " << c.slot << " at " << c.rate);
            FAX_TX_CONFIG t = c.slot == VMI_SLOT_V21_TX   ? V21TX_CFG
                              : c.slot == VMI_SLOT_V27_TX ? V27TX_CFG
                              : c.slot == VMI_SLOT_V29_TX ? V29TX_CFG
                                                          : V17TX_CFG;
            FAX_RX_CONFIG r = c.slot == VMI_SLOT_V21_RX   ? V21RX_CFG
                              : c.slot == VMI_SLOT_V27_RX ? V27RX_CFG
                              : c.slot == VMI_SLOT_V29_RX ? V29RX_CFG
                                                          : V17RX_CFG;
            t.bitRate = static_cast<int16_t>(c.rate);
            r.bitRate = c.rate;
            VMI_CONFIG cfg = vmi_link::config(c.slot, VMI_PACK_SIMPLE, 0);
            cfg.modemConfig = vmi_direction(c.slot) == VMI_TRANSMIT ? static_cast<const void *>(&t)
                                                                    : static_cast<const void *>(&r);
            VMI *v = VMI_create(nullptr, &cfg);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->modem.symbolsPerCall, c.perCall);
            EXPECT_EQ(v->modem.txBits, c.bits);
            EXPECT_EQ(v->modem.rxBits, c.bits);
            // Status and texts come from the modem.
            FAX_MODEM_STATUS ms = {};
            VMI_STATUS s = {&ms, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(VMI_status(v, &s), 1);
            EXPECT_STRNE(vxx_message[c.slot](&v->modem, 0), "");
            EXPECT_STREQ(vxx_message[c.slot](&v->modem, 99), "");
            // A block runs the modem: a transmitter gives its samples.
            float samples[176] = {};
            int n = 0, count = 160;
            VMI_process(v, nullptr, samples, &n, &count);
            if (vmi_direction(c.slot) == VMI_TRANSMIT) {
                EXPECT_GT(count, 0);
            }
            // The same slot created again keeps its modem record.
            void *modem = v->modem.modem;
            ASSERT_EQ(VMI_create(v, &cfg), v);
            EXPECT_EQ(v->modem.modem, modem);
            VMI_delete(v);
        }
    });
}

// The engine's short-training words become the V.17 modem's spare word,
// at create and with a restart; a control without the restart leaves it.
TEST_F(FaxVmi, V17AdaptersTranslateTheShortTraining)
{
    in_float([&] {
        FAX_TX_CONFIG t = V17TX_CFG;
        t.bitRate = 9600;
        t.options = FAX_OPTION_SHORT_TRAINING;
        VMI_CONFIG tc = vmi_link::config(VMI_SLOT_V17_TX, VMI_PACK_SIMPLE, 1);
        tc.modemConfig = &t;
        VMI *tx = VMI_create(nullptr, &tc);
        ASSERT_NE(tx, nullptr);
        V17TX *tm = static_cast<V17TX *>(tx->modem.modem);
        EXPECT_EQ(tm->cfg.spare, 1);
        EXPECT_EQ(tm->signal->shortTraining, 1);
        EXPECT_EQ(tm->signal->tep, 1); // the modem's own default
        FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 0, 1.0f, 0, 0};
        VMI_CONTROL c = {0, {0, 0}, 0, 0, &stop};
        VMI_control(tx, &c);
        EXPECT_EQ(tm->cfg.spare, 1);
        FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 0, 1.0f, 0, 0};
        c.modemControl = &restart;
        VMI_control(tx, &c);
        EXPECT_EQ(tm->signal->shortTraining, 0);
        EXPECT_EQ(tm->signal->rate, 1);
        EXPECT_EQ(tm->signal->tep, 1);
        VMI_delete(tx);

        FAX_RX_CONFIG r = V17RX_CFG;
        r.bitRate = 12000;
        r.mode = static_cast<int16_t>(r.mode | FAX_RX_SHORT_TRAINING);
        VMI_CONFIG rc = vmi_link::config(VMI_SLOT_V17_RX, VMI_PACK_SIMPLE, 1);
        rc.modemConfig = &r;
        VMI *rx = VMI_create(nullptr, &rc);
        ASSERT_NE(rx, nullptr);
        V17RX *rm = static_cast<V17RX *>(rx->modem.modem);
        EXPECT_EQ(rm->cfg.spare, 1);
        EXPECT_EQ(rm->cfg.mode, V17RX_CFG.mode);
        EXPECT_EQ(rm->signal->slicing.dec.shortTraining, 1);
        FAX_MODEM_CONTROL again = {FAX_CONTROL_RESTART, 0, 0.0f, 0, 7200};
        c.modemControl = &again;
        VMI_control(rx, &c);
        EXPECT_EQ(rm->signal->slicing.dec.shortTraining, 0);
        EXPECT_EQ(rm->signal->rate, 0);
        again.options = FAX_OPTION_SHORT_TRAINING;
        VMI_control(rx, &c);
        EXPECT_EQ(rm->signal->slicing.dec.shortTraining, 1);
        VMI_delete(rx);
    });
}

TEST_F(FaxVmi, CreatesThatRunOutOfMemoryKeepNothing)
{
    for (int slot :
         {VMI_SLOT_NULL, VMI_SLOT_V21_TX, VMI_SLOT_V21_RX, VMI_SLOT_V17_TX, VMI_SLOT_V17_RX}) {
        for (int n = 0; n < 40; ++n) {
            fake_core_state.failAfter = n;
            VMI *v = nullptr;
            in_float([&] {
                VMI_CONFIG c = vmi_link::config(slot, VMI_PACK_HDLC, 1);
                v = VMI_create(nullptr, &c);
            });
            fake_core_state.failAfter = -1;
            if (v) {
                in_float([&] { VMI_delete(v); });
                break;
            }
            EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << "slot " << slot;
        }
    }
}

} // namespace
