// The digital trunk: its text, its stages and the line card.
#include "hw/trunk.h"

#include <spandsp.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace hw
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
// At 8000 samples a second this is about 8.2 seconds. The hybrid delay plus the caller's lag has
// to stay below it, or the wanted entry has been overwritten and no echo is added.
constexpr int kEchoSpan = 1 << 16; // samples of downstream kept for the hybrid

int decode(uint8_t octet, TrunkLaw law)
{
    return law == TrunkLaw::a ? alaw_to_linear(octet) : ulaw_to_linear(octet);
}

// Clamps to 16 bits and then truncates toward zero, so callers that want rounding do it first.
uint8_t encode(double x, TrunkLaw law)
{
    const int v = x > 32767 ? 32767 : x < -32768 ? -32768 : int(x);
    return law == TrunkLaw::a ? linear_to_alaw(v) : linear_to_ulaw(v);
}

// Ucode (magnitude index, 0 the smallest level) and sign of an octet.
int ucode_of(uint8_t octet, TrunkLaw law)
{
    // The XOR undoes the inversion used on the line, and the mask drops the sign. In u-law 0xFF
    // gives 0 and 0x80 gives 127; in A-law 0xD5 gives 0.
    return (octet ^ (law == TrunkLaw::a ? 0xD5 : 0xFF)) & 0x7F;
}

uint8_t octet_of(int ucode, bool positive, TrunkLaw law)
{
    // The inverse of ucode_of: the mask also carries the sign in bit 7, set for positive. Ucode 0
    // in u-law becomes 0xFF when positive and 0x7F when negative.
    const int mask = law == TrunkLaw::a ? (positive ? 0xD5 : 0x55) : (positive ? 0xFF : 0x7F);
    return uint8_t((ucode & 0x7F) ^ mask);
}

// 3 and 6 dB stand for 10 log10 2 and 10 log10 4.
double pad_factor(double db)
{
    // These two match exact values only. 3 gives 0.7071 where the general formula would give
    // 0.7079, and 6 gives 0.5 instead of 0.5012, which can move a sample to a neighbouring code.
    if (db == 3)
        return 1 / std::sqrt(2.0);
    if (db == 6)
        return 0.5;
    return std::pow(10.0, -db / 20);
}

double dbm0_amplitude(double dbm0)
{
    // Peak amplitude of a sine, with 3.14 dBm0 at full scale: 0 dBm0 comes to about 22,800. Divide
    // by the square root of 2 for its RMS.
    return 32767.0 * std::pow(10.0, (dbm0 - 3.14) / 20.0);
}

// A second-order section (Butterworth, from the bilinear transform).
struct Biquad {
    double b0, b1, b2, a1, a2;
};

Biquad section(double hz, bool highpass)
{
    // The sample rate is fixed at 8000 and sqrt(0.5) is the section's Q. Coefficients are divided
    // by a0, so run() needs no further scaling.
    const double w = 2 * kPi * hz / 8000, alpha = std::sin(w) / (2 * std::sqrt(0.5));
    const double c = std::cos(w), a0 = 1 + alpha;
    const double g = highpass ? (1 + c) / 2 : (1 - c) / 2;
    return {g / a0, (highpass ? -2 * g : 2 * g) / a0, g / a0, -2 * c / a0, (1 - alpha) / a0};
}

double run(const Biquad &q, double *z, double x)
{
    // z holds the last two inputs and then the last two outputs, four doubles per section. The
    // shift below must move the older value of each pair first, or it would be lost.
    const double y = q.b0 * x + q.b1 * z[0] + q.b2 * z[1] - q.a1 * z[2] - q.a2 * z[3];
    z[1] = z[0], z[0] = x, z[3] = z[2], z[2] = y;
    return y;
}

bool number(const std::string &text, double &v)
{
    char *end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // The whole text has to be a finite number: "3x", an empty text, "inf" and "nan" fail. v is
    // written even on failure.
    return !text.empty() && *end == '\0' && std::isfinite(v);
}

bool integer(const std::string &text, int lo, int hi, int &v)
{
    // Digits alone are taken, so signs and spaces fail, and six digits at most keep atoi from
    // overflowing.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    v = std::atoi(text.c_str());
    return v >= lo && v <= hi;
}

bool read_map(const std::string &path, std::array<uint8_t, 128> &ucodes, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "map file '" + path + "' cannot be read";
        return false;
    }
    std::string word;
    int n = 0;
    while (in >> word) {
        int v;
        // Testing the count first rejects a 129th word before it could be stored past the array.
        // On failure the array may be partly filled.
        if (n == 128 || !integer(word, 0, 127, v)) {
            error = "map file '" + path + "' is not 128 ucodes";
            return false;
        }
        ucodes[size_t(n++)] = uint8_t(v);
    }
    if (n != 128) {
        error = "map file '" + path + "' is not 128 ucodes";
        return false;
    }
    return true;
}

// Returns at least one part, and keeps empty ones: "a,,b" gives three. Callers can thus refuse a
// doubled or trailing separator instead of skipping it.
std::vector<std::string> split(const std::string &text, char c)
{
    std::vector<std::string> parts;
    size_t i = 0;
    for (;;) {
        size_t end = text.find(c, i);
        parts.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
        if (end == std::string::npos)
            return parts;
        i = end + 1;
    }
}

// The stages of one direction, starting in `law`; `law` ends in the law
// after the last stage.
bool parse_stages(const std::string &item, const std::string &text, TrunkLaw &law,
                  std::vector<TrunkStage> &stages, std::string &error)
{
    // Stages are checked in the order the signal meets them, with law following each conversion.
    // Starting in A-law, "a2u+rbs=0:1" passes but "rbs=0:1+a2u" fails, since bits are robbed in
    // u-law.
    for (const std::string &word : split(text, '+')) {
        const auto bad = [&](const std::string &why) {
            error = "bad trunk stage '" + word + "' in '" + item + "'" + why;
            return false;
        };
        TrunkStage st;
        const size_t eq = word.find('=');
        // Without an '=' the position is npos and substr returns the whole word, so the branches
        // below also test eq.
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (word == "a2u" || word == "u2a") {
            const bool to_mu = word == "a2u";
            // A conversion has to change the law; asking for the law already in force is an error.
            if ((law == TrunkLaw::mu) == to_mu)
                return bad(to_mu ? ": the segment is u-law" : ": the segment is A-law");
            st.kind = to_mu ? TrunkStage::a2u : TrunkStage::u2a;
            law = to_mu ? TrunkLaw::mu : TrunkLaw::a;
        } else if (key == "pad" && eq != std::string::npos) {
            st.kind = TrunkStage::pad;
            if (!number(value, st.db) || !(st.db > 0 && st.db <= 18))
                return bad(": a pad is more than 0 and at most 18 dB");
            st.factor = pad_factor(st.db);
        } else if (key == "map" && eq != std::string::npos && !value.empty()) {
            st.kind = TrunkStage::map;
            std::string why;
            if (!read_map(value, st.ucodes, why))
                return bad(": " + why);
        } else if (key == "rbs" && eq != std::string::npos) {
            st.kind = TrunkStage::rbs;
            const size_t colon = value.find(':');
            const std::string bit = colon == std::string::npos ? "" : value.substr(colon + 1);
            // With no colon the whole value is taken as the position, and the empty bit text is
            // refused by the next check. "rbs=2:r" means position 2 with a random bit.
            if (!integer(value.substr(0, colon), 0, 5, st.position))
                return bad(": a position is 0 to 5");
            if (bit != "1" && bit != "0" && bit != "r")
                return bad(": the bit is 1, 0 or r");
            if (law != TrunkLaw::mu)
                return bad(": robbed bits need a u-law segment");
            st.bit = bit[0];
        } else if (key == "tandem" && eq != std::string::npos) {
            st.kind = TrunkStage::tandem;
            if (!number(value, st.dbm0) || st.dbm0 > 0)
                return bad(": the noise is at most 0 dBm0");
            // The noise generator has unit deviation, so sigma has to be the RMS value and not the
            // sine's peak.
            st.sigma = dbm0_amplitude(st.dbm0) / std::sqrt(2.0);
        } else {
            return bad("");
        }
        stages.push_back(st);
    }
    return true;
}

} // namespace

bool parse_trunk_settings(const std::string &text, TrunkSettings &s, std::string &error)
{
    s = TrunkSettings();
    bool have_law = false;
    // The stage texts are held back until the loop ends, because law= may come after down= or up=
    // and parsing the stages needs it. When an item is repeated the last one counts.
    std::string down, up, down_item, up_item;
    bool have_down = false, have_up = false;
    for (const std::string &item : split(text, ',')) {
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // The split is at the first '=', so "down=pad=3" keeps "pad=3" as its value.
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const auto bad = [&]() {
            error = "bad trunk item '" + item + "'";
            return false;
        };
        if (eq == std::string::npos || value.empty())
            return bad();
        if (key == "law") {
            if (value != "mu" && value != "a")
                return bad();
            s.law = value == "a" ? TrunkLaw::a : TrunkLaw::mu;
            have_law = true;
        } else if (key == "down") {
            down = value, down_item = item, have_down = true;
        } else if (key == "up") {
            up = value, up_item = item, have_up = true;
        } else if (key == "offset") {
            if (!integer(value, 0, 5, s.offset))
                return bad();
        } else if (key == "coding") {
            if (value != "0" && value != "1")
                return bad();
            s.coding = value == "1";
        } else if (key == "hybrid") {
            const size_t slash = value.find('/');
            double db;
            // Written as loss/delay: "10/20" is an echo 10 dB down after 20 ms. The loss may not
            // be negative, so the echo is not amplified.
            if (slash == std::string::npos || !number(value.substr(0, slash), db) || db < 0 ||
                !integer(value.substr(slash + 1), 0, 1000, s.hybrid_ms))
                return bad();
            s.hybrid = true, s.hybrid_db = db;
        } else if (key == "loop") {
            if (value == "flat")
                s.loop = TrunkLoop::flat;
            else if (value == "long1")
                s.loop = TrunkLoop::long1;
            else if (value == "long2")
                s.loop = TrunkLoop::long2;
            else
                return bad();
        } else {
            return bad();
        }
    }
    if (!have_law) {
        error = "the trunk needs law=mu or law=a";
        return false;
    }
    // One law runs through both directions: down starts in the trunk's law, up starts in whatever
    // down ended in, and up has to arrive back at the trunk's law. "law=a,down=a2u,up=u2a" passes;
    // without the up item it fails.
    TrunkLaw law = s.law;
    if (have_down && !parse_stages(down_item, down, law, s.down, error))
        return false;
    if (have_up) {
        if (!parse_stages(up_item, up, law, s.up, error))
            return false;
    }
    if (law != s.law) {
        error = "'" + (have_up ? up_item : std::string("up")) + "' does not end in the trunk's law";
        return false;
    }
    return true;
}

// An empty result means no filtering, and fir() passes samples straight through in that case.
std::vector<double> trunk_loop_taps(TrunkLoop loop)
{
    if (loop == TrunkLoop::flat)
        return {};
    // A Hamming-windowed low-pass: a long loop's loss rising with frequency.
    const double cutoff = loop == TrunkLoop::long1 ? 2700 : 2300;
    // An odd count gives a true centre tap and a symmetric filter that delays by 15 samples.
    const int n = 31;
    std::vector<double> taps(n);
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const double t = k - (n - 1) / 2.0, w = 2 * cutoff / 8000;
        // At the centre the quotient would be 0/0, so its limit w is used; for a 2700 Hz cutoff
        // that is 0.675.
        const double sinc = t == 0 ? w : std::sin(kPi * w * t) / (kPi * t);
        taps[size_t(k)] = sinc * (0.54 - 0.46 * std::cos(2 * kPi * k / (n - 1)));
        sum += taps[size_t(k)];
    }
    for (double &t : taps)
        t /= sum; // unity at DC
    return taps;
}

// Eight doubles per stage hold the two filter sections of a tandem; other kinds leave them unused.
// One generator, started from the seed, serves both directions, so a repeatable run needs the same
// order of down and up calls as well as the same seed.
DigitalTrunk::DigitalTrunk(const TrunkSettings &settings, uint32_t seed)
    : s_(settings), card_law_(settings.law), rng_(seed), noise_(0.0, 1.0),
      down_state_(settings.down.size(), std::vector<double>(8)),
      up_state_(settings.up.size(), std::vector<double>(8)), taps_(trunk_loop_taps(settings.loop)),
      down_fir_(taps_.size()), up_fir_(taps_.size()), echo_(kEchoSpan), echo_time_(kEchoSpan)
{
    // The last conversion on the way down decides the law the line card decodes and encodes in.
    for (const TrunkStage &st : s_.down)
        if (st.kind == TrunkStage::a2u)
            card_law_ = TrunkLaw::mu;
        else if (st.kind == TrunkStage::u2a)
            card_law_ = TrunkLaw::a;
}

// Passes one octet through one stage and updates law when the stage converts, so the next stage
// reads the octet correctly. Tandem stages keep history in state, so octets must come in time
// order.
uint8_t DigitalTrunk::stage(TrunkStage &st, std::vector<double> &state, uint8_t octet,
                            TrunkLaw &law, uint64_t time)
{
    switch (st.kind) {
    case TrunkStage::a2u:
        law = TrunkLaw::mu;
        return alaw_to_ulaw(octet);
    case TrunkStage::u2a:
        law = TrunkLaw::a;
        return ulaw_to_alaw(octet);
    case TrunkStage::pad: {
        const int x = decode(octet, law);
        // Rounding the magnitude and then restoring the sign treats both polarities alike: -100
        // through a 3 dB pad gives 70.7, so -71.
        const double m = std::trunc(std::abs(x) * st.factor + 0.5);
        return encode(x < 0 ? -m : m, law);
    }
    case TrunkStage::map:
        // The table replaces the magnitude; bit 7 set means positive in both laws, so the sign
        // survives.
        return octet_of(st.ucodes[size_t(ucode_of(octet, law))], (octet & 0x80) != 0, law);
    case TrunkStage::rbs: {
        if (position(time) != st.position)
            return octet;
        // A random bit draws from the generator only at the robbed position, so other octets do
        // not advance it.
        const bool one = st.bit == 'r' ? (rng_() & 1) != 0 : st.bit == '1';
        return one ? uint8_t(octet | 1) : uint8_t(octet & 0xFE);
    }
    case TrunkStage::tandem: {
        // The coefficients are shared by every trunk because they are constant; the changing
        // history lives in state, first half for the high-pass and second half for the low-pass.
        static const Biquad high = section(300, true), low = section(3400, false);
        double y = run(high, &state[0], decode(octet, law));
        y = run(low, &state[4], y);
        y += noise_(rng_) * st.sigma;
        return encode(std::lround(y), law);
    }
    }
    return octet;
}

uint8_t DigitalTrunk::down_octet(uint8_t octet, uint64_t time)
{
    // A local copy, since stage() changes it at conversions and the next octet must start from the
    // trunk's law again.
    TrunkLaw law = s_.law;
    for (size_t i = 0; i < s_.down.size(); ++i)
        octet = stage(s_.down[i], down_state_[i], octet, law, time);
    return octet;
}

uint8_t DigitalTrunk::up_octet(uint8_t octet, uint64_t time)
{
    // Upstream begins at the card, so it starts in the card's law and not the trunk's.
    TrunkLaw law = card_law_;
    for (size_t i = 0; i < s_.up.size(); ++i)
        octet = stage(s_.up[i], up_state_[i], octet, law, time);
    return octet;
}

bool DigitalTrunk::robbed_down(int position) const
{
    for (const TrunkStage &st : s_.down)
        if (st.kind == TrunkStage::rbs && st.position == position)
            return true;
    return false;
}

int16_t DigitalTrunk::card_decode(uint8_t octet, uint64_t time) const
{
    const int level = decode(octet, card_law_);
    if (!s_.coding || !robbed_down(position(time)))
        return int16_t(level);
    // On a robbed position the low bit is unknown, so the card outputs the middle of the two
    // levels it could stand for. In u-law 0x80 and 0x81 are 32124 and 31100, and both decode to
    // 31612.
    return int16_t((level + decode(uint8_t(octet ^ 1), card_law_)) / 2);
}

// History is oldest first and as long as the taps. Each call moves it on by a sample, so it must
// run exactly once per sample and direction.
double DigitalTrunk::fir(std::vector<double> &history, double x)
{
    if (taps_.empty())
        return x;
    history.erase(history.begin());
    history.push_back(x);
    double y = 0;
    for (size_t k = 0; k < taps_.size(); ++k)
        y += taps_[k] * history[taps_.size() - 1 - k];
    return y;
}

void DigitalTrunk::down(const uint8_t *octets, int16_t *line, size_t n, uint64_t time)
{
    for (size_t i = 0; i < n; ++i) {
        const uint64_t t = time + i;
        const int16_t decoded = card_decode(down_octet(octets[i], t), t);
        // The echo source is the card's output before the loop filter, as the hybrid sits at the
        // card.
        echo_[t % kEchoSpan] = decoded;
        // Stored as t + 1 so that a zeroed entry, which was not written yet, cannot pass for time
        // 0.
        echo_time_[t % kEchoSpan] = t + 1;
        const double y = std::lround(fir(down_fir_, decoded));
        line[i] = int16_t(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
    }
}

// Filters the line signal, adds the echo and encodes in the card's law before the upstream stages.
// down() must already have covered the delayed times, or their echo is left out.
void DigitalTrunk::up(const int16_t *line, uint8_t *octets, size_t n, uint64_t time, uint64_t lag)
{
    const double echo_gain = std::pow(10.0, -s_.hybrid_db / 20);
    // Eight samples make a millisecond: 10 ms with a lag of 40 is 120 samples. Testing t >= delay
    // before subtracting keeps the unsigned difference from wrapping.
    const uint64_t delay = uint64_t(s_.hybrid_ms) * 8 + lag;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t t = time + i;
        double x = fir(up_fir_, line[i]);
        // Only downstream that crossed the trunk at that time comes back.
        if (s_.hybrid && t >= delay && echo_time_[(t - delay) % kEchoSpan] == t - delay + 1)
            x += echo_gain * echo_[(t - delay) % kEchoSpan];
        octets[i] = up_octet(encode(std::lround(x), card_law_), t);
    }
}

} // namespace hw
