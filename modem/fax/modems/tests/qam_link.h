// The QAM fax modems' link to spandsp: whole recordings made by our
// transmitter or by spandsp's, passed through the test line, then decoded
// in 160-sample blocks by our receiver and by spandsp's on the same
// samples.  A Traits type names one modem's functions on both sides.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_QAM_LINK_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_QAM_LINK_H

#include "blocks/fax_dsp.h"
#include "modems/fax_modem.h"
#include "tests/fax_line.h"
#include "tests/fax_test.h"

#include <spandsp.h>

#include <functional>
#include <vector>

namespace qam_link
{

inline int32_t usa(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_CARRIER_RX_THRESHOLD           ? 43
           : query == FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD ? 53
                                                             : 10;
}

// The engine's fixed gain of blocks toward the line.
const float kLineGain = 6553.4f;

typedef std::function<int()> BitSource;
typedef std::function<void(int)> BitSink;

inline int get_bit(void *user)
{
    return (*static_cast<BitSource *>(user))();
}

inline void put_bit(void *user, int bit)
{
    if (bit >= 0) // below 0: spandsp's status changes
        (*static_cast<BitSink *>(user))(bit);
}

// What a receive run saw.
struct Received {
    bool trained = false;
    uint32_t trainedStatus = 0; // the status word of the block that began data
    float snr = 0;
    int firstDataBlock = -1;
};

// Our transmitter: `seconds` of samples from a source, the FIFO kept fed
// without overflowing it (as the interface layer with its own FIFO does).
template <typename T>
std::vector<int16_t> ours_transmit(int rate, double seconds, const BitSource &source,
                                   uint32_t options = 0)
{
    std::vector<int16_t> pcm;
    fax_test::in_float([&] {
        FAX_TX_CONFIG c = T::tx_config();
        c.options |= options;
        c.bitRate = static_cast<int16_t>(rate);
        typename T::Tx *modem = T::tx_create(nullptr, &c);
        ASSERT_NE(modem, nullptr);
        faxdsp::tx_gain = 1.0f;
        const int bits = T::bits(rate);
        float out[T::kMaxSamples];
        int16_t line[T::kMaxSamples];
        int16_t symbols[T::kMaxOffer];
        for (int block = 0; block < seconds * 50; ++block) {
            const int room = T::fifo_room(modem);
            int n = room < T::offer(rate) ? room : T::offer(rate);
            for (int i = 0; i < n; ++i)
                symbols[i] = fax_line::pack(source, bits);
            T::tx_modem(modem, symbols, out, &n);
            faxdsp::UTL_scale_fix(kLineGain, out, line, n);
            pcm.insert(pcm.end(), line, line + n);
        }
        T::tx_delete(modem);
    });
    return pcm;
}

// spandsp's transmitter.
template <typename T>
std::vector<int16_t> spandsp_transmit(int rate, double seconds, BitSource source, bool tep = false)
{
    typename T::SpandspTx *tx = T::spandsp_tx_init(rate, tep, get_bit, &source);
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * 8000));
    for (size_t at = 0; at < pcm.size(); at += 160)
        T::spandsp_tx(tx, pcm.data() + at, 160);
    T::spandsp_tx_free(tx);
    return pcm;
}

// Our receiver over a recording, in 160-sample blocks.
template <typename T>
Received ours_receive(int rate, const std::vector<int16_t> &pcm, const BitSink &sink,
                      int16_t modeBits = 0)
{
    Received r;
    fax_test::in_float([&] {
        FAX_RX_CONFIG c = T::rx_config();
        c.mode = static_cast<int16_t>(c.mode | modeBits);
        c.bitRate = rate;
        typename T::Rx *modem = T::rx_create(nullptr, &c);
        ASSERT_NE(modem, nullptr);
        const int bits = T::bits(rate);
        int16_t symbols[T::kMaxReceived];
        for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
            const std::vector<float> x = fax_test::to_float(pcm.data() + at, 160);
            int n = 160;
            const uint32_t status = T::rx_modem(modem, symbols, x.data(), &n);
            if (!r.trained && (status & FAX_STATUS_DATA)) {
                r.trained = true;
                r.trainedStatus = T::rx_status_word(modem);
                r.firstDataBlock = static_cast<int>(at / 160);
            }
            for (int i = 0; i < n; ++i)
                fax_line::unpack(symbols[i], bits, sink);
        }
        FAX_MODEM_STATUS st;
        T::rx_status(modem, &st);
        r.snr = st.snr;
        T::rx_delete(modem);
    });
    return r;
}

// spandsp's receiver over a recording.
template <typename T>
Received spandsp_receive(int rate, const std::vector<int16_t> &pcm, BitSink sink)
{
    Received r;
    struct Context {
        BitSink *sink;
        Received *r;
    } context = {&sink, &r};
    auto put = [](void *user, int bit) {
        Context *cx = static_cast<Context *>(user);
        if (bit == SIG_STATUS_TRAINING_SUCCEEDED)
            cx->r->trained = true;
        if (bit >= 0)
            (*cx->sink)(bit);
    };
    typename T::SpandspRx *rx = T::spandsp_rx_init(rate, put, &context);
    T::spandsp_rx_cutoff(rx, -43.0f);
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160)
        T::spandsp_rx(rx, const_cast<int16_t *>(pcm.data() + at), 160);
    T::spandsp_rx_free(rx);
    return r;
}

} // namespace qam_link

#endif
