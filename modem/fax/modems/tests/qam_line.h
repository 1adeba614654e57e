// The QAM fax modems through the test line: each condition's bit error
// rate for our receiver and spandsp's on the same samples of spandsp's
// transmitter, and for spandsp's receiver on our transmitter beside
// spandsp's own.  A Traits type as in qam_link.h.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_QAM_LINE_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_QAM_LINE_H

#include "modems/tests/qam_link.h"

#include <vector>

namespace qam_line
{

// The bit error rate of a receiver's bits against the sent ones after the
// first second (1 when it never trained or delivered too little).
struct Count {
    std::vector<int> sent, got;
    double ber(int rate, double seconds) const
    {
        const size_t skip = static_cast<size_t>(rate);
        const size_t least = static_cast<size_t>((seconds - 1.5) * rate);
        if (got.size() < least || got.size() > sent.size())
            return 1.0;
        long bad = 0;
        for (size_t i = skip; i < got.size(); ++i)
            bad += got[i] != sent[i];
        return static_cast<double>(bad) / static_cast<double>(got.size() - skip);
    }
};

struct Result {
    double ours;     // spandsp's transmitter, our receiver
    double spandsps; // spandsp's receiver on the same samples
    double theirTx;  // spandsp's transmitter with our training's tone (or none), its receiver
    double ourTx;    // our transmitter, spandsp's receiver
};

// spandsp's receiver on a transmitter's recording; a training it misses
// on one noise record is tried once more on another (as a sender trains
// again after a failed check).
template <typename T, typename Make>
double spandsp_ber(int rate, fax_line::LineConditions line, double seconds, const Make &make)
{
    double ber = 1.0;
    for (int attempt = 0; attempt < 2 && ber == 1.0; ++attempt) {
        fax_line::Bert bert;
        Count c;
        const auto pcm = make([&] {
            const int b = bert.get();
            c.sent.push_back(b);
            return b;
        });
        const auto x = fax_line::pass(pcm, line);
        qam_link::spandsp_receive<T>(rate, x, [&](int b) { c.got.push_back(b); });
        ber = c.ber(rate, seconds);
        if (line.snrDb == 0)
            break; // the same samples again
        line.seed += 100;
    }
    return ber;
}

template <typename T> Result run(int rate, const fax_line::LineConditions &line, double seconds)
{
    Result r{};
    {
        fax_line::Bert bert;
        Count c, s;
        const auto pcm = qam_link::spandsp_transmit<T>(rate, seconds, [&] {
            const int b = bert.get();
            c.sent.push_back(b);
            return b;
        });
        s.sent = c.sent;
        const auto x = fax_line::pass(pcm, line);
        qam_link::ours_receive<T>(rate, x, [&](int b) { c.got.push_back(b); });
        qam_link::spandsp_receive<T>(rate, x, [&](int b) { s.got.push_back(b); });
        r.ours = c.ber(rate, seconds);
        r.spandsps = s.ber(rate, seconds);
    }
    r.theirTx = spandsp_ber<T>(rate, line, seconds, [&](const qam_link::BitSource &source) {
        return qam_link::spandsp_transmit<T>(rate, seconds, source, T::kTep);
    });
    r.ourTx = spandsp_ber<T>(rate, line, seconds, [&](const qam_link::BitSource &source) {
        return qam_link::ours_transmit<T>(rate, seconds, source);
    });
    return r;
}

// Loss 0, 10 and 20 dB; SNR 30, 25, 20 and 15 dB (10 dB down); the echo
// path, +-7 Hz and +-100 ppm at 30 dB.
inline std::vector<fax_line::LineConditions> table()
{
    std::vector<fax_line::LineConditions> t;
    for (double loss : {0.0, 10.0, 20.0}) {
        fax_line::LineConditions c;
        c.lossDb = loss;
        t.push_back(c);
    }
    for (double snr : {30.0, 25.0, 20.0, 15.0}) {
        fax_line::LineConditions c;
        c.lossDb = 10;
        c.snrDb = snr;
        c.seed = static_cast<int>(snr);
        t.push_back(c);
    }
    {
        fax_line::LineConditions c;
        c.isi = true;
        c.snrDb = 30;
        t.push_back(c);
    }
    for (double hz : {7.0, -7.0}) {
        fax_line::LineConditions c;
        c.offsetHz = hz;
        c.snrDb = 30;
        t.push_back(c);
    }
    for (double ppm : {100.0, -100.0}) {
        fax_line::LineConditions c;
        c.clockPpm = ppm;
        c.snrDb = 30;
        t.push_back(c);
    }
    return t;
}

// The rows at 30 dB and without noise: 60 s of data, every bit right
// through our receiver, and through spandsp's on our transmitter wherever
// spandsp's receiver keeps its own transmitter's bits.
inline bool clean(const fax_line::LineConditions &c)
{
    return c.snrDb == 0 || c.snrDb >= 30;
}

// The lowest SNR, in whole dB from `from` down, to which a receiver keeps
// its bit error rate at or under 1e-4 (10 dB of loss, 10 s): our receiver
// and spandsp's on the same samples of spandsp's transmitter, and spandsp's
// receiver on our transmitter and on spandsp's own with our training.
struct Thresholds {
    double ours = 100, spandsps = 100, ourTx = 100, theirTx = 100;
};

template <typename T> Thresholds thresholds(int rate, int from, int to)
{
    const double seconds = 10, limit = 1e-4;
    Thresholds t;
    bool ours = true, spandsps = true, ourTx = true, theirTx = true;
    for (int snr = from; snr >= to && (ours || spandsps || ourTx || theirTx); --snr) {
        fax_line::LineConditions line;
        line.lossDb = 10;
        line.snrDb = snr;
        line.seed = snr;
        const Result r = run<T>(rate, line, seconds);
        const auto step = [&](bool &going, double ber, double &at) {
            going = going && ber <= limit;
            if (going)
                at = snr;
        };
        step(ours, r.ours, t.ours);
        step(spandsps, r.spandsps, t.spandsps);
        step(ourTx, r.ourTx, t.ourTx);
        step(theirTx, r.theirTx, t.theirTx);
    }
    return t;
}

// Where our receiver hears the end of spandsp's carrier: `seconds` of
// data, then silence, through the line (the noise goes on through the
// silence).  The blocks are counted from the recording's start; -1 when
// it never reached data or never went idle.
struct CarrierEnd {
    int endBlock;  // the first block after the carrier
    int dataBlock; // the first block in the data state
    int idleBlock; // the first block with the idle bit
};

template <typename T>
CarrierEnd carrier_end(int rate, const fax_line::LineConditions &line, double seconds)
{
    CarrierEnd r{static_cast<int>(seconds * 50), -1, -1};
    fax_line::Bert bert;
    auto pcm = qam_link::spandsp_transmit<T>(rate, seconds, [&] { return bert.get(); });
    pcm.resize(pcm.size() + 8000, 0);
    const auto x = fax_line::pass(pcm, line);
    fax_test::in_float([&] {
        FAX_RX_CONFIG c = T::rx_config();
        c.bitRate = rate;
        typename T::Rx *modem = T::rx_create(nullptr, &c);
        ASSERT_NE(modem, nullptr);
        int16_t symbols[T::kMaxReceived];
        for (size_t at = 0; at + 160 <= x.size() && r.idleBlock < 0; at += 160) {
            const std::vector<float> block = fax_test::to_float(x.data() + at, 160);
            int n = 160;
            T::rx_modem(modem, symbols, block.data(), &n);
            const uint32_t status = T::rx_status_word(modem);
            const int b = static_cast<int>(at / 160);
            if (r.dataBlock < 0 && (status & FAX_STATUS_DATA))
                r.dataBlock = b;
            if (r.dataBlock >= 0 && (status & FAX_STATUS_IDLE))
                r.idleBlock = b;
        }
        T::rx_delete(modem);
    });
    return r;
}

// The conditions of the carrier's end: a plain line, 20 dB of loss (the
// silence under the disconnect threshold), and 10 dB of loss with noise
// from 30 to 15 dB under the signal (above the threshold).
inline std::vector<fax_line::LineConditions> carrier_end_table()
{
    std::vector<fax_line::LineConditions> t(2);
    t[1].lossDb = 20;
    for (double snr : {30.0, 25.0, 20.0, 15.0}) {
        fax_line::LineConditions c;
        c.lossDb = 10;
        c.snrDb = snr;
        c.seed = static_cast<int>(snr) + 7;
        t.push_back(c);
    }
    return t;
}

} // namespace qam_line

#endif
