// The V.90 downstream data path of the digital modem: bits become data
// frames of six PCM symbols.  Each frame of `dataBitRate` bits starts with
// S = 6 - Sr sign bits, then K = b - S bits for the modulus encoder, whose
// ring indices pick each position's ucode; the signs come from a serial
// differential coder (Sr 0) or from the spectral shaper.  V90BitsToSymbol
// buffers the mapper's symbols and tells its caller how many bits the next
// block needs.
//
// A symbol is the signed 16-bit linear level of its ucode in the law.
//
// Contexts: the V.90 pump's sample path, inside the stream layer's float
// section; the objects are made in the pump's create path and say through
// ok() whether they got their memory.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_MAPPER_H
#define MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_MAPPER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "lowspeed/dsp_templates.h"
#include "v90pump/coding/v90_modulus.h"
#include "v90pump/coding/v90_shaping.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/pcm_type.h"

// Bits of one data frame at most.
#define V90_FRAME_BITS 80
#define V90_FRAME_SYMBOLS 6

// The positive linear level of a ucode in the law.
int16_t v90_ucode_level(uint8_t ucode, PcmType law);

// Why a set of mapping parameters cannot be used.
enum V90MappingCheck {
    V90_MAPPING_OK = 0,
    V90_MAPPING_BAD_RATE = 1,      // dataBitRate beyond the frame, or below S
    V90_MAPPING_BAD_SR = 2,        // Sr outside 0..3
    V90_MAPPING_BAD_LOOKAHEAD = 3, // ld outside 0..3
    V90_MAPPING_EMPTY_LIST = 4,    // a position without points, or above 128
    V90_MAPPING_RATE_TOO_HIGH = 5, // 2^K above the product of the sizes
};

// Checks a set of mapping parameters against a frame of S sign bits (S
// from its own Sr when `s` is negative).
V90MappingCheck v90_check_mapping(const V90MappingParams *params, int32_t s);

class V90Mapper : public KernelObject
{
  public:
    explicit V90Mapper(const V90Parameters *parameters);
    bool ok() const { return shaper.ok(); }

    // Refused parameters are stored in no part; the mapper then maps
    // nothing until a reset succeeds.
    V90MappingCheck reset(const V90MappingParams *params, PcmType law);
    // A new constellation and rate over the frame split of the last full
    // reset: Sr, S, the delay, the buffered bits and the shaper's trellis
    // stay; the shaping filter takes the new coefficients.
    V90MappingCheck resetNoSpectral(const V90MappingParams *params, PcmType law);
    // Maps `count` bits (one per byte); writes at most `room` symbols to
    // `out` and counts in *produced every symbol made, written or not.
    void process(const uint8_t *bits, uint32_t count, int16_t *out, uint32_t room,
                 uint32_t *produced);

    int32_t getSr() const { return Sr; }
    int32_t getLookahead() const { return ld; }
    bool ready() const { return b > 0; }
    const V90Parameters *getParameters() const { return parameters; }

  private:
    void loadConstellation(const V90MappingParams *params, PcmType law);
    void makeFrame();

    const V90Parameters *parameters;
    int32_t b = 0, K = 0, S = 0, Sr = 0, n = 0, ld = 0;
    uint8_t bitBuffer[V90_FRAME_BITS] = {};
    uint32_t bitCount = 0;
    uint32_t ringIndices[V90_FRAME_SYMBOLS] = {};
    int16_t magnitudes[V90_FRAME_SYMBOLS] = {};
    int16_t symbols[V90_FRAME_SYMBOLS] = {};
    int16_t levels[V90_FRAME_SYMBOLS][V90_UCODES] = {};
    uint32_t sizes[V90_FRAME_SYMBOLS] = {};
    ModulusEncoder encoder;
    V90SpectralShaper shaper;
    int32_t delay = 0;
    SerialDifferentialEncoder<uint8_t> serial;
};

// What V90BitsToSymbol::process did.
enum V90BitsToSymbolResult {
    V90_B2S_OK = 0,
    V90_B2S_NO_BLOCK = 1,  // block size 0: nothing done
    V90_B2S_OVERFLOW = 2,  // the symbols made overran the buffer; the excess is lost
    V90_B2S_UNDERFLOW = 3, // fewer symbols than a block: what there was went out
};

class V90BitsToSymbol : public KernelObject
{
  public:
    V90BitsToSymbol(uint32_t capacity, const V90Parameters *parameters);
    ~V90BitsToSymbol();
    V90BitsToSymbol(const V90BitsToSymbol &) = delete;
    V90BitsToSymbol &operator=(const V90BitsToSymbol &) = delete;
    bool ok() const { return mapper && mapper->ok() && buffer; }

    V90MappingCheck reset(const V90MappingParams *params, PcmType law);
    V90MappingCheck resetNoSpectral(const V90MappingParams *params, PcmType law);
    // Answers the bits the first block needs.
    uint32_t setSymbolsBlockSize(uint32_t size);
    uint32_t nofBitsForNextTime() const;
    // Maps *count bits, then puts one block in `out`; *count becomes the
    // bits the next block needs.
    V90BitsToSymbolResult process(const uint8_t *bits, uint32_t *count, int16_t *out);
    // One block from the buffer without new bits.
    V90BitsToSymbolResult process(uint32_t *count, int16_t *out);
    // Maps bits into the buffer only.
    V90BitsToSymbolResult process(const uint8_t *bits, uint32_t count);

    uint32_t getCount() const { return count; }
    uint32_t getLookaheadSymbols() const { return lookaheadSymbols; }
    uint32_t getBlockSize() const { return blockSize; }
    const V90Parameters *getParameters() const { return parameters; }

  private:
    bool map(const uint8_t *bits, uint32_t n);

    V90Mapper *mapper;
    const V90Parameters *parameters;
    int16_t *buffer;
    uint32_t capacity;
    uint32_t count = 0;
    uint32_t bitsPerFrame = 0;
    uint32_t lookaheadSymbols = 0;
    uint32_t blockSize = 0;
    bool firstCall = true;
};

#endif
