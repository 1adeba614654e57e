// The calling side of V.8bis against a far answerer made of spandsp's
// parts: its tones from tone_gen, its capabilities list from hdlc_tx into
// fsk_tx (channel 1), and our mode-select message read back by fsk_rx
// (channel 2) into hdlc_rx.  A table of capabilities lists, each under the
// four settings of 56K and second-mode permission; a bad check, an answer
// tone instead, silence and the answering side's time-out; and the
// message receiver's framing limits on bit strings.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v8bis.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/power_meter.h>

#include <spandsp/fsk.h>
#include <spandsp/hdlc.h>
#include <spandsp/tone_generate.h>
}

namespace
{

class V8bisTest : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override
    {
        V8bis_delete();
        linux24::shutdown();
    }
};

const int kBlock = 160;

using Octets = std::vector<uint8_t>;

// A capabilities list (type 2, revision 1) of 19 octets: bit 14 says it
// carries 56K information; with no parameter blocks to skip, the 56K
// octets are 16 (bits 88 and 89 of its part), 17 (bit 102) and 18 (the
// variant-2 pattern in bits 104 to 111).
Octets capabilities(bool info, bool usable, bool second, bool pattern, bool kept = true)
{
    Octets m(19, 0x00);
    m[0] = 0x12;
    m[1] = uint8_t((info ? 0x40 : 0) | (kept ? 0x08 : 0));
    m[16] = uint8_t(second ? 0x03 : 0);
    m[17] = uint8_t(usable ? 0x40 : 0);
    m[18] = uint8_t(pattern ? 0x55 : 0x01);
    return m;
}

const Octets kTable[4] = {
    {0x11, 0xc9, 0x80, 0x80, 0x80, 0x09, 0xb5, 0x02, 0x00, 0x94, 0x81, 0x81, 0x02, 0x47, 0x82},
    {0x11, 0xc9, 0x80, 0x80, 0x80, 0x09, 0xb5, 0x02, 0x00, 0x80, 0x81, 0x80, 0x00, 0x47, 0x82},
    {0x11, 0xc9, 0x80, 0x80, 0x80, 0x07, 0xb5, 0x02, 0x00, 0x94, 0x81, 0x81, 0xa7},
    {0x11, 0x81, 0x80, 0x80, 0x81, 0x86, 0x90, 0xc0},
};

Octets patched(uint8_t second)
{
    Octets m = kTable[0];
    m[1] = second;
    m[12] = 0;
    return m;
}

struct Frame {
    Octets octets;
    bool good;
};

// The far answerer.
struct FarEnd {
    enum Phase { kTones, kWaitOurTones, kMessage, kListen, kAnswerTone, kSilent };

    explicit FarEnd(Phase start = kTones) : phase(start)
    {
        pairDesc = tone_gen_descriptor_init(nullptr, 1375, -10, 2002, -10, 400, 0, 0, 0, 0);
        toneDesc = tone_gen_descriptor_init(nullptr, 400, -10, 0, 0, 100, 0, 0, 0, 0);
        answerDesc = tone_gen_descriptor_init(nullptr, 2100, -10, 0, 0, 60000, 0, 0, 0, 0);
        answer = tone_gen_init(nullptr, answerDesc);
        restart();
        phase = start;
        fskTx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH1], getBit, this);
        fskRx =
            fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC, putBit, this);
        hdlcRx = hdlc_rx_init(nullptr, 0, 1, 2, frameHandler, this);
    }
    ~FarEnd()
    {
        fsk_tx_free(fskTx);
        fsk_rx_free(fskRx);
        hdlc_rx_free(hdlcRx);
        if (hdlcTx)
            hdlc_tx_free(hdlcTx);
        tone_gen_free(pair);
        tone_gen_free(tone);
        tone_gen_free(answer);
        tone_gen_descriptor_free(pairDesc);
        tone_gen_descriptor_free(toneDesc);
        tone_gen_descriptor_free(answerDesc);
    }

    void startMessage()
    {
        if (hdlcTx)
            hdlc_tx_free(hdlcTx);
        hdlcTx = hdlc_tx_init(nullptr, 0, 1, 0, underflow, this);
        hdlc_tx_flags(hdlcTx, 3);
        hdlc_tx_frame(hdlcTx, message.data(), message.size());
        if (corrupt) {
            EXPECT_EQ(hdlc_tx_corrupt_frame(hdlcTx), 0);
        }
        bitsSent = 0;
        afterFrame = -1;
        phase = kMessage;
    }

    static int getBit(void *user)
    {
        FarEnd *f = static_cast<FarEnd *>(user);
        if (f->bitsSent++ < 20)
            return 1;
        if (f->afterFrame >= 0 && ++f->afterFrame > 16)
            return 1;
        return hdlc_tx_get_bit(f->hdlcTx);
    }
    static void underflow(void *user)
    {
        FarEnd *f = static_cast<FarEnd *>(user);
        if (f->afterFrame < 0)
            f->afterFrame = 0;
    }
    static void putBit(void *user, int bit)
    {
        if (bit >= 0)
            hdlc_rx_put_bit(static_cast<FarEnd *>(user)->hdlcRx, bit);
    }
    static void frameHandler(void *user, const uint8_t *msg, int len, int ok)
    {
        if (len > 0)
            static_cast<FarEnd *>(user)->frames.push_back({Octets(msg, msg + len), ok != 0});
    }

    // Our block in, the far end's next block out.
    void step(const float *ours, int16_t *out)
    {
        std::vector<int16_t> in(kBlock);
        double energy = 0;
        for (int i = 0; i < kBlock; ++i) {
            in[i] = int16_t(ours[i]);
            energy += double(ours[i]) * ours[i];
        }
        fsk_rx(fskRx, in.data(), kBlock);
        const bool loud = energy > kBlock * 1000.0 * 1000.0;
        for (int i = 0; i < kBlock; ++i)
            out[i] = 0;
        switch (phase) {
        case kTones:
            if (toneBlocks < 20)
                tone_gen(pair, out, kBlock);
            else
                tone_gen(tone, out, kBlock);
            if (++toneBlocks == 25) {
                phase = kWaitOurTones;
                heardUs = false;
                quiet = 0;
            }
            break;
        case kWaitOurTones:
            if (loud)
                heardUs = true;
            else if (heardUs && ++quiet >= 2) {
                if (answerInsteadOfList)
                    phase = kAnswerTone;
                else
                    startMessage();
            }
            break;
        case kMessage:
            fsk_tx(fskTx, out, kBlock);
            if (afterFrame > 16)
                phase = kListen;
            break;
        case kAnswerTone:
            ++answerBlocks;
            tone_gen(answer, out, kBlock);
            break;
        default:
            break;
        }
    }

    void restart()
    {
        if (pair)
            tone_gen_free(pair);
        if (tone)
            tone_gen_free(tone);
        pair = tone_gen_init(nullptr, pairDesc);
        tone = tone_gen_init(nullptr, toneDesc);
        toneBlocks = 0;
        phase = kTones;
    }

    Phase phase;
    Octets message;
    bool corrupt = false, answerInsteadOfList = false;
    long answerBlocks = 0;
    tone_gen_descriptor_t *pairDesc, *toneDesc, *answerDesc;
    tone_gen_state_t *pair = nullptr, *tone = nullptr, *answer;
    fsk_tx_state_t *fskTx;
    fsk_rx_state_t *fskRx;
    hdlc_tx_state_t *hdlcTx = nullptr;
    hdlc_rx_state_t *hdlcRx;
    int toneBlocks = 0, quiet = 0;
    bool heardUs = false;
    long bitsSent = 0;
    int afterFrame = -1;
    std::vector<Frame> frames;
};

// Runs the exchange until it ends or the blocks run out; its result and
// the number of blocks it took.
int exchange(FarEnd &far, long maxBlocks, long *blocksTaken = nullptr)
{
    std::vector<int16_t> line(kBlock, 0);
    std::vector<float> in(kBlock), out(kBlock, 0.0f);
    int status = 0;
    long b = 0;
    for (; b < maxBlocks && status == 0; ++b) {
        for (int i = 0; i < kBlock; ++i)
            in[i] = line[i];
        status = V8bis_progress(in.data(), kBlock, out.data(), kBlock);
        far.step(out.data(), line.data());
    }
    if (blocksTaken)
        *blocksTaken = b;
    return status;
}

TEST_F(V8bisTest, CapabilitiesListsUnderEachPermission)
{
    enum { kNone = -1, kPatchedC9 = 4, kPatchedC1 = 5 };
    const struct {
        const char *name;
        Octets list;
        // Result and mode-select message for 56K allowed/not, second
        // mode allowed/not: [allow56K][allowSecond].
        int result[2][2];
        int sent[2][2];
    } cases[] = {
        {"no 56K information",
         capabilities(false, true, true, true),
         {{4, 4}, {4, 4}},
         {{kNone, kNone}, {kNone, kNone}}},
        {"56K usable", capabilities(true, true, false, false), {{2, 2}, {4, 4}}, {{3, 3}, {0, 0}}},
        {"56K not usable",
         capabilities(true, false, true, false),
         {{2, 2}, {2, 2}},
         {{3, 3}, {3, 3}}},
        {"second mode offered",
         capabilities(true, true, true, false),
         {{2, 5}, {4, 5}},
         {{3, 2}, {0, 1}}},
        {"variant-2 pattern",
         capabilities(true, true, true, true),
         {{2, 5}, {4, 5}},
         {{3, 2}, {kPatchedC9, 1}}},
        {"variant-2 pattern, bit 11 clear",
         capabilities(true, true, true, true, false),
         {{2, 5}, {4, 5}},
         {{3, 2}, {kPatchedC1, 1}}},
    };
    for (const auto &c : cases)
        for (int allow56K = 0; allow56K < 2; ++allow56K)
            for (int allowSecond = 0; allowSecond < 2; ++allowSecond) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", 56K " << allow56K << ", second mode " << allowSecond);
                ASSERT_NE(V8bis_create(0, allow56K, allowSecond), nullptr);
                FarEnd far;
                far.message = c.list;
                const int result = exchange(far, 8 * 8000 / kBlock);
                EXPECT_EQ(result, c.result[allow56K][allowSecond]);
                // Our last message has left before the result.
                const int sent = c.sent[allow56K][allowSecond];
                for (int b = 0; b < 10; ++b)
                    exchange(far, 1);
                if (sent == kNone) {
                    EXPECT_TRUE(far.frames.empty());
                    continue;
                }
                ASSERT_EQ(far.frames.size(), 1u);
                EXPECT_TRUE(far.frames[0].good);
                const Octets want = sent == kPatchedC9   ? patched(0xC9)
                                    : sent == kPatchedC1 ? patched(0xC1)
                                                         : kTable[sent];
                EXPECT_EQ(far.frames[0].octets, want);
            }
}

TEST_F(V8bisTest, BadCheckIsAnsweredWithTypeEightAndTheExchangeStartsOver)
{
    // A bad check under each permission, then another message type.
    for (int round = 0; round < 5; ++round) {
        const bool corrupt = round < 4;
        const int allow56K = round < 4 ? round & 1 : 1, allowSecond = round >> 1 & 1;
        SCOPED_TRACE(testing::Message() << (corrupt ? "bad check" : "another message type")
                                        << ", 56K " << allow56K << ", second " << allowSecond);
        ASSERT_NE(V8bis_create(0, allow56K, allowSecond), nullptr);
        FarEnd far;
        far.corrupt = corrupt;
        // Not a bad check: an acknowledgement in place of the list.
        far.message = corrupt ? capabilities(true, true, false, false) : Octets{0x14, 0, 0};
        EXPECT_EQ(exchange(far, 4 * 8000 / kBlock), 0);
        for (int b = 0; b < 200 && far.frames.empty(); ++b)
            ASSERT_EQ(exchange(far, 1), 0);
        ASSERT_EQ(far.frames.size(), 1u);
        EXPECT_TRUE(far.frames[0].good);
        EXPECT_EQ(far.frames[0].octets, Octets{0x18});
        // Started over: waiting for the tones; a second round, with a good
        // list, finishes.
        for (int b = 0; b < 5; ++b)
            ASSERT_EQ(exchange(far, 1), 0);
        EXPECT_EQ(V8bisOrg_obj->state, V8BIS_ST_WAIT_TONE);
        far.corrupt = false;
        far.message = capabilities(true, true, false, false);
        far.restart();
        EXPECT_EQ(exchange(far, 8 * 8000 / kBlock), allow56K ? 4 : 2);
        for (int b = 0; b < 10; ++b)
            exchange(far, 1);
        ASSERT_EQ(far.frames.size(), 2u);
        EXPECT_TRUE(far.frames[1].good);
        EXPECT_EQ(far.frames[1].octets, kTable[allow56K ? 0 : 3]);
    }
}

TEST_F(V8bisTest, AnswerToneInsteadEndsTheExchange)
{
    for (int allow56K = 0; allow56K < 2; ++allow56K)
        for (int allowSecond = 0; allowSecond < 2; ++allowSecond) {
            SCOPED_TRACE(testing::Message() << "56K " << allow56K << ", second " << allowSecond);
            // In place of the tones: 15 blocks of the tone, and the
            // prefilter's and detector's start.
            ASSERT_NE(V8bis_create(0, allow56K, allowSecond), nullptr);
            FarEnd first(FarEnd::kAnswerTone);
            EXPECT_EQ(exchange(first, 100), 4);
            EXPECT_GE(first.answerBlocks, 15);
            EXPECT_LE(first.answerBlocks, 20);
            // In place of the capabilities list: at once when 56K is
            // allowed, else only once the list's 5 s are over and the
            // exchange has started over.
            ASSERT_NE(V8bis_create(0, allow56K, allowSecond), nullptr);
            FarEnd far;
            far.answerInsteadOfList = true;
            EXPECT_EQ(exchange(far, 10 * 8000 / kBlock), 4);
            if (allow56K) {
                EXPECT_GE(far.answerBlocks, 15);
                EXPECT_LE(far.answerBlocks, 20);
            } else {
                EXPECT_GE(far.answerBlocks, 5 * 8000 / kBlock);
                EXPECT_LE(far.answerBlocks, 5 * 8000 / kBlock + 25);
            }
            EXPECT_TRUE(far.frames.empty());
        }
}

TEST_F(V8bisTest, SilenceTimesOutAfterFifteenSeconds)
{
    for (uint32_t side : {0u, 1u, 2u, 3u, 4u}) {
        // Side 0 under each permission, then the answering side.
        SCOPED_TRACE(side);
        ASSERT_NE(V8bis_create(side < 4 ? 0 : 1, side & 1, side >> 1 & 1), nullptr);
        std::vector<float> in(kBlock, 0.0f), out(kBlock, 1.0f);
        // 119999 samples are within the exchange's time; the block that
        // passes them ends it.
        const long within = 119999 / kBlock;
        for (long b = 0; b < within; ++b) {
            ASSERT_EQ(V8bis_progress(in.data(), kBlock, out.data(), kBlock), 0) << b;
            for (float v : out)
                ASSERT_EQ(v, 0.0f);
        }
        EXPECT_EQ(V8bis_progress(in.data(), kBlock, out.data(), kBlock), 3);
    }
}

// Bits of octets, least significant first, with inserted zeros.
std::vector<uint32_t> framed(const Octets &octets, bool goodCheck, int flagsBefore = 3)
{
    std::vector<uint32_t> bits(10, 1);
    const auto flag = [&] {
        for (int k = 0; k < 8; ++k)
            bits.push_back((0x7E >> k) & 1);
    };
    for (int f = 0; f < flagsBefore; ++f)
        flag();
    uint16_t crc = 0xFFFF;
    int ones = 0;
    const auto put = [&](int bit) {
        bits.push_back(uint32_t(bit));
        ones = bit ? ones + 1 : 0;
        if (ones == 5) {
            bits.push_back(0);
            ones = 0;
        }
    };
    for (uint8_t o : octets)
        for (int k = 0; k < 8; ++k) {
            const int bit = (o >> k) & 1;
            crc = ((crc ^ bit) & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
            put(bit);
        }
    crc = uint16_t(~crc ^ (goodCheck ? 0 : 1));
    for (int k = 0; k < 16; ++k)
        put((crc >> k) & 1);
    flag();
    flag();
    return bits;
}

TEST(V8bisReceiverTest, FramingLimits)
{
    const struct {
        const char *name;
        std::vector<uint32_t> bits;
        bool complete, good;
        int length;
    } cases[] = {
        {"good frame", framed({0x12, 0x40, 0x00}, true), true, true, 40},
        {"two flags are enough", framed({0x12, 0x40, 0x00}, true, 2), true, true, 40},
        {"seven flags", framed({0x12, 0x40, 0x00}, true, 7), true, true, 40},
        {"eight flags", framed({0x12, 0x40, 0x00}, true, 8), true, false, 0},
        {"one flag is no frame", framed({0x12, 0x40, 0x00}, true, 1), false, false, 0},
        {"bad check", framed({0x12, 0x40, 0x00}, false), true, false, 40},
        {"shorter than 24 bits", framed({}, true), true, false, 16},
        {"512 bits", framed(Octets(62, 0x81), true), true, true, 512},
        {"more than 512 bits", framed(Octets(63, 0x81), true), true, false, 519},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        V8bisReceiver r;
        r.reset();
        r.put(c.bits.data(), int(c.bits.size()));
        EXPECT_EQ(r.complete, c.complete);
        EXPECT_EQ(r.good, c.good);
        if (c.complete) {
            EXPECT_EQ(r.length, c.length);
        }
    }
    // An odd length: a bit more after whole octets.
    std::vector<uint32_t> odd = framed({0x12, 0x40, 0x00}, true);
    odd.insert(odd.begin() + 10 + 24 + 3, 0);
    V8bisReceiver r;
    r.reset();
    r.put(odd.data(), int(odd.size()));
    EXPECT_TRUE(r.complete);
    EXPECT_FALSE(r.good);
}

TEST_F(V8bisTest, CapabilityCheckReadsNothingPastTheMessage)
{
    ASSERT_NE(V8bis_create(0, 1, 1), nullptr);
    V8bisOrg *org = V8bisOrg_obj;
    const auto bitsOf = [](const Octets &octets) {
        std::vector<uint8_t> bits;
        for (uint8_t o : octets)
            for (int k = 0; k < 8; ++k)
                bits.push_back((o >> k) & 1);
        return bits;
    };
    // Six parameter blocks to skip in a message that ends at octet 5, or
    // has fewer block ends than it asks to skip: the 56K bits beyond the
    // end read as 0 (not usable), and each buffer is exactly the message.
    for (const Octets &m : {Octets{0x12, 0x40, 0, 0, 0x6F}, Octets{0x12, 0x40, 0, 0, 0x6F, 0x80},
                            Octets{0x12, 0x40, 0, 0, 0x6F, 0x80, 0x01, 0x80}}) {
        SCOPED_TRACE(m.size());
        const std::vector<uint8_t> bits = bitsOf(m);
        auto heap = std::make_unique<uint8_t[]>(bits.size());
        std::copy(bits.begin(), bits.end(), heap.get());
        EXPECT_TRUE(org->check56Kinfo(heap.get(), int(bits.size())));
        EXPECT_EQ(org->usable56K, 0u);
        EXPECT_EQ(org->secondModeOffered, 0u);
    }
    // The 56K octets in place after one skipped block are read.
    Octets m = capabilities(true, true, true, false);
    m[4] = 0x01; // one block: octets 5 … 5 (bit 7 set)
    m[5] = 0x80;
    m.insert(m.begin() + 6, uint8_t(0x00));
    const std::vector<uint8_t> bits = bitsOf(m);
    EXPECT_TRUE(org->check56Kinfo(bits.data(), int(bits.size())));
    EXPECT_EQ(org->usable56K, 1u);
    EXPECT_EQ(org->secondModeOffered, 1u);
}

TEST(V8bisMessages, TypesAndRevisions)
{
    const struct {
        uint8_t octet;
        int code;
    } cases[] = {{0x12, 4},  {0x14, 6}, {0x15, 6}, {0x18, 9}, {0x19, 10}, {0x1A, 11},
                 {0x1B, 12}, {0x11, 8}, {0x13, 8}, {0x22, 8}, {0x02, 8}};
    for (const auto &c : cases) {
        uint8_t bits[8];
        for (int k = 0; k < 8; ++k)
            bits[k] = (c.octet >> k) & 1;
        EXPECT_EQ(checkMessage(bits, 8), c.code) << int(c.octet);
    }
    uint8_t none[1] = {0};
    EXPECT_EQ(checkMessage(none, 0), 8);
}

} // namespace
