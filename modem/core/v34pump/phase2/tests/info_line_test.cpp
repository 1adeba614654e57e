// The INFO sequences on the line: frames sent once and repeated, both
// roles and both kinds, over the two-way line with noise and delay; the
// receiver under noise, tones, clicks, DC and signals too weak to count.
#include "v34pump/phase2/v34_info_line.h"

#include "v34pump/params/v34_params.h"
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

const float kThreshold = 15e-4f;

struct Ends {
    p2_info_t tx_info{}, rx_info{};
    p2_info_tx_t tx{};
    p2_info_rx_t rx{};

    explicit Ends(int caller_sends, int kind)
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        tx_info.is_caller = caller_sends;
        rx_info.is_caller = !caller_sends;
        p2_config_obj_t cfg{};
        for (int k = 1; k <= 8; ++k)
            cfg.words[k] = 1;
        Info0Init(&tx_info, &cfg);
        Set_INFO0(&tx_info, 1);
        std::mt19937 random(static_cast<unsigned>(kind * 2 + caller_sends));
        const int crc = caller_sends ? P2_INFO1C_CRC : P2_INFO1A_CRC;
        for (int k = P2_INFO_DATA; k < crc; ++k)
            tx_info.info1_tx[k] = random() & 1;
        Set_INFO1(&tx_info);
        Init_INFO_transmit(&tx_info, &tx);
        rx.signal_threshold = kThreshold;
        Init_INFO_receive(&rx_info, &rx);
    }
};

// Runs `samples` through the line; answers the receiver's reports 2 and 13
// and the transmitter's 4, in order.
std::vector<int> run(Ends &e, int kind, long samples, v34test::LineSimulator *line, float gain = 1)
{
    std::vector<int> seen;
    int last = P2_REPORT_IDLE;
    for (long i = 0; i < samples; ++i) {
        float x;
        int sent = 0, got = 0;
        INFO_transmit(&e.tx_info, &e.tx, &x, kind, &sent);
        x *= gain;
        if (sent == P2_REPORT_SENT)
            seen.push_back(4);
        float in[2] = {x, 0}, out[2] = {x, 0};
        if (line)
            line->tick(in, out);
        INFO_receive(&e.rx_info, &e.rx, line ? out[1] : x, kind, &got);
        // A report stands until the next symbol is decided: count it once.
        if ((got == P2_REPORT_FRAME_GOOD || got == P2_REPORT_CRC_ERROR) && got != last)
            seen.push_back(got);
        last = got;
    }
    return seen;
}

int count(const std::vector<int> &v, int what)
{
    int n = 0;
    for (int x : v)
        n += x == what;
    return n;
}

} // namespace

TEST(InfoOnTheLine, Info0IsFiftySevenBitsAfterAReferenceSymbolThenRepeats)
{
    Ends e(1, P2_INFO_KIND_INFO0);
    int symbols = 0, sent = 0;
    std::vector<int> at;
    for (int i = 0; i < 8000 && at.size() < 2; ++i) {
        float x;
        const bool start = e.tx.left == 0;
        INFO_transmit(&e.tx_info, &e.tx, &x, P2_INFO_KIND_INFO0, &sent);
        symbols += start;
        if (sent == P2_REPORT_SENT)
            at.push_back(symbols);
    }
    ASSERT_EQ(2u, at.size());
    EXPECT_EQ(58, at[0]);      // the reference symbol and 57 bits
    EXPECT_EQ(58 + 49, at[1]); // then bits 8 to 56 again
}

TEST(InfoOnTheLine, FramesOfBothKindsCrossTheLineBothWays)
{
    for (int kind : {P2_INFO_KIND_INFO0, P2_INFO_KIND_INFO1})
        for (int caller : {1, 0}) {
            v34test::LineSettings2 s;
            s.direction[0].delay = 333;
            s.direction[0].snr_db = 25;
            s.direction[0].band = v34test::Band::Telephone;
            s.direction[0].gain_db = -10;
            v34test::LineSimulator line(s);
            Ends e(caller, kind);
            const std::vector<int> seen = run(e, kind, 8000, &line);
            EXPECT_EQ(0, count(seen, P2_REPORT_CRC_ERROR)) << kind << " " << caller;
            // Every copy sent arrives (the last perhaps still on its way;
            // the receiver ends a frame before its fill and copy are sent).
            EXPECT_GE(count(seen, P2_REPORT_FRAME_GOOD), count(seen, 4) - 1)
                << kind << " " << caller;
            EXPECT_LE(count(seen, P2_REPORT_FRAME_GOOD), count(seen, 4) + 1)
                << kind << " " << caller;
            EXPECT_GE(count(seen, P2_REPORT_FRAME_GOOD), 2) << kind << " " << caller;
            if (kind == P2_INFO_KIND_INFO0) {
                for (int k = P2_INFO_DATA; k < 49; ++k)
                    ASSERT_EQ(e.tx_info.info0_tx[k], e.rx_info.info0_confirmed[k]) << k;
            } else {
                const int n = caller ? 109 : 70;
                for (int k = P2_INFO_DATA; k < n; ++k)
                    ASSERT_EQ(e.tx_info.info1_tx[k], e.rx_info.info1_rx[k]) << k;
            }
        }
}

// Noise, a tone, clicks, DC and silence: never a good frame; a frame far
// below a thousandth of the threshold's energy: not even a start.
TEST(InfoOnTheLine, TheReceiverIgnoresWhatIsNoFrame)
{
    std::mt19937 random(1);
    std::normal_distribution<float> gauss(0, 1);
    const auto signals = [&](int which, long i) -> float {
        switch (which) {
        case 0:
            return gauss(random);
        case 1:
            return static_cast<float>(std::sin(2 * M_PI * 1200 * i / 8000.0));
        case 2:
            return i % 397 == 0 ? 5.0f : 0.0f;
        case 3:
            return 0.7f;
        default:
            return 0.0f;
        }
    };
    for (int which = 0; which < 5; ++which)
        for (int kind : {P2_INFO_KIND_INFO0, P2_INFO_KIND_INFO1})
            for (int caller : {1, 0}) {
                p2_info_t info{};
                info.is_caller = caller;
                p2_info_rx_t rx{};
                rx.signal_threshold = kThreshold;
                Init_INFO_receive(&info, &rx);
                int good = 0;
                for (long i = 0; i < 8000L * 20; ++i) {
                    int report = 0;
                    INFO_receive(&info, &rx, signals(which, i), kind, &report);
                    good += report == P2_REPORT_FRAME_GOOD;
                    ASSERT_GE(info.index, P2_INFO_DATA);
                    ASSERT_LE(info.index, P2_INFO1_RX_BITS);
                }
                EXPECT_EQ(0, good) << which << " " << kind << " " << caller;
            }
    Ends weak(1, P2_INFO_KIND_INFO0);
    const std::vector<int> seen = run(weak, P2_INFO_KIND_INFO0, 8000, nullptr, 1e-4f);
    EXPECT_EQ(0, count(seen, P2_REPORT_FRAME_GOOD));
    EXPECT_EQ(P2_DETECT_SEARCHING, weak.rx_info.detector);
}
