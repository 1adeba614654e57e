// The linked tables are what the generator writes: regenerating them
// changes nothing.
#include "blocks/fax_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Runs the table generator, parses the C source it prints and compares each value with the table
// linked into the program. The other tests do not trust the generator: they compute the frequency
// response of the linked filters directly and hold it to pass-band, stop-band and
// intersymbol-interference limits. They share response for a filter's complex gain and db for
// turning an amplitude ratio into decibels. The modem pulse tests first shift the taps down from
// their carrier, then convolve transmit and receive pulses and look at the samples one symbol
// apart.
std::map<std::string, std::vector<float>> generated()
{
    std::map<std::string, std::vector<float>> tables;
    // The generator's path comes from the build as a macro. If the pipe can't be opened, the map
    // stays empty and the caller's size check fails.
    FILE *p = popen(FAX_MKTABLES_PATH, "r");
    if (!p)
        return tables;
    std::string text;
    std::array<char, 4096> buf;
    size_t got;
    // fread may return less than a full buffer, so only the bytes it reports are appended; 0 ends
    // the loop.
    while ((got = fread(buf.data(), 1, buf.size(), p)) > 0)
        text.append(buf.data(), got);
    pclose(p);
    std::istringstream in(text);
    std::string line, current;
    // The parser goes line by line and keeps one piece of state, current, the name of the table
    // being read. It is empty between tables.
    while (std::getline(in, line)) {
        bool named = false;
        for (const std::string type : {"const float ", "const int16_t "}) {
            const size_t name = line.find(type);
            if (name != std::string::npos) {
                const size_t from = name + type.size();
                // The name is the text between the type and the bracket: "const float ToneLPF[53]
                // = {" gives ToneLPF.
                current = line.substr(from, line.find('[') - from);
                named = true;
            }
        }
        // The declaration line itself is not scanned for values, so its brace and equals sign
        // never reach strtof.
        if (named)
            continue;
        // rfind with position 0 tests only the start of the line, so this matches a closing brace
        // in the first column.
        if (line.rfind("}", 0) == 0)
            current.clear();
        if (current.empty())
            continue;
        // Values are split at white space, and strtof stops at the first character that is not
        // part of a number, so "0.5f," is read as 0.5. This needs a space or line end between
        // values. Integer tables take the same path, as small integers are exact in a float.
        std::istringstream values(line);
        std::string v;
        while (values >> v)
            tables[current].push_back(std::strtof(v.c_str(), nullptr));
    }
    return tables;
}

TEST(FaxTables, RegeneratingThemChangesNothing)
{
    const auto tables = generated();
    struct Linked {
        const char *name;
        const float *data;
        size_t size;
    } linked[] = {
        {"QRK_cos_table", faxdsp::QRK_cos_table, 256},
        {"QRK_sin_table", faxdsp::QRK_sin_table, 256},
        {"QRK_atan_table", faxdsp::QRK_atan_table, 257},
        {"MRF_COEFFS", faxdsp::MRF_COEFFS, 270},
        {"MRF_TX_COEFFS", faxdsp::MRF_TX_COEFFS, 300},
        {"ToneLPF", faxdsp::ToneLPF, 53},
        {"V21_MRF_FILT", faxdsp::V21_MRF_FILT, 360},
        {"V21RX_CHAN2_INTRP", faxdsp::V21RX_CHAN2_INTRP, 15},
        {"V21RX_CHAN1_INTRP", faxdsp::V21RX_CHAN1_INTRP, 15},
        {"V21RX_IIR_LPF", faxdsp::V21RX_IIR_LPF, 15},
        {"V29RX_MRF_FILT", faxdsp::V29RX_MRF_FILT, faxdsp::V29RX_MRF_FILT_LEN},
        {"V29RX_SRE_FILT", faxdsp::V29RX_SRE_FILT, faxdsp::V29RX_SRE_FILT_LEN + 1},
        {"V29RX_XB_COFFS", faxdsp::V29RX_XB_COFFS, 11},
        {"V29RX_XCLOCK", faxdsp::V29RX_XCLOCK, 3},
        {"V29RX_YCLOCK", faxdsp::V29RX_YCLOCK, 3},
        {"V29RX_FSE_IFILT", faxdsp::V29RX_FSE_IFILT, faxdsp::V29RX_FSE_FILT_LEN},
        {"V29RX_FSE_QFILT", faxdsp::V29RX_FSE_QFILT, faxdsp::V29RX_FSE_FILT_LEN},
        {"V29RX_CRR_TABLE", faxdsp::V29RX_CRR_TABLE, faxdsp::V29RX_CRR_TABLE_LEN},
        {"V29_POINT_I", faxdsp::V29_POINT_I, faxdsp::V29_POINTS},
        {"V29_POINT_Q", faxdsp::V29_POINT_Q, faxdsp::V29_POINTS},
        {"V29TX_ROT_COS", faxdsp::V29TX_ROT_COS, faxdsp::V29TX_ROT_LEN},
        {"V29TX_ROT_SIN", faxdsp::V29TX_ROT_SIN, faxdsp::V29TX_ROT_LEN},
        {"V29TX_PPS_COS", faxdsp::V29TX_PPS_COS, faxdsp::V29TX_PPS_FILT_LEN},
        {"V29TX_PPS_SIN", faxdsp::V29TX_PPS_SIN, faxdsp::V29TX_PPS_FILT_LEN},
        {"V27RX_MRF_FILT_4800", faxdsp::V27RX_MRF_FILT_4800, faxdsp::V27RX_MRF_FILT_LEN_4800},
        {"V27RX_MRF_FILT_2400", faxdsp::V27RX_MRF_FILT_2400, faxdsp::V27RX_MRF_FILT_LEN_2400},
        {"V27RX_SRE_FILT", faxdsp::V27RX_SRE_FILT, faxdsp::V27RX_SRE_FILT_LEN + 1},
        {"V27RX_XB_COFFS_4800", faxdsp::V27RX_XB_COFFS_4800, 11},
        {"V27RX_XB_COFFS_2400", faxdsp::V27RX_XB_COFFS_2400, 11},
        {"V27RX_XCLOCK", faxdsp::V27RX_XCLOCK, 6},
        {"V27RX_YCLOCK", faxdsp::V27RX_YCLOCK, 6},
        {"V27RX_FSE_IFILT_4800", faxdsp::V27RX_FSE_IFILT_4800, faxdsp::V27RX_FSE_FILT_LEN},
        {"V27RX_FSE_QFILT_4800", faxdsp::V27RX_FSE_QFILT_4800, faxdsp::V27RX_FSE_FILT_LEN},
        {"V27RX_FSE_IFILT_2400", faxdsp::V27RX_FSE_IFILT_2400, faxdsp::V27RX_FSE_FILT_LEN},
        {"V27RX_FSE_QFILT_2400", faxdsp::V27RX_FSE_QFILT_2400, faxdsp::V27RX_FSE_FILT_LEN},
        {"V27RX_CRR_TABLE", faxdsp::V27RX_CRR_TABLE, faxdsp::V27RX_CRR_TABLE_LEN},
        {"V27_POINT_I", faxdsp::V27_POINT_I, faxdsp::V27_POINTS},
        {"V27_POINT_Q", faxdsp::V27_POINT_Q, faxdsp::V27_POINTS},
        {"V27TX_ROT_COS", faxdsp::V27TX_ROT_COS, faxdsp::V27TX_SMC_CRR_LEN},
        {"V27TX_ROT_SIN", faxdsp::V27TX_ROT_SIN, faxdsp::V27TX_SMC_CRR_LEN},
        {"V27TX_PPS_COS_4800", faxdsp::V27TX_PPS_COS_4800, faxdsp::V27TX_PPS_FILT_LEN_4800},
        {"V27TX_PPS_SIN_4800", faxdsp::V27TX_PPS_SIN_4800, faxdsp::V27TX_PPS_FILT_LEN_4800},
        {"V27TX_PPS_COS_2400", faxdsp::V27TX_PPS_COS_2400, faxdsp::V27TX_PPS_FILT_LEN_2400},
        {"V27TX_PPS_SIN_2400", faxdsp::V27TX_PPS_SIN_2400, faxdsp::V27TX_PPS_FILT_LEN_2400},
        {"V17TX_PPS_COS", faxdsp::V17TX_PPS_COS, faxdsp::V17TX_PPS_FILT_LEN},
        {"V17TX_PPS_SIN", faxdsp::V17TX_PPS_SIN, faxdsp::V17TX_PPS_FILT_LEN},
        {"MRFv17_COFFS", faxdsp::MRFv17_COFFS, faxdsp::MRFv17_COFFS_LEN},
        {"V17RX_XB_COFFS", faxdsp::V17RX_XB_COFFS, 11},
        {"V17RX_FSE_IFILT", faxdsp::V17RX_FSE_IFILT, faxdsp::V17RX_FSE_FILT_LEN},
        {"V17RX_FSE_QFILT", faxdsp::V17RX_FSE_QFILT, faxdsp::V17RX_FSE_FILT_LEN},
        {"V17RX_CRR_TABLE", faxdsp::V17RX_CRR_TABLE, faxdsp::V17RX_CRR_TABLE_LEN},
        {"V17_TRAIN_I", faxdsp::V17_TRAIN_I, faxdsp::V17_TRAIN_POINTS},
        {"V17_TRAIN_Q", faxdsp::V17_TRAIN_Q, faxdsp::V17_TRAIN_POINTS},
        {"V21HiPassCoefs", faxdsp::V21HiPassCoefs, faxdsp::FAX_V21_HPF_LEN},
        {"faxHpfFirCoeffs", faxdsp::faxHpfFirCoeffs, faxdsp::FAX_HPF_LEN},
    };
    // The extra one is QRK_xor_table, which holds integers and is compared separately below. A
    // table added to the generator but not to this list makes the count differ.
    ASSERT_EQ(tables.size(), std::size(linked) + 1);
    const auto bits = tables.find("QRK_xor_table");
    ASSERT_NE(bits, tables.end());
    // The size has to be right before the loop indexes 256 entries, hence ASSERT and not EXPECT.
    ASSERT_EQ(bits->second.size(), 256u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(bits->second[i], faxdsp::QRK_xor_table[i]) << i;
    for (const Linked &t : linked) {
        const auto it = tables.find(t.name);
        ASSERT_NE(it, tables.end()) << t.name;
        // The list gives plain pointers without a length, so the sizes are written out by hand and
        // checked here before any element is read. The element comparison after it is exact: the
        // printed text must read back as the very same float.
        ASSERT_EQ(it->second.size(), t.size) << t.name;
        for (size_t i = 0; i < t.size; ++i)
            EXPECT_EQ(it->second[i], t.data[i]) << t.name << "[" << i << "]";
    }
}

TEST(FaxTables, EntriesAsGiven)
{
    EXPECT_FLOAT_EQ(faxdsp::QRK_cos_table[0], 1.0f);
    // The table ends at a quarter turn, where the cosine rounded to a float need not be exactly
    // zero.
    EXPECT_NEAR(faxdsp::QRK_cos_table[255], 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(faxdsp::QRK_sin_table[255], 1.0f);
    EXPECT_FLOAT_EQ(faxdsp::QRK_atan_table[255], static_cast<float>(M_PI / 4));
    // Entry 255 is the arctangent of ratio 1. The extra entry repeats it, so an index rounded up
    // to 256 still gives pi / 4.
    EXPECT_EQ(faxdsp::QRK_atan_table[256], faxdsp::QRK_atan_table[255]);
    EXPECT_FLOAT_EQ(faxdsp::QRK_atan_table[1], static_cast<float>(std::atan(1.0 / 255)));
    // Each entry is the number of one bits in its index: entry 7 is 3, entry 8 is 1.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(faxdsp::QRK_xor_table[i], __builtin_popcount(i)) << i;
}

std::complex<double> response(const float *h, int n, double f, double rate)
{
    // The Fourier sum is evaluated directly at f, so any frequency can be asked for, not just the
    // bins of a transform. f and rate must be in the same unit.
    std::complex<double> sum = 0;
    for (int k = 0; k < n; ++k)
        sum += static_cast<double>(h[k]) * std::polar(1.0, -2 * M_PI * f / rate * k);
    return sum;
}

double db(double v)
{
    // For amplitudes, not powers: 0.1 gives -20. An exact zero gives minus infinity, which still
    // passes the stop-band checks.
    return 20 * std::log10(v);
}

// The gain in dB of an engine filter at f Hz.
double fir_db(const float *h, int n, double f)
{
    return db(std::abs(response(h, n, f, 8000)));
}

TEST(FaxTables, EngineHighPassesAtTheirResponsePoints)
{
    using faxdsp::faxHpfFirCoeffs;
    using faxdsp::V21HiPassCoefs;
    // V.21 channel 2's tones pass, the calling tone does not.
    EXPECT_NEAR(fir_db(V21HiPassCoefs, faxdsp::FAX_V21_HPF_LEN, 1650), 0, 0.5);
    EXPECT_NEAR(fir_db(V21HiPassCoefs, faxdsp::FAX_V21_HPF_LEN, 1850), 0, 0.5);
    EXPECT_LT(fir_db(V21HiPassCoefs, faxdsp::FAX_V21_HPF_LEN, 1100), -40);
    // No DC or hum; flat across the voice band.
    EXPECT_LT(fir_db(faxHpfFirCoeffs, faxdsp::FAX_HPF_LEN, 0), -60);
    EXPECT_LT(fir_db(faxHpfFirCoeffs, faxdsp::FAX_HPF_LEN, 50), -40);
    EXPECT_LT(fir_db(faxHpfFirCoeffs, faxdsp::FAX_HPF_LEN, 60), -40);
    for (double f = 300; f <= 3400; f += 100)
        EXPECT_NEAR(fir_db(faxHpfFirCoeffs, faxdsp::FAX_HPF_LEN, f), 0, 0.2) << f << " Hz";
}

TEST(FaxTables, ToneWindowAtItsResponsePoints)
{
    using namespace faxdsp;
    // A linear gain of 1 at DC, so the stop-band limits below need no reference level.
    EXPECT_NEAR(std::abs(response(ToneLPF, TONE_LPF_TAPS, 0, 8000)), 1.0, 1e-6);
    // The sweep ends at 4000 Hz, half the sample rate; above it the response of real taps only
    // mirrors itself.
    for (double f = TONE_LPF_STOP_HZ; f <= 4000; f += 10)
        EXPECT_LE(db(std::abs(response(ToneLPF, TONE_LPF_TAPS, f, 8000))), -TONE_LPF_STOP_DB) << f;
}

TEST(FaxTables, V21ResamplerAtItsResponsePoints)
{
    using namespace faxdsp;
    // Mirror symmetry about the middle gives the filter linear phase. The loop runs over the full
    // length, so each pair is compared twice.
    for (int i = 0; i < V21_MRF_TAPS; ++i)
        EXPECT_EQ(V21_MRF_FILT[i], V21_MRF_FILT[V21_MRF_TAPS - 1 - i]) << i;
    // The filter runs at 72000 samples per second, which is 9 times 8000 and 10 times 7200. Its
    // pass-band gain is 10, so the response is divided by 10 before it is held against 0 dB.
    for (double f = 0; f <= V21_MRF_PASS_HZ; f += 50)
        EXPECT_NEAR(db(std::abs(response(V21_MRF_FILT, V21_MRF_TAPS, f, 72000)) / 10), 0,
                    V21_MRF_PASS_DB)
            << f;
    // The same division by 10 applies here, so the stop-band limit is relative to the pass band.
    for (double f = V21_MRF_STOP_HZ; f <= 36000; f += 25)
        EXPECT_LE(db(std::abs(response(V21_MRF_FILT, V21_MRF_TAPS, f, 72000)) / 10),
                  -V21_MRF_STOP_DB)
            << f;
}

TEST(FaxTables, V21DiscriminatorFiltersAtTheirResponsePoints)
{
    using namespace faxdsp;
    struct Channel {
        const float *bandPass;
        int lag;
        double mark, space;
    } channels[] = {{V21RX_CHAN2_INTRP, V21RX_CHAN2_LAG, 1650, 1850},
                    {V21RX_CHAN1_INTRP, V21RX_CHAN1_LAG, 980, 1180}};
    for (const Channel &c : channels) {
        // The low-passed product over the tone's power.
        const auto discrimination = [&](double f) {
            // The product is the band-passed signal times the input delayed by lag samples. For a
            // tone its mean is proportional to the filter's gain times the cosine of the phase
            // between the two, and the delay adds 2 pi f lag / 7200 to that phase.
            const std::complex<double> h = response(c.bandPass, V21RX_INTRP_TAPS, f, 7200);
            return std::abs(h) * std::cos(std::arg(h) + 2 * M_PI * f / 7200 * c.lag);
        };
        // 1750 Hz for channel 2 and 1080 Hz for channel 1. The product is positive at the space
        // tone, negative at the mark tone and crosses zero here, so its sign decides the bit.
        const double centre = (c.mark + c.space) / 2;
        EXPECT_GE(discrimination(c.space), V21RX_DISCRIMINATION) << c.space;
        EXPECT_LE(discrimination(c.mark), -V21RX_DISCRIMINATION) << c.mark;
        EXPECT_NEAR(discrimination(centre), 0.0, 0.02) << centre;
        for (double f = 0; f <= 3600; f += 10) {
            // Frequencies within V21RX_STOP_HZ of the centre belong to the pass band and the
            // transition, so only those outside are held to the stop-band limit.
            if (std::fabs(f - centre) < V21RX_STOP_HZ)
                continue;
            EXPECT_LE(db(std::abs(response(c.bandPass, V21RX_INTRP_TAPS, f, 7200))), -V21RX_STOP_DB)
                << f;
        }
    }
    // The low-pass: unit gain at DC, -3 dB at 240 Hz, 60 dB down at 3000 Hz.
    const auto low_pass = [](double f) {
        // Dividing by z delays by one sample, so the section formula below can be written just
        // like the difference equation.
        const std::complex<double> z = std::polar(1.0, 2 * M_PI * f / 7200);
        std::complex<double> g = 1;
        for (int s = 0; s < V21RX_IIR_SECTIONS; ++s) {
            const float *c = V21RX_IIR_LPF + 5 * s;
            // Coefficients 0 and 2 feed back with a plus sign in the filter, which puts a minus
            // sign in the denominator. Sections in series multiply.
            g *= (double{c[4]} + double{c[3]} / z + double{c[1]} / (z * z)) /
                 (1.0 - double{c[2]} / z - double{c[0]} / (z * z));
        }
        return db(std::abs(g));
    };
    EXPECT_NEAR(low_pass(0), 0, 1e-3);
    // -3.01 dB is half the power, an amplitude of 0.707.
    EXPECT_NEAR(low_pass(240), -3.01, 0.05);
    EXPECT_LE(low_pass(3000), -60);
}

} // namespace

// The V.29 pulses: the shaper's and the equaliser's starting taps, each a
// pulse on the 1700 Hz carrier at 7200 samples per second.
std::vector<double> v29_pulse(const float *c, const float *s, int n, double scale)
{
    std::vector<double> g(n);
    for (int i = 0; i < n; ++i) {
        // The two tap sets are read as the real and imaginary parts of one complex tap. Turning
        // tap i back by i samples of carrier leaves the pulse alone, centred on 0 Hz.
        const std::complex<double> v(c[i], s[i]);
        g[i] = std::real(v * std::polar(1.0, -2 * M_PI * 1700.0 / 7200 * i)) / scale;
    }
    return g;
}

TEST(FaxTables, V17PulsesAtTheirResponsePoints)
{
    using namespace faxdsp;
    const int n = V17TX_PPS_FILT_LEN;
    // Its band: the carrier's 1800 Hz, 300 to 3300 Hz, a root raised
    // cosine's 1 / sqrt 2 at the Nyquist edges; nothing near the 3600 Hz
    // band edge.
    const double peak = std::abs(response(V17TX_PPS_COS, n, 1800, 7200));
    // 900 and 2700 Hz lie inside the flat part of the band, so the gain there has to match the
    // gain at the carrier.
    EXPECT_NEAR(db(std::abs(response(V17TX_PPS_COS, n, 1800 - 900, 7200)) / peak), 0, 0.5);
    EXPECT_NEAR(db(std::abs(response(V17TX_PPS_COS, n, 1800 + 900, 7200)) / peak), 0, 0.5);
    // The Nyquist edge is half of 2400 baud, 1200 Hz from the carrier. The transmit and receive
    // pulses each give 1 / sqrt 2 there, so that together they give one half.
    EXPECT_NEAR(std::abs(response(V17TX_PPS_COS, n, 1800 + 1200, 7200)) / peak, std::sqrt(0.5),
                0.02);
    for (double f = 3500; f <= 3600; f += 10)
        EXPECT_LE(db(std::abs(response(V17TX_PPS_COS, n, f, 7200)) / peak), -30) << f;
    // Through the receiver's starting taps (the matched pulse) a raised
    // cosine: zeros a symbol (three samples) apart.
    const auto baseband = [](const float *c, const float *s, int taps) {
        std::vector<double> g(taps);
        for (int i = 0; i < taps; ++i)
            g[i] = std::real(std::complex<double>(c[i], s[i]) *
                             std::polar(1.0, -2 * M_PI * 1800.0 / 7200 * i));
        return g;
    };
    const auto tx = baseband(V17TX_PPS_COS, V17TX_PPS_SIN, n);
    const auto rx = baseband(V17RX_FSE_IFILT, V17RX_FSE_QFILT, V17RX_FSE_FILT_LEN);
    // A full convolution of the two pulses, as long as both together less one sample.
    std::vector<double> both(tx.size() + rx.size() - 1, 0.0);
    for (size_t i = 0; i < tx.size(); ++i)
        for (size_t k = 0; k < rx.size(); ++k)
            both[i + k] += tx[i] * rx[k];
    // The largest magnitude marks the sampling instant; the sign is ignored.
    size_t centre = 0;
    for (size_t i = 0; i < both.size(); ++i)
        if (std::fabs(both[i]) > std::fabs(both[centre]))
            centre = i;
    double isi = 0;
    // Starting at centre % 3 picks the samples a whole number of symbols from the peak: a centre
    // of 40 gives 1, 4, 7 and so on, through 40. Energy at the other samples is not interference
    // and isn't counted.
    for (size_t i = centre % 3; i < both.size(); i += 3)
        if (i != centre)
            isi += both[i] * both[i];
    // The limit of -25 dB means that the energy at the other symbol instants is at most about 0.3
    // percent of the peak's.
    EXPECT_LE(10 * std::log10(isi / (both[centre] * both[centre])), -25);
    // The carrier table turns a quarter a sample.
    EXPECT_FLOAT_EQ(V17RX_CRR_TABLE[1], static_cast<float>(M_PI / 2));
    // A, B, C, D: magnitude sqrt 40, a quarter turn apart.
    for (int p = 0; p < V17_TRAIN_POINTS; ++p) {
        EXPECT_FLOAT_EQ(V17_TRAIN_I[p] * V17_TRAIN_I[p] + V17_TRAIN_Q[p] * V17_TRAIN_Q[p], 40);
        // A quarter turn forward takes (I, Q) to (-Q, I); (6, 2), for instance, would go to (-2,
        // 6). The index modulo 4 compares the last point with the first and so closes the circle.
        EXPECT_FLOAT_EQ(V17_TRAIN_I[(p + 1) % 4], -V17_TRAIN_Q[p]);
        EXPECT_FLOAT_EQ(V17_TRAIN_Q[(p + 1) % 4], V17_TRAIN_I[p]);
    }
}

TEST(FaxTables, V29PulsesAtTheirResponsePoints)
{
    using namespace faxdsp;
    // The shaper's band: a peak at the carrier, the roll-off's far end
    // 1800 Hz either side, the 3600 Hz band edge beyond it.
    const double peak = std::abs(response(V29TX_PPS_COS, V29TX_PPS_FILT_LEN, 1700, 7200));
    for (double f = V29TX_STOP_HZ; f <= 3600; f += 10)
        EXPECT_LE(db(std::abs(response(V29TX_PPS_COS, V29TX_PPS_FILT_LEN, f, 7200)) / peak),
                  -V29TX_STOP_DB)
            << f;
    // Shaper through the matched taps: a raised cosine, its zeros a symbol
    // (three samples) apart.
    const auto tx = v29_pulse(V29TX_PPS_COS, V29TX_PPS_SIN, V29TX_PPS_FILT_LEN, 1);
    const auto rx = v29_pulse(V29RX_FSE_IFILT, V29RX_FSE_QFILT, V29RX_FSE_FILT_LEN, 1);
    std::vector<double> both(tx.size() + rx.size() - 1, 0.0);
    for (size_t i = 0; i < tx.size(); ++i)
        for (size_t k = 0; k < rx.size(); ++k)
            both[i + k] += tx[i] * rx[k];
    size_t centre = 0;
    for (size_t i = 0; i < both.size(); ++i)
        if (std::fabs(both[i]) > std::fabs(both[centre]))
            centre = i;
    double isi = 0;
    // As in the V.17 test, only samples a multiple of three from the peak count as interference:
    // 7200 samples per second over 2400 baud is three a symbol.
    for (size_t i = centre % 3; i < both.size(); i += 3)
        if (i != centre)
            isi += both[i] * both[i];
    EXPECT_LE(10 * std::log10(isi / (both[centre] * both[centre])), -V29_PULSE_ISI_DB);
    // The carrier table turns 17/72 of a cycle a sample; the constellation
    // has the mean power 13.5 the SNR estimate rests on.
    EXPECT_FLOAT_EQ(V29RX_CRR_TABLE[V29RX_CRR_STEP], static_cast<float>(2 * M_PI * 17 / 72));
    // V.29's points lie at amplitudes 3, 5, sqrt 2 and 3 sqrt 2, four of each, so the mean power
    // is (9 + 25 + 2 + 18) / 4 = 13.5.
    double power = 0;
    for (int j = 0; j < V29_POINTS; ++j)
        power += V29_POINT_I[j] * V29_POINT_I[j] + V29_POINT_Q[j] * V29_POINT_Q[j];
    EXPECT_NEAR(power / V29_POINTS, 13.5, 1e-5);
}

// The V.27ter tables: the receive resamplers' pass and stop bands, the
// shapers' bands, the starting taps a raised cosine with themselves (six
// samples a symbol at either rate) and the carrier's turns.
TEST(FaxTables, V27TablesAtTheirResponsePoints)
{
    using namespace faxdsp;
    const struct {
        const float *h;
        int taps, phases;
    } resamplers[] = {{V27RX_MRF_FILT_4800, V27RX_MRF_FILT_LEN_4800, 6},
                      {V27RX_MRF_FILT_2400, V27RX_MRF_FILT_LEN_2400, 9}};
    for (const auto &r : resamplers) {
        // The resamplers run at 6 * 8000 = 48000 and 9 * 8000 = 72000 samples per second. Taking
        // every fifth or tenth sample of those gives the 9600 and 7200 used for the equaliser taps
        // below.
        const double rate = 8000.0 * r.phases;
        // The pass-band gain equals the number of phases, which makes up for the zeros between
        // input samples in interpolation. Dividing by it brings the target to 0 dB.
        for (double f = 0; f <= V27RX_MRF_PASS_HZ; f += 50)
            EXPECT_NEAR(db(std::abs(response(r.h, r.taps, f, rate)) / r.phases), 0,
                        V27RX_MRF_PASS_DB)
                << r.phases << " " << f;
        for (double f = V27RX_MRF_STOP_HZ; f <= rate / 2; f += 25)
            EXPECT_LE(db(std::abs(response(r.h, r.taps, f, rate)) / r.phases), -V27RX_MRF_STOP_DB)
                << r.phases << " " << f;
    }
    const struct {
        const float *c;
        int taps;
        double rate, baud;
    } shapers[] = {{V27TX_PPS_COS_4800, V27TX_PPS_FILT_LEN_4800, 14400, 1600},
                   {V27TX_PPS_COS_2400, V27TX_PPS_FILT_LEN_2400, 7200, 1200}};
    for (const auto &s : shapers) {
        const double peak = std::abs(response(s.c, s.taps, 1800, s.rate));
        // The band ends 0.75 baud from the carrier, half the baud rate plus a 50 percent roll-off:
        // 1800 + 1200 = 3000 Hz at 1600 baud, 1800 + 900 = 2700 Hz at 1200. The margin is added to
        // that.
        for (double f = 1800 + 0.75 * s.baud + V27TX_STOP_MARGIN_HZ; f <= 3600; f += 10)
            EXPECT_LE(db(std::abs(response(s.c, s.taps, f, s.rate)) / peak), -V27TX_STOP_DB)
                << s.baud << " " << f;
    }
    const struct {
        const float *i, *q;
        double rate;
    } taps[] = {{V27RX_FSE_IFILT_4800, V27RX_FSE_QFILT_4800, 9600},
                {V27RX_FSE_IFILT_2400, V27RX_FSE_QFILT_2400, 7200}};
    for (const auto &t : taps) {
        // The taps are moved down from the 1800 Hz carrier as in the pulse tests above, with the
        // sample rate of each mode.
        std::vector<double> g(V27RX_FSE_FILT_LEN);
        for (int k = 0; k < V27RX_FSE_FILT_LEN; ++k)
            g[k] = std::real(std::complex<double>(t.i[k], t.q[k]) *
                             std::polar(1.0, -2 * M_PI * 1800 / t.rate * k));
        // The pulse is convolved with itself, taking the starting taps as the match of an equal
        // transmit pulse.
        std::vector<double> both(2 * g.size() - 1, 0.0);
        for (size_t a = 0; a < g.size(); ++a)
            for (size_t b = 0; b < g.size(); ++b)
                both[a + b] += g[a] * g[b];
        // A symmetric pulse convolved with itself peaks at exactly size - 1, so no search for the
        // maximum is needed here.
        const size_t centre = g.size() - 1;
        double isi = 0;
        // 9600 / 1600 and 7200 / 1200 are both 6, so one spacing serves both rates.
        for (size_t k = centre % 6; k < both.size(); k += 6)
            if (k != centre)
                isi += both[k] * both[k];
        EXPECT_LE(10 * std::log10(isi / (both[centre] * both[centre])), -V27_PULSE_ISI_DB)
            << t.rate;
    }
    // At 9600 samples per second the 1800 Hz carrier turns 1800 / 9600 = 3/16 of a cycle a sample,
    // and entry 3 must hold that angle.
    EXPECT_FLOAT_EQ(V27RX_CRR_TABLE[3], static_cast<float>(2 * M_PI * 3 / 16));
    for (int j = 0; j < V27_POINTS; ++j) {
        EXPECT_NEAR(std::hypot(V27_POINT_I[j], V27_POINT_Q[j]), 3.0, 1e-6) << j;
        // atan2 answers between -pi and pi, so the expected angle is folded into the same range: j
        // = 5 gives -3 pi / 4. At j = 4 the fold gives +pi, so the sine stored there must not be
        // negative, or atan2 would answer -pi.
        EXPECT_NEAR(std::atan2(V27TX_ROT_SIN[j], V27TX_ROT_COS[j]),
                    std::remainder(M_PI / 4 * j, 2 * M_PI), 1e-6)
            << j;
    }
}
