// The caller-ID receiver against spandsp's ADSI transmitter (CLASS on Bell
// 202, CLIP on V.23): the exact lines of single- and multiple-data
// messages, the unformatted line, a bad checksum, loss and noise, hostile
// lengths; and its tables at their response points.
#include "lowspeed/cid.h"
#include "lowspeed/fsk_tables.h"
#include "lowspeed/v23_fsd.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

// Synthesizes telephone-line audio with spandsp, plays it into the caller-ID receiver and compares
// the result code and text lines with what was sent. sdmf() and mdmf() build message bytes;
// burst() modulates them through the ADSI transmitter, which adds the checksum, while rawBurst()
// sends bytes exactly as given, so a test that wants a checksum calls withChecksum() first. Both
// yield samples at 8000 Hz, which receive() feeds in blocks until the receiver decides or the
// samples run out. The last test bypasses this path and computes frequency responses straight from
// the filter tables.
const double kPi = 3.14159265358979323846;

class CallerIdTest : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Lays out type, length and data without a checksum. The length is one byte, so data over 255
// characters would wrap it.
std::vector<uint8_t> sdmf(const std::string &data)
{
    std::vector<uint8_t> m{CLASS_SDMF_CALLERID, uint8_t(data.size())};
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

struct Field {
    uint8_t type;
    std::string value;
};

// Each field becomes type, length, value. The message length counts these field headers but not
// its own two header bytes: an 8-character date and a 2-digit number give 10 + 4 = 14, the 0e in
// the unformatted case below.
std::vector<uint8_t> mdmf(const std::vector<Field> &fields)
{
    std::vector<uint8_t> m{CLASS_MDMF_CALLERID, 0};
    for (const Field &f : fields) {
        m.push_back(f.type);
        m.push_back(uint8_t(f.value.size()));
        m.insert(m.end(), f.value.begin(), f.value.end());
    }
    m[1] = uint8_t(m.size() - 2);
    return m;
}

// The burst of `message` (spandsp adds the checksum) after 100 ms of
// silence, scaled by `gain`, with noise `snrDb` below the burst's power
// when given.
std::vector<float> burst(const std::vector<uint8_t> &message, int standard, float gain = 1,
                         float snrDb = 0)
{
    adsi_tx_state_t *tx = adsi_tx_init(nullptr, standard);
    EXPECT_GT(adsi_tx_put_message(tx, message.data(), int(message.size())), 0);
    std::vector<int16_t> pcm(8000 * 2);
    // Only the first n samples are signal; the rest of the two-second buffer is left out, and the
    // power is averaged over n alone so that silence does not dilute it.
    const int n = adsi_tx(tx, pcm.data(), int(pcm.size()));
    adsi_tx_free(tx);
    std::vector<float> out(800, 0.0f);
    double power = 0;
    for (int i = 0; i < n; ++i) {
        out.push_back(gain * pcm[i]);
        power += double(gain * pcm[i]) * gain * pcm[i];
    }
    // 200 ms of trailing silence keeps the end of the burst clear of the partial block that
    // receive() drops.
    out.resize(out.size() + 1600, 0.0f);
    if (snrDb > 0) {
        // The generator's level does not matter, since the noise is measured and rescaled below;
        // the fixed seed makes each run repeat.
        awgn_state_t *noise = awgn_init_dbm0(nullptr, 1234, -20.0f);
        std::vector<double> w(out.size());
        double noisePower = 0;
        for (double &v : w) {
            v = awgn(noise);
            noisePower += v * v;
        }
        awgn_free(noise);
        // Brings the noise to the wanted ratio: at 20 dB its power is 1/100 of the burst's, so its
        // amplitude is a tenth. It also covers the silence on both sides.
        const double scale =
            std::sqrt(power / n / (noisePower / w.size()) / std::pow(10.0, snrDb / 10));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += float(scale * w[i]);
    }
    return out;
}

struct Reception {
    // Still CID_CONTINUE after receive() means that the samples ran out without a decision.
    int result = CID_CONTINUE;
    std::vector<std::string> lines;
};

// Plays whole 160-sample blocks, 20 ms each, and stops at the first result other than
// CID_CONTINUE. The receiver must also write pure silence to the transmit side throughout.
Reception receive(const std::vector<float> &samples, int format)
{
    Reception r;
    CidReceiver *cid = cid_create(nullptr, format);
    EXPECT_NE(cid, nullptr);
    float tx[160];
    for (size_t at = 0; at + 160 <= samples.size() && r.result == CID_CONTINUE; at += 160) {
        r.result = cid_progress(cid, tx, samples.data() + at, 160);
        for (float v : tx)
            EXPECT_EQ(v, 0.0f);
    }
    if (r.result == CID_RECEIVED) {
        // The strings are copied before cid_delete(), so the Reception does not depend on the
        // receiver's lifetime. The list ends at a null pointer or at CID_LINES.
        char **lines = cid_get_strings(cid);
        for (int i = 0; i < CID_LINES && lines[i]; ++i)
            r.lines.emplace_back(lines[i]);
    }
    cid_delete(cid);
    return r;
}

using Lines = std::vector<std::string>;

TEST_F(CallerIdTest, SpandspsMessagesGiveTheirLines)
{
    const std::string date = "01011230";
    // SDMF data is cut by position: 4 characters of date, 4 of time, then the number, so "010112"
    // leaves a two-digit time and an empty number. In MDMF the type 4 "P" fills the number line,
    // and the dialled number appears as raw hex: 03 03 31 32 33 is type, length and "123". Without
    // a date the message is received but gives no lines.
    const struct {
        const char *name;
        std::vector<uint8_t> message;
        int format;
        Lines lines;
    } cases[] = {
        {"SDMF, L = 18",
         sdmf(date + "2012345678"),
         1,
         {"DATE = 0101", "TIME = 1230", "NMBR = 2012345678"}},
        {"MDMF without a number",
         mdmf({{1, date}, {4, "P"}}),
         1,
         {"DATE = 0101", "TIME = 1230", "NMBR = P"}},
        {"MDMF, number, name and a dialled number",
         mdmf({{1, date}, {2, "20"}, {7, "JOHN DOE"}, {3, "123"}}),
         1,
         {"DATE = 0101", "TIME = 1230", "NMBR = 20", "NAME = JOHN DOE", "MESG = 0303313233"}},
        {"MDMF unformatted",
         mdmf({{1, date}, {2, "20"}}),
         CID_FORMAT_UNFORMATTED,
         {"800e01083031303131323330020232"
          "30"}},
        {"SDMF, L = 6: no number", sdmf("010112"), 0, {"DATE = 0101", "TIME = 12", "NMBR = "}},
        {"MDMF without a date", mdmf({{2, "20"}}), 0, {}},
    };
    for (const auto &c : cases)
        for (int standard : {ADSI_STANDARD_CLASS, ADSI_STANDARD_CLIP}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (standard == ADSI_STANDARD_CLIP ? ", V.23" : ", Bell 202"));
            const Reception r = receive(burst(c.message, standard), c.format);
            EXPECT_EQ(r.result, CID_RECEIVED);
            EXPECT_EQ(r.lines, c.lines);
        }
}

TEST_F(CallerIdTest, LossAndNoiseStillGiveTheLines)
{
    // A gain of 0.316 is a 10 dB loss without noise; the other line has full level at 20 dB SNR.
    // Both must give identical text.
    const Lines expected = {"DATE = 0101", "TIME = 1230", "NMBR = 20"};
    for (int standard : {ADSI_STANDARD_CLASS, ADSI_STANDARD_CLIP})
        for (const auto &line : {std::pair<float, float>{0.316f, 0}, {1.0f, 20.0f}}) {
            SCOPED_TRACE(testing::Message()
                         << standard << " gain " << line.first << " SNR " << line.second);
            const Reception r = receive(
                burst(mdmf({{1, "01011230"}, {2, "20"}}), standard, line.first, line.second), 0);
            EXPECT_EQ(r.result, CID_RECEIVED);
            EXPECT_EQ(r.lines, expected);
        }
}

// A burst from spandsp's FSK transmitter with framing of our own, for
// messages its ADSI transmitter would mend: the seizure, the marks, then
// each byte after a start bit with one stop bit.
std::vector<float> rawBurst(const std::vector<uint8_t> &bytes)
{
    struct Source {
        std::vector<int> bits;
        size_t at = 0;
        // Called by the modulator for each bit. Once the list is used up it answers 1, so the line
        // idles at mark after the message.
        static int next(void *user)
        {
            Source *s = static_cast<Source *>(user);
            return s->at < s->bits.size() ? s->bits[s->at++] : 1;
        }
    } source;
    // 300 alternating bits starting with 0, a quarter of a second at 1200 bit/s; the 180 marks
    // after them last 150 ms.
    for (int i = 0; i < 300; ++i)
        source.bits.push_back(i & 1);
    source.bits.insert(source.bits.end(), 180, 1);
    for (uint8_t b : bytes) {
        source.bits.push_back(0);
        // Data bits go least significant first, so a byte costs 10 bit times with its start and
        // stop bits.
        for (int i = 0; i < 8; ++i)
            source.bits.push_back((b >> i) & 1);
        source.bits.push_back(1);
    }
    fsk_tx_state_t *tx =
        fsk_tx_init(nullptr, &preset_fsk_specs[FSK_BELL202], Source::next, &source);
    // About 6.67 samples per bit, multiplied before dividing to keep the fraction. The 200 extra
    // bits are idle marks after the last byte.
    std::vector<int16_t> pcm((source.bits.size() + 200) * 8000 / 1200);
    fsk_tx(tx, pcm.data(), int(pcm.size()));
    fsk_tx_free(tx);
    std::vector<float> out(800, 0.0f);
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

// Appends the two's complement of the sum, so that all bytes add up to 0 modulo 256: 0x80 and 0x02
// sum to 0x82 and get 0x7E.
std::vector<uint8_t> withChecksum(std::vector<uint8_t> m)
{
    uint8_t sum = 0;
    for (uint8_t b : m)
        sum = uint8_t(sum + b);
    m.push_back(uint8_t(-sum));
    return m;
}

TEST_F(CallerIdTest, HostileMessages)
{
    std::vector<uint8_t> flipped = withChecksum(sdmf("010112302012345678"));
    // Changed after the checksum was computed, so the sum no longer comes to zero.
    flipped[2] ^= 0x01;
    std::vector<uint8_t> tooLong = sdmf(std::string(120, '5'));
    // Claims 255 data bytes while 120 follow, with no checksum appended.
    tooLong[1] = 255;
    // A name parameter claiming 40 bytes of which 2 are there.
    std::vector<uint8_t> cut = mdmf({{1, "01011230"}, {2, "20"}, {7, "AB"}});
    // The third byte from the end is the name's length. The outer length stays true and the
    // checksum is added later, so the parameter's own claim is what the receiver must cut back to
    // "AB".
    cut[cut.size() - 3] = 40;
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        int result;
        Lines lines;
    } cases[] = {
        {"a flipped byte", flipped, CID_BAD_CHECKSUM, {}},
        {"L = 255", tooLong, CID_BAD_CHECKSUM, {}},
        {"L = 113: the checksum would be byte 116",
         withChecksum(sdmf(std::string(113, '7'))),
         CID_BAD_CHECKSUM,
         {}},
        {"L = 0", withChecksum(sdmf("")), CID_RECEIVED, {"DATE = ", "TIME = ", "NMBR = "}},
        {"a parameter past L",
         withChecksum(cut),
         CID_RECEIVED,
         {"DATE = 0101", "TIME = 1230", "NMBR = 20", "NAME = AB"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reception r = receive(rawBurst(c.bytes), 0);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.lines, c.lines);
    }
    // Silence and noise alone never give a message.
    std::vector<float> noise(8000 * 2);
    awgn_state_t *g = awgn_init_dbm0(nullptr, 99, -30.0f);
    for (float &v : noise)
        v = awgn(g);
    awgn_free(g);
    EXPECT_EQ(receive(std::vector<float>(8000, 0.0f), 0).result, CID_CONTINUE);
    EXPECT_EQ(receive(noise, 0).result, CID_CONTINUE);
}

// Response of cascaded second-order sections, five coefficients each: c[4], c[3], c[1] feed
// forward at delays 0, 1, 2, and c[2], c[0] feed back at delays 1, 2. The feedback terms are
// stored with the sign that adds them in the recurrence, hence the minus signs in the denominator.
std::complex<double> response(const float *c, int sections, double hz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / rate);
    std::complex<double> h = 1;
    for (int s = 0; s < sections; ++s, c += 5)
        h *= (double(c[4]) + double(c[3]) * z1 + double(c[1]) * z1 * z1) /
             (1.0 - double(c[2]) * z1 - double(c[0]) * z1 * z1);
    return h;
}

double firGain(const float *h, int taps, double hz, double rate)
{
    std::complex<double> s = 0;
    for (int k = 0; k < taps; ++k)
        s += double(h[k]) * std::polar(1.0, -2 * kPi * hz * k / rate);
    return std::abs(s);
}

double db(double v)
{
    return 20 * std::log10(v);
}

TEST_F(CallerIdTest, TablesMeetTheirResponsePoints)
{
    // The band filter passes both plans' tones and stops the far band.
    for (double hz : {1200.0, 1300.0, 2100.0, 2200.0})
        EXPECT_NEAR(db(firGain(V23FW_Fir_Coefs, 50, hz, 8000)), 0, 1.0) << hz;
    for (double hz : {100.0, 390.0, 3600.0})
        EXPECT_LT(db(firGain(V23FW_Fir_Coefs, 50, hz, 8000)), -25) << hz;
    // Every resampler phase has gain 1 in the band; the images of the
    // band that the decimation folds back are stopped.
    for (int p = 0; p < 9; ++p) {
        std::vector<float> phase;
        // The 90 taps interleave nine phases; phase p takes p, p + 9, up to p + 81, and runs at
        // the input rate.
        for (int k = 0; k < 10; ++k)
            phase.push_back(V23_MRF_COEFS[p + 9 * k]);
        for (double hz : {1200.0, 1700.0, 2200.0})
            EXPECT_NEAR(db(firGain(phase.data(), 10, hz, 8000)), 0, 0.2) << p << " " << hz;
    }
    // The nine unity-gain phases add up to 9, hence the division. An input tone at 1200 Hz has an
    // image at 6800 Hz, which would fold to 400 Hz at 7200 samples a second.
    for (double hz : {5500.0, 6000.0, 6800.0})
        EXPECT_LT(db(firGain(V23_MRF_COEFS, 90, hz, 72000) / 9), -40) << hz;
    // The discriminator: the interpolated sample times the one 7 back,
    // averaged, follows cos(2 pi f lag): positive for the marks, zero at
    // 1700 Hz, negative for the spaces.
    const auto discriminator = [](double hz) {
        // A fresh state for each tone; after one second of input the last output has settled.
        V23_FSD d;
        V23_FSD_init(&d);
        float z = 0;
        for (int n = 0; n < 7200; ++n)
            z = V23_FSD_discriminate(&d, float(std::sin(2 * kPi * hz * n / 7200)));
        return z;
    };
    // The V.23 tones lie 400 Hz from the 1700 Hz centre and the Bell 202 tones 500 Hz, so V.23
    // gets the smaller limits.
    EXPECT_GT(discriminator(1200), 0.2f);
    EXPECT_GT(discriminator(1300), 0.15f);
    EXPECT_NEAR(discriminator(1700), 0.0f, 0.02f);
    EXPECT_LT(discriminator(2100), -0.15f);
    EXPECT_LT(discriminator(2200), -0.2f);
    // Its low-pass keeps 1200 bit/s and removes the sum frequencies.
    EXPECT_NEAR(std::abs(response(V23RX_IIR_LPF_4, 3, 0, 7200)), 1, 1e-4);
    EXPECT_NEAR(db(std::abs(response(V23RX_IIR_LPF_4, 3, 1000, 7200))), -3, 0.1);
    // Multiplying a tone by its delayed self also gives twice its frequency. 1200 Hz gives 2400,
    // the lowest case: 2200 Hz gives 4400, which folds to 2800.
    EXPECT_LT(db(std::abs(response(V23RX_IIR_LPF_4, 3, 2400, 7200))), -40);
    // The seizure gate's filter (after the input's 0.95): white noise keeps
    // more than 0.9 of its energy, the caller-ID tones less.
    double noise = 0;
    // Averages the power gain over 1000 frequencies from 0 up to 4000 Hz; 0.9025 is 0.95 squared.
    for (int k = 0; k < 1000; ++k)
        noise +=
            0.9025 * std::norm(response(CID_SEIZURE_FILTER, 1, 4000.0 * k / 1000, 8000)) / 1000;
    EXPECT_GT(noise, 1.0);
    for (double hz : {1200.0, 1300.0, 2100.0, 2200.0})
        EXPECT_LT(0.9025 * std::norm(response(CID_SEIZURE_FILTER, 1, hz, 8000)), 0.85) << hz;
}

} // namespace
