#include "v90pump/coding/v90_mapper.h"

#include "v90pump/pcm/pcm_laws.h"

int16_t v90_ucode_level(uint8_t ucode, PcmType law)
{
    return int16_t(ucodeToLinear(uint8_t(ucode & 0x7F), law));
}

V90MappingCheck v90_check_mapping(const V90MappingParams *params, int32_t s)
{
    if (params->Sr < 0 || params->Sr > V90_MAX_SR)
        return V90_MAPPING_BAD_SR;
    if (params->ld < 0 || params->ld > V90_MAX_LOOKAHEAD)
        return V90_MAPPING_BAD_LOOKAHEAD;
    if (s < 0)
        s = V90_FRAME_SYMBOLS - params->Sr;
    if (params->dataBitRate > V90_FRAME_BITS || params->dataBitRate < s)
        return V90_MAPPING_BAD_RATE;
    uint32_t sizes[V90_FRAME_SYMBOLS];
    for (int j = 0; j < V90_FRAME_SYMBOLS; ++j) {
        if (!params->constellation[j] || params->constellationSize[j] <= 0 ||
            params->constellationSize[j] > V90_UCODES)
            return V90_MAPPING_EMPTY_LIST;
        sizes[j] = uint32_t(params->constellationSize[j]);
    }
    if (!v90_modulus_fits(sizes, uint32_t(params->dataBitRate - s)))
        return V90_MAPPING_RATE_TOO_HIGH;
    return V90_MAPPING_OK;
}

V90Mapper::V90Mapper(const V90Parameters *parameters_) : parameters(parameters_) {}

void V90Mapper::loadConstellation(const V90MappingParams *params, PcmType law)
{
    for (int j = 0; j < V90_FRAME_SYMBOLS; ++j) {
        sizes[j] = uint32_t(params->constellationSize[j]);
        for (uint32_t i = 0; i < V90_UCODES; ++i)
            levels[j][i] = i < sizes[j] ? v90_ucode_level(params->constellation[j][i], law) : 0;
        encoder.M[j] = sizes[j];
    }
    encoder.K = uint32_t(K);
    serial = SerialDifferentialEncoder<uint8_t>();
}

V90MappingCheck V90Mapper::reset(const V90MappingParams *params, PcmType law)
{
    const V90MappingCheck check = v90_check_mapping(params, -1);
    if (check != V90_MAPPING_OK) {
        b = 0;
        return check;
    }
    b = params->dataBitRate;
    Sr = params->Sr;
    ld = params->ld;
    n = Sr ? V90_FRAME_SYMBOLS / Sr : 0;
    S = V90_FRAME_SYMBOLS - Sr;
    K = b - S;
    loadConstellation(params, law);
    if (Sr > 0) {
        shaper.reset(ld, Sr, params->a1, params->a2, params->b1, params->b2);
        delay = ld;
    } else {
        delay = 0;
    }
    bitCount = 0;
    return V90_MAPPING_OK;
}

V90MappingCheck V90Mapper::resetNoSpectral(const V90MappingParams *params, PcmType law)
{
    const V90MappingCheck check = v90_check_mapping(params, S);
    if (check != V90_MAPPING_OK) {
        b = 0;
        return check;
    }
    b = params->dataBitRate;
    K = b - S;
    loadConstellation(params, law);
    if (Sr > 0)
        shaper.resetSSFilter(params->a1, params->a2, params->b1, params->b2);
    // Bits of the old frame size beyond the new one start no frame of it.
    if (bitCount >= uint32_t(b))
        bitCount = 0;
    return V90_MAPPING_OK;
}

void V90Mapper::makeFrame()
{
    encoder.progress(bitBuffer + S, ringIndices);
    for (int j = 0; j < V90_FRAME_SYMBOLS; ++j)
        magnitudes[j] = levels[j][ringIndices[j]];
    if (Sr == 0) {
        for (int j = 0; j < V90_FRAME_SYMBOLS; ++j)
            symbols[j] = serial.process(bitBuffer[j]) ? magnitudes[j] : int16_t(-magnitudes[j]);
    } else {
        for (int u = 0; u < Sr; ++u)
            shaper.process(magnitudes + u * n, bitBuffer + u * (n - 1), symbols + u * n);
    }
}

void V90Mapper::process(const uint8_t *bits, uint32_t count, int16_t *out, uint32_t room,
                        uint32_t *produced)
{
    uint32_t made = 0;
    if (b <= 0) {
        *produced = 0;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bitBuffer[bitCount++] = bits[i] & 1;
        if (bitCount < uint32_t(b))
            continue;
        bitCount = 0;
        makeFrame();
        int first;
        if (delay == 0) {
            first = 0;
        } else if (delay < Sr) {
            first = delay * n;
            delay = 0;
        } else {
            delay -= Sr;
            continue;
        }
        for (int j = first; j < V90_FRAME_SYMBOLS; ++j, ++made)
            if (made < room)
                out[made] = symbols[j];
    }
    *produced = made;
}

V90BitsToSymbol::V90BitsToSymbol(uint32_t capacity_, const V90Parameters *parameters_)
    : mapper(new V90Mapper(parameters_)), parameters(parameters_),
      buffer(dsp_detail::allocateArray<int16_t>(int(capacity_))), capacity(buffer ? capacity_ : 0)
{
}

V90BitsToSymbol::~V90BitsToSymbol()
{
    delete mapper;
    dsp_detail::freeArray(buffer);
}

V90MappingCheck V90BitsToSymbol::reset(const V90MappingParams *params, PcmType law)
{
    const V90MappingCheck check = mapper->reset(params, law);
    count = 0;
    blockSize = 0;
    firstCall = true;
    if (check != V90_MAPPING_OK) {
        bitsPerFrame = 0;
        lookaheadSymbols = 0;
        return check;
    }
    bitsPerFrame = uint32_t(params->dataBitRate);
    lookaheadSymbols = params->Sr ? uint32_t(params->ld * V90_FRAME_SYMBOLS / params->Sr) : 0;
    return check;
}

V90MappingCheck V90BitsToSymbol::resetNoSpectral(const V90MappingParams *params, PcmType law)
{
    const V90MappingCheck check = mapper->resetNoSpectral(params, law);
    bitsPerFrame = check == V90_MAPPING_OK ? uint32_t(params->dataBitRate) : 0;
    return check;
}

uint32_t V90BitsToSymbol::setSymbolsBlockSize(uint32_t size)
{
    blockSize = size;
    return nofBitsForNextTime();
}

uint32_t V90BitsToSymbol::nofBitsForNextTime() const
{
    if (count >= blockSize)
        return 0;
    uint32_t need = blockSize - count;
    if (firstCall)
        need += lookaheadSymbols;
    return (need + V90_FRAME_SYMBOLS - 1) / V90_FRAME_SYMBOLS * bitsPerFrame;
}

bool V90BitsToSymbol::map(const uint8_t *bits, uint32_t n)
{
    if (!bits || n == 0)
        return false;
    uint32_t produced = 0;
    mapper->process(bits, n, buffer + count, capacity - count, &produced);
    if (produced > capacity - count) {
        count = capacity;
        return true;
    }
    count += produced;
    return false;
}

V90BitsToSymbolResult V90BitsToSymbol::process(const uint8_t *bits, uint32_t *bitCount,
                                               int16_t *out)
{
    if (blockSize == 0)
        return V90_B2S_NO_BLOCK;
    const bool overflow = map(bits, *bitCount);
    V90BitsToSymbolResult result;
    if (count < blockSize) {
        for (uint32_t i = 0; i < blockSize; ++i)
            out[i] = i < count ? buffer[i] : 0;
        count = 0;
        result = V90_B2S_UNDERFLOW;
    } else {
        if (overflow)
            count = blockSize <= capacity ? blockSize : capacity;
        for (uint32_t i = 0; i < blockSize; ++i)
            out[i] = buffer[i];
        for (uint32_t i = blockSize; i < count; ++i)
            buffer[i - blockSize] = buffer[i];
        count -= blockSize;
        result = overflow ? V90_B2S_OVERFLOW : V90_B2S_OK;
    }
    *bitCount = nofBitsForNextTime();
    firstCall = false;
    return result;
}

V90BitsToSymbolResult V90BitsToSymbol::process(uint32_t *bitCount, int16_t *out)
{
    uint32_t none = 0;
    const V90BitsToSymbolResult result = process(nullptr, &none, out);
    *bitCount = none;
    return result;
}

V90BitsToSymbolResult V90BitsToSymbol::process(const uint8_t *bits, uint32_t bitCount)
{
    if (blockSize == 0)
        return V90_B2S_NO_BLOCK;
    return map(bits, bitCount) ? V90_B2S_OVERFLOW : V90_B2S_OK;
}
