// The Class 1 engine's states: the answer and calling tones, the frames
// it sends and receives over V.21 with spandsp's modem and HDLC at the
// far end, silence, and the failures each state reports.
#include "engine/tests/engine_link.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using engine_link::Bytes;
using engine_link::Session;

class FaxEngine : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = v21_link::usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

double block_power(const std::vector<int16_t> &x)
{
    double sum = 0;
    for (int16_t v : x)
        sum += static_cast<double>(v) * v;
    return sum / static_cast<double>(x.size());
}

const Bytes kNonFinal = {0xff, 0x03, 0x80, 0x00, 0xce, 0xf4, 0x80, 0x80, 0x81, 0x80, 0x80};
const Bytes kFinal = {0xff, 0x13, 0x40, 0x31, 0x32, 0x33, 0x34, 0x20, 0x20, 0x20};

TEST_F(FaxEngine, AnsweringSendsCedThenSilenceThenFlags)
{
    Session s(2, 30);
    ASSERT_NE(s.e, nullptr);
    EXPECT_EQ(s.state(), FAX_ANSWER_TONE);
    modem_connect_tones_rx_state_t *ced = modem_connect_tones_rx_init(
        nullptr, MODEM_CONNECT_TONES_FAX_CED_OR_PREAMBLE, nullptr, nullptr);
    int cedBlocks = 0, heard = 0;
    for (int b = 0; b < 150; ++b) {
        EXPECT_EQ(s.block(), FAX_CLASS1_NO_MESSAGE);
        modem_connect_tones_rx(ced, s.tx.data(), FAX_CLASS1_BLOCK_SAMPLES);
        cedBlocks += block_power(s.tx) > 1e5;
        if (modem_connect_tones_rx_get(ced) == MODEM_CONNECT_TONES_FAX_CED)
            heard = 1;
    }
    EXPECT_EQ(cedBlocks, 150); // 3 s of tone
    EXPECT_EQ(heard, 1);
    modem_connect_tones_rx_free(ced);
    // Four blocks of silence, then CONNECT and the flags.
    int blocks = 0;
    for (; blocks < 10; ++blocks) {
        const int32_t r = s.block();
        if (r == FAX_CLASS1_CONNECT)
            break;
        EXPECT_EQ(r, FAX_CLASS1_NO_MESSAGE);
        EXPECT_EQ(block_power(s.tx), 0.0);
    }
    EXPECT_EQ(blocks, 3); // the fourth silent block gives CONNECT
    EXPECT_EQ(block_power(s.tx), 0.0);
    EXPECT_EQ(s.state(), FAX_PREAMBLE);
    s.block();
    EXPECT_GT(block_power(s.tx), 1e5);
}

TEST_F(FaxEngine, CallingSendsCngWhileItWaits)
{
    Session s(1, 1); // S7 of a second: with the calling tone the wait goes on
    ASSERT_NE(s.e, nullptr);
    EXPECT_EQ(s.state(), FAX_HDLC_LOOK_CARRIER);
    modem_connect_tones_rx_state_t *cng =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, nullptr, nullptr);
    std::vector<int> on;
    int heard = 0;
    for (int b = 0; b < 400; ++b) {
        EXPECT_EQ(s.block(), FAX_CLASS1_NO_MESSAGE);
        modem_connect_tones_rx(cng, s.tx.data(), FAX_CLASS1_BLOCK_SAMPLES);
        if (modem_connect_tones_rx_get(cng) == MODEM_CONNECT_TONES_FAX_CNG)
            heard = 1;
        on.push_back(block_power(s.tx) > 1e5);
    }
    modem_connect_tones_rx_free(cng);
    EXPECT_EQ(heard, 1);
    // Runs of tone and silence: 0.5 s on (25 blocks), 3 s off (150).
    std::vector<int> runs;
    int run = 1;
    for (size_t i = 1; i < on.size(); ++i) {
        if (on[i] == on[i - 1]) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(on[0], 1);
    EXPECT_EQ(runs[0], 26);
    EXPECT_EQ(runs[1], 151);
    EXPECT_EQ(runs[2], 26);
    EXPECT_EQ(s.state(), FAX_HDLC_LOOK_CARRIER);
}

TEST_F(FaxEngine, SilenceCommandsWaitAsAsked)
{
    struct Case {
        uint32_t command, parameter;
        int blocks;
    } cases[] = {
        {FAX_CMD_TS, 0, 1}, {FAX_CMD_TS, 1, 1}, {FAX_CMD_TS, 20, 10},
        {FAX_CMD_RS, 0, 1}, {FAX_CMD_RS, 8, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.parameter);
        Session s(2, 30);
        s.command(c.command, c.parameter);
        int blocks = 0;
        EXPECT_EQ(s.until_result(100, &blocks), FAX_CLASS1_OK_NO_CARRIER);
        EXPECT_EQ(blocks, c.blocks);
    }
    // The largest parameter waits without wrapping round.
    Session s(2, 30);
    s.command(FAX_CMD_TS, 0xffffffffu);
    EXPECT_EQ(s.until_result(500), FAX_CLASS1_NO_MESSAGE);
    EXPECT_EQ(s.e->counter, 0xffffffffu / 2 - 500);
}

// The engine's samples into spandsp's V.21 receiver and HDLC.
struct FarReceiver {
    std::vector<Bytes> frames;
    hdlc_rx_state_t *hdlc;
    fsk_rx_state_t *fsk;
    v21_link::BitSink sink;
    FarReceiver()
    {
        auto handler = [](void *user, const uint8_t *pkt, int len, int ok) {
            if (len >= 0 && ok)
                static_cast<std::vector<Bytes> *>(user)->push_back(Bytes(pkt, pkt + len));
        };
        hdlc = hdlc_rx_init(nullptr, false, false, 2, handler, &frames);
        sink = [this](int bit) { hdlc_rx_put_bit(hdlc, bit); };
        fsk = fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC,
                          v21_link::put_bit, &sink);
    }
    ~FarReceiver()
    {
        fsk_rx_free(fsk);
        hdlc_rx_free(hdlc);
    }
    void hear(std::vector<int16_t> &x) { fsk_rx(fsk, x.data(), static_cast<int>(x.size())); }
};

TEST_F(FaxEngine, FramesFromTheDteReachTheFarEnd)
{
    Session s(2, 30);
    FarReceiver far;
    auto listen = [&] { far.hear(s.tx); };
    EXPECT_EQ(s.until_result(200, nullptr, listen), FAX_CLASS1_CONNECT);
    // A non-final frame: CONNECT after it; the final one: OK.
    s.fromDte = engine_link::dte_frame(kNonFinal);
    int blocks = 0;
    EXPECT_EQ(s.until_result(400, &blocks, listen), FAX_CLASS1_CONNECT);
    s.fromDte = engine_link::dte_frame(kFinal);
    EXPECT_EQ(s.until_result(400, &blocks, listen), FAX_CLASS1_OK_NO_CARRIER);
    EXPECT_EQ(s.state(), FAX_IDLE);
    for (int b = 0; b < 5; ++b) {
        s.block();
        listen();
    }
    ASSERT_EQ(far.frames.size(), 2u);
    EXPECT_EQ(far.frames[0], kNonFinal);
    EXPECT_EQ(far.frames[1], kFinal);
}

TEST_F(FaxEngine, FramesTheEngineCannotSendAnswerError)
{
    Bytes overlong(FAX_FRAME_OCTETS + 1, 0x41);
    overlong[1] = 0x13;
    struct Case {
        const char *name;
        Bytes frame;
    } cases[] = {{"an empty frame", {}}, {"a frame longer than V.21 takes", overlong}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s(2, 30);
        EXPECT_EQ(s.until_result(200), FAX_CLASS1_CONNECT);
        s.fromDte = engine_link::dte_frame(c.frame);
        EXPECT_EQ(s.until_result(400), FAX_CLASS1_ERROR);
        EXPECT_EQ(s.state(), FAX_IDLE);
    }
    // The longest frame V.21 takes goes out.
    Bytes longest(FAX_FRAME_OCTETS, 0x41);
    longest[1] = 0x13;
    Session s(2, 30);
    EXPECT_EQ(s.until_result(200), FAX_CLASS1_CONNECT);
    s.fromDte = engine_link::dte_frame(longest);
    EXPECT_EQ(s.until_result(400), FAX_CLASS1_OK_NO_CARRIER);
}

TEST_F(FaxEngine, APreambleWithoutAFrameGivesUp)
{
    Session s(2, 30);
    EXPECT_EQ(s.until_result(200), FAX_CLASS1_CONNECT);
    int blocks = 0;
    EXPECT_EQ(s.until_result(400, &blocks), FAX_CLASS1_ERROR_NO_CARRIER);
    EXPECT_EQ(blocks, 40000 / 160 + 1);
}

// spandsp's V.21 transmitter and HDLC on the frames, into the engine's
// receive blocks; bad: the frame's FCS spoiled.
struct FarSender {
    hdlc_tx_state_t *hdlc;
    fsk_tx_state_t *fsk;
    v21_link::BitSource source;
    bool on = true;
    std::vector<int> raw; // bits sent ahead of spandsp's HDLC
    FarSender()
    {
        hdlc = hdlc_tx_init(nullptr, false, 1, false, nullptr, nullptr);
        source = [this] {
            if (!raw.empty()) {
                const int bit = raw.front();
                raw.erase(raw.begin());
                return bit;
            }
            return on ? hdlc_tx_get_bit(hdlc) : 1;
        };
        fsk = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], v21_link::get_bit, &source);
    }
    ~FarSender()
    {
        fsk_tx_free(fsk);
        hdlc_tx_free(hdlc);
    }
    std::vector<int16_t> block()
    {
        std::vector<int16_t> x(FAX_CLASS1_BLOCK_SAMPLES);
        if (on)
            fsk_tx(fsk, x.data(), FAX_CLASS1_BLOCK_SAMPLES);
        return x;
    }
};

TEST_F(FaxEngine, FramesFromTheFarEndReachTheDte)
{
    Session s(2, 30);
    s.command(FAX_CMD_RH, 3);
    FarSender far;
    int32_t result = 0;
    int b = 0;
    for (; b < 100 && result != FAX_CLASS1_CONNECT; ++b) {
        std::vector<int16_t> x = far.block();
        result = s.block(x.data());
    }
    ASSERT_EQ(result, FAX_CLASS1_CONNECT);
    // A second of flags, as T.30 sends ahead of its first frame.
    for (b = 0; b < 50; ++b) {
        std::vector<int16_t> x = far.block();
        EXPECT_EQ(s.block(x.data()), FAX_CLASS1_NO_MESSAGE);
    }
    hdlc_tx_frame(far.hdlc, kNonFinal.data(), kNonFinal.size());
    for (result = 0, b = 0; b < 200 && result == FAX_CLASS1_NO_MESSAGE; ++b) {
        std::vector<int16_t> x = far.block();
        result = s.block(x.data());
    }
    ASSERT_EQ(result, FAX_CLASS1_OK);
    // The octets, the two FCS octets, DLE ETX.
    ASSERT_EQ(s.toDte.size(), kNonFinal.size() + 4);
    EXPECT_EQ(Bytes(s.toDte.begin(), s.toDte.begin() + kNonFinal.size()), kNonFinal);
    EXPECT_EQ(Bytes(s.toDte.end() - 2, s.toDte.end()), (Bytes{FAX_DLE, FAX_ETX}));
    // RH again on the same carrier: CONNECT on the next block.
    s.toDte.clear();
    s.command(FAX_CMD_RH, 3);
    std::vector<int16_t> x = far.block();
    EXPECT_EQ(s.block(x.data()), FAX_CLASS1_CONNECT);
    hdlc_tx_frame(far.hdlc, kFinal.data(), kFinal.size());
    for (result = 0, b = 0; b < 200 && result == FAX_CLASS1_NO_MESSAGE; ++b) {
        x = far.block();
        result = s.block(x.data());
    }
    ASSERT_EQ(result, FAX_CLASS1_OK);
    EXPECT_EQ(Bytes(s.toDte.begin(), s.toDte.begin() + kFinal.size()), kFinal);
    // The carrier ends: nothing more to say after the frame's OK.
    far.on = false;
    for (result = 0, b = 0; b < 50 && result == FAX_CLASS1_NO_MESSAGE; ++b) {
        x = far.block();
        result = s.block(x.data());
    }
    EXPECT_EQ(result, FAX_CLASS1_NO_CARRIER_NO_MESSAGE);
    EXPECT_EQ(s.state(), FAX_IDLE);
}

TEST_F(FaxEngine, ReceiveFailures)
{
    // No carrier within S7 (no calling tone after an answer).
    {
        Session s(2, 2);
        s.command(FAX_CMD_RH, 3);
        int blocks = 0;
        EXPECT_EQ(s.until_result(500, &blocks), FAX_CLASS1_NO_CARRIER);
        EXPECT_EQ(blocks, 2 * 50 + 1);
    }
    // A DTE byte ends the wait with OK.
    {
        Session s(2, 30);
        s.command(FAX_CMD_RH, 3);
        s.block();
        s.fromDte = {0x41};
        s.ask = 5;
        EXPECT_EQ(s.block(), FAX_CLASS1_OK);
        EXPECT_EQ(s.toDte, (Bytes{FAX_DLE, FAX_ETX}));
    }
    // Carrier lost inside a frame: DLE ETX, then ERROR_NO_CARRIER.
    {
        Session s(2, 30);
        s.command(FAX_CMD_RH, 3);
        FarSender far;
        int32_t result = 0;
        for (int b = 0; b < 100 && result != FAX_CLASS1_CONNECT; ++b) {
            std::vector<int16_t> x = far.block();
            result = s.block(x.data());
        }
        ASSERT_EQ(result, FAX_CLASS1_CONNECT);
        hdlc_tx_frame(far.hdlc, kNonFinal.data(), kNonFinal.size());
        for (int b = 0; b < 5; ++b) {
            std::vector<int16_t> x = far.block();
            s.block(x.data());
        }
        far.on = false;
        result = 0;
        for (int b = 0; b < 50 && result == FAX_CLASS1_NO_MESSAGE; ++b) {
            std::vector<int16_t> x = far.block();
            result = s.block(x.data());
        }
        EXPECT_EQ(result, FAX_CLASS1_ERROR_NO_CARRIER);
        EXPECT_EQ(s.toDte, (Bytes{FAX_DLE, FAX_ETX}));
    }
    // A frame whose FCS fails: ERROR after it.
    {
        Session s(2, 30);
        s.command(FAX_CMD_RH, 3);
        FarSender far;
        for (int b = 0; b < 60; ++b) {
            std::vector<int16_t> x = far.block();
            s.block(x.data());
        }
        // The octets between flags, LSB first (no run of five ones to
        // stuff), with an FCS of zeros.
        for (uint8_t o : Bytes{0x7e, 0x55, 0x13, 0x40, 0x31, 0x00, 0x00, 0x7e})
            for (int i = 0; i < 8; ++i)
                far.raw.push_back((o >> i) & 1);
        int32_t result = 0;
        for (int b = 0; b < 60 && result == FAX_CLASS1_NO_MESSAGE; ++b) {
            std::vector<int16_t> x = far.block();
            result = s.block(x.data());
        }
        EXPECT_EQ(result, FAX_CLASS1_ERROR);
        EXPECT_TRUE(s.toDte.empty());
    }
    // No next frame within 250 blocks after a non-final one.
    {
        Session s(2, 30);
        EXPECT_EQ(s.until_result(200), FAX_CLASS1_CONNECT);
        s.fromDte = engine_link::dte_frame(kNonFinal);
        EXPECT_EQ(s.until_result(400), FAX_CLASS1_CONNECT);
        int blocks = 0;
        EXPECT_EQ(s.until_result(400, &blocks), FAX_CLASS1_ERROR_ON_HOOK);
        EXPECT_EQ(blocks, 251 - 3);
    }
    // A modulation outside the table: ERROR on the next block, nothing changed.
    {
        Session s(2, 30);
        s.command(FAX_CMD_TS, 100);
        s.command(FAX_CMD_TM, 3);
        EXPECT_EQ(s.block(), FAX_CLASS1_ERROR);
        EXPECT_EQ(s.state(), FAX_SEND_SILENCE);
        s.command(FAX_CMD_RM, 99);
        EXPECT_EQ(s.block(), FAX_CLASS1_ERROR);
        EXPECT_EQ(s.state(), FAX_SEND_SILENCE);
    }
}

TEST_F(FaxEngine, CreatesThatRunOutOfMemoryKeepNothing)
{
    for (int n = 0; n < 60; ++n) {
        fake_core_state.failAfter = n;
        FaxClass1Engine *e = nullptr;
        in_float([&] {
            FaxClass1Config c = {2, 30};
            e = fax_class1_create(nullptr, &c);
        });
        fake_core_state.failAfter = -1;
        if (e) {
            in_float([&] { fax_class1_delete(e); });
            break;
        }
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << n;
    }
}

// State 16, which no transition enters: silence, then OK_NO_CARRIER and
// idle on the third block without a V.21 carrier, or on the sixteenth
// while one is heard.
TEST_F(FaxEngine, TheHdlcTransmitOffStateWaitsForTheCarrierToEnd)
{
    for (bool carrier : {false, true}) {
        SCOPED_TRACE(carrier ? "carrier" : "silence");
        Session s(1, 30);
        FarSender far;
        far.on = carrier;
        // The V.21 receiver set going on the far end's flags first.
        for (int b = 0; b < 20; ++b) {
            std::vector<int16_t> x = far.block();
            s.block(x.data());
        }
        s.e->state = FAX_HDLC_TX_OFF;
        s.e->counter = 0;
        int blocks = 0;
        int32_t result = FAX_CLASS1_NO_MESSAGE;
        while (result == FAX_CLASS1_NO_MESSAGE && blocks < 40) {
            std::vector<int16_t> x = far.block();
            result = s.block(x.data());
            ++blocks;
            if (result == FAX_CLASS1_NO_MESSAGE) {
                EXPECT_LT(block_power(s.tx), 1.0);
            }
        }
        EXPECT_EQ(result, FAX_CLASS1_OK_NO_CARRIER);
        EXPECT_EQ(blocks, carrier ? 16 : 3);
        EXPECT_EQ(s.state(), FAX_IDLE);
    }
}

} // namespace
