// Spectral shaping of the V.90 downstream signal: the shaper chooses, with
// a trellis search over `ld` shaping frames of lookahead, which of the
// allowed sign changes of each shaping frame keeps the energy through the
// shaping filter smallest; the extractor is the receiving side's inverse,
// which recovers the data sign bits from the received signs alone.
//
// A shaping frame is n = 6 / Sr symbols (Sr 1, 2 or 3); it carries n - 1
// data sign bits and one sign decision of the trellis.
//
// Contexts: the V.90 pump's sample path, inside the stream layer's float
// section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_SHAPING_H
#define MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_SHAPING_H

#include <stdint.h>

#include "lowspeed/dsp_templates.h"

#define V90_MAX_LOOKAHEAD 3
#define V90_MAX_SR 3
#define V90_SHAPING_CODES 16
#define V90_SHAPER_BUFFER 24

// (1 - b1 z^-1) / (1 - a1 z^-1) x (1 - b2 z^-1) / (1 - a2 z^-1), with the
// running energy of its output.
class V90SpectralShapingFilter
{
  public:
    void setFilterCoeff(float a1, float a2, float b1, float b2);
    void reset();
    // symbolsPerCall symbols.
    void progress(const int16_t *symbols);
    // The energy after frames x symbolsPerCall further symbols, the state
    // left as it was.
    float getMetric(const int16_t *symbols, int frames) const;

    float a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    float x1 = 0, y1 = 0, z1 = 0;
    float energy = 0;
    int symbolsPerCall = 2;
};

// Sign-change codes: decimal numbers of ld + 1 digits, the leftmost acting
// on the oldest shaping frame: 1 keeps the frame, 2 negates it, 3 negates
// its even offsets, 4 its odd offsets.
enum V90FrameAction {
    V90_FRAME_KEEP = 1,
    V90_FRAME_NEGATE = 2,
    V90_FRAME_NEGATE_EVEN = 3,
    V90_FRAME_NEGATE_ODD = 4,
};

// The codes the trellis may choose for each lookahead and state: every
// code of ld + 1 digits whose first digit is 1 or 2 (state 0) or 3 or 4
// (state 1) and in which a digit after a 1 or 3 is 1 or 2 and a digit after
// a 2 or 4 is 3 or 4, in increasing order; unused entries 0.
struct V90ActionTable {
    int32_t codes[V90_MAX_LOOKAHEAD + 1][2][V90_SHAPING_CODES];
};

constexpr V90ActionTable v90_make_action_table()
{
    V90ActionTable t{};
    for (int ld = 0; ld <= V90_MAX_LOOKAHEAD; ++ld)
        for (int st = 0; st < 2; ++st)
            // Choice bit j (leftmost digit first) takes the higher of the
            // two digits allowed there, so the codes come in numeric order.
            for (int choice = 0; choice < (2 << ld); ++choice) {
                int code = 0;
                int low = st ? 3 : 1;
                for (int j = ld; j >= 0; --j) {
                    const int digit = low + ((choice >> j) & 1);
                    code = code * 10 + digit;
                    low = (digit == 2 || digit == 4) ? 3 : 1;
                }
                t.codes[ld][st][choice] = code;
            }
    return t;
}

class V90SpectralShaper
{
  public:
    V90SpectralShaper();
    V90SpectralShaper(const V90SpectralShaper &) = delete;
    V90SpectralShaper &operator=(const V90SpectralShaper &) = delete;
    bool ok() const { return parallel.ok(); }

    void reset(int32_t ld, int32_t Sr, float a1, float a2, float b1, float b2);
    void resetSSFilter(float a1, float a2, float b1, float b2);
    // One shaping frame: n magnitudes and n - 1 data sign bits in, the
    // oldest buffered frame's n symbols out.
    void process(const int16_t *magnitudes, const uint8_t *signBits, int16_t *symbols);
    void advanceTrellis();
    void applyAction(int32_t code, int16_t *symbols) const;
    void applyFrameAction(int32_t action, int16_t *symbols, int first) const;

    // Every code whose first digit fits the trellis state, in increasing
    // order, for each lookahead; unused entries 0.
    static constexpr V90ActionTable actionLookupTable = v90_make_action_table();
    static constexpr int32_t pow10Table[5] = {1, 10, 100, 1000, 10000};

    int32_t getState() const { return state; }

  private:
    int32_t ld = 0, Sr = 0, n = 0;
    uint8_t inputBits[6] = {};
    uint8_t intermediateBits[6] = {};
    uint8_t signs[6] = {};
    int32_t state = 0;
    int32_t delayCounter = 0;
    int16_t buffer[V90_SHAPER_BUFFER] = {};
    int16_t scratch[V90_SHAPER_BUFFER] = {};
    int32_t buffered = 0;
    int32_t bufferLength = 0;
    SerialDifferentialEncoder<uint8_t> serial;
    ParallelDifferentialEncoder<uint8_t> parallel;
    V90SpectralShapingFilter filter;
};

// Sign-bit recovery at the receiver: the action is read from the first
// received sign of each shaping frame (0 copy, 1 invert all, 2 invert the
// even positions, 3 the odd ones).
class V90SignBitsExtractor
{
  public:
    V90SignBitsExtractor();
    V90SignBitsExtractor(const V90SignBitsExtractor &) = delete;
    V90SignBitsExtractor &operator=(const V90SignBitsExtractor &) = delete;
    bool ok() const { return parallel.ok(); }

    void reset(int32_t Sr, int32_t initialState);
    // n received sign bits (1 positive) in, n - 1 data sign bits out.
    void process(const uint8_t *received, uint8_t *bits);
    void applyFrameAction(int32_t action, const uint8_t *in, uint8_t *out) const;

  private:
    int32_t Sr = 0, n = 0;
    uint8_t work[6] = {};
    int32_t state = 0;
    SerialDifferentialDecoder<uint8_t> serial;
    ParallelDifferentialDecoder<uint8_t> parallel;
};

#endif
