// A digital trunk: one call's two directions of G.711 octets between a
// digital far end and a PC's line card.
//
// Downstream the far end's octets pass the `down` stages (each in the law
// current at its place) and the line card decodes them in the law at the
// end; upstream the card encodes the line's audio in that law and the `up`
// stages bring it back to the far end's law.  Stages: a2u and u2a (G.711's
// law conversions), pad=DB (decode, scale, encode), map=FILE (a ucode
// table), rbs=P:1|0|r (u-law robbed-bit signalling in one position of six)
// and tandem=DBM0 (a second codec: band filter and noise).  The PC's side
// may pass a loop's FIR both ways, and a hybrid brings the decoded
// downstream back into the upstream.
//
// Text (`hwexchange trunk=NUMBER:ITEMS`): comma-separated law=mu|a (the
// far end's law, required), down=S+S..., up=S+S..., offset=K (0-5),
// coding=0|1, hybrid=DB/MS, loop=flat|long1|long2.
//
// G.711 is spandsp's.  Users: the exchange, and tests of the pump's model
// of the digital network.
#ifndef MEROVIA_HW_TRUNK_H
#define MEROVIA_HW_TRUNK_H

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hw
{

enum class TrunkLaw : uint8_t { mu = 0, a = 1 };

struct TrunkStage {
    enum Kind { a2u, u2a, pad, map, rbs, tandem } kind = pad;
    double db = 0;                     // pad: attenuation
    double factor = 1;                 // pad: the level's factor, from db
    std::array<uint8_t, 128> ucodes{}; // map: ucode out per ucode in
    int position = 0;                  // rbs: position in the cycle of six
    char bit = '1';                    // rbs: '1', '0' or 'r' (seeded random)
    double dbm0 = 0;                   // tandem: noise level
    double sigma = 0;                  // tandem: the noise's deviation, from dbm0
};

enum class TrunkLoop { flat, long1, long2 };

struct TrunkSettings {
    TrunkLaw law = TrunkLaw::mu;
    std::vector<TrunkStage> down, up;
    int offset = 0;
    bool coding = false;
    bool hybrid = false;
    double hybrid_db = 0;
    int hybrid_ms = 0;
    TrunkLoop loop = TrunkLoop::flat;
};

// Parses the items; false with an error naming the item.
bool parse_trunk_settings(const std::string &text, TrunkSettings &s, std::string &error);

// The loop's FIR taps (none for flat).
std::vector<double> trunk_loop_taps(TrunkLoop loop);

class DigitalTrunk
{
  public:
    explicit DigitalTrunk(const TrunkSettings &settings, uint32_t seed = 1);

    TrunkLaw law() const { return s_.law; }
    // The law the line card decodes and encodes in.
    TrunkLaw card_law() const { return card_law_; }
    // The position of exchange sample `time` in the cycle of six.
    int position(uint64_t time) const { return int((time + uint64_t(s_.offset)) % 6); }

    // One octet through the down stages: what reaches the line card.
    uint8_t down_octet(uint8_t octet, uint64_t time);
    // What the card makes of it at that time (codec coding included).
    int16_t card_decode(uint8_t octet, uint64_t time) const;
    // One octet from the card through the up stages to the far end.
    uint8_t up_octet(uint8_t octet, uint64_t time);

    // A block: the far end's octets to the line's audio, and the line's
    // audio to the far end's octets; `time` is the exchange sample of the
    // first.
    void down(const uint8_t *octets, int16_t *line, size_t n, uint64_t time);
    // The hybrid's echo of the downstream sent at time t joins the upstream
    // at t + lag + its delay (the exchange's lag is a block: what crosses
    // it is heard in the next block).
    void up(const int16_t *line, uint8_t *octets, size_t n, uint64_t time, uint64_t lag = 0);

  private:
    struct Filter;
    uint8_t stage(TrunkStage &st, std::vector<double> &state, uint8_t octet, TrunkLaw &law,
                  uint64_t time);
    bool robbed_down(int position) const;
    double fir(std::vector<double> &history, double x);

    TrunkSettings s_;
    TrunkLaw card_law_;
    std::mt19937 rng_;
    std::normal_distribution<double> noise_;
    std::vector<std::vector<double>> down_state_, up_state_;
    std::vector<double> taps_, down_fir_, up_fir_;
    std::vector<int16_t> echo_;       // decoded downstream for the hybrid, by time
    std::vector<uint64_t> echo_time_; // the time each entry was written for (+1)
};

} // namespace hw

#endif
