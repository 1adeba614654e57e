#include "v90pump/coding/v90_shaping.h"

namespace
{

int32_t framesFor(int32_t Sr)
{
    return Sr > 0 && Sr <= V90_MAX_SR ? 6 / Sr : 0;
}

} // namespace

void V90SpectralShapingFilter::setFilterCoeff(float a1_, float a2_, float b1_, float b2_)
{
    a1 = a1_;
    a2 = a2_;
    b1 = b1_;
    b2 = b2_;
}

void V90SpectralShapingFilter::reset()
{
    x1 = y1 = z1 = 0;
    energy = 0;
}

void V90SpectralShapingFilter::progress(const int16_t *symbols)
{
    for (int i = 0; i < symbolsPerCall; ++i) {
        const float x = symbols[i];
        const float y = x - b1 * x1 + a1 * y1;
        const float z = y - b2 * y1 + a2 * z1;
        energy += z * z;
        x1 = x;
        y1 = y;
        z1 = z;
    }
}

float V90SpectralShapingFilter::getMetric(const int16_t *symbols, int frames) const
{
    float x1c = x1, y1c = y1, z1c = z1, e = energy;
    for (int i = 0; i < frames * symbolsPerCall; ++i) {
        const float x = symbols[i];
        const float y = x - b1 * x1c + a1 * y1c;
        const float z = y - b2 * y1c + a2 * z1c;
        e += z * z;
        x1c = x;
        y1c = y;
        z1c = z;
    }
    return e;
}

V90SpectralShaper::V90SpectralShaper() : parallel(6) {}

void V90SpectralShaper::reset(int32_t ld_, int32_t Sr_, float a1, float a2, float b1, float b2)
{
    ld = ld_ < 0 ? 0 : (ld_ > V90_MAX_LOOKAHEAD ? V90_MAX_LOOKAHEAD : ld_);
    Sr = Sr_;
    n = framesFor(Sr);
    serial = SerialDifferentialEncoder<uint8_t>();
    parallel.reset(n, 0);
    filter.setFilterCoeff(a1, a2, b1, b2);
    filter.reset();
    filter.symbolsPerCall = n;
    bufferLength = (ld + 1) * n;
    buffered = ld * n;
    for (int16_t &s : buffer)
        s = 0;
    delayCounter = ld;
    state = 0;
}

void V90SpectralShaper::resetSSFilter(float a1, float a2, float b1, float b2)
{
    filter.setFilterCoeff(a1, a2, b1, b2);
    filter.reset();
}

void V90SpectralShaper::process(const int16_t *magnitudes, const uint8_t *signBits,
                                int16_t *symbols)
{
    if (n == 0)
        return;
    inputBits[0] = 0;
    for (int i = 1; i < n; ++i)
        inputBits[i] = signBits[i - 1] & 1;
    for (int i = 0; i < n; ++i)
        intermediateBits[i] = (i & 1) ? serial.process(inputBits[i]) : inputBits[i];
    parallel.process(intermediateBits, signs);
    for (int i = 0; i < n; ++i)
        buffer[buffered + i] = signs[i] ? magnitudes[i] : int16_t(-magnitudes[i]);
    buffered += n;
    if (delayCounter > 0)
        --delayCounter;
    else
        advanceTrellis();
    for (int i = 0; i < n; ++i)
        symbols[i] = buffer[i];
    filter.progress(symbols);
    for (int i = n; i < buffered; ++i)
        buffer[i - n] = buffer[i];
    buffered -= n;
}

void V90SpectralShaper::advanceTrellis()
{
    const int32_t *codes = actionLookupTable.codes[ld][state];
    // The x87 unit keeps a fresh metric at extended precision while the
    // best one was stored as a float; both are rounded to float here, so
    // that equal metrics tie and the first code keeps them.
    volatile float best = 1e38f;
    int32_t winner = codes[0];
    for (int c = 0; c < (2 << ld); ++c) {
        for (int i = 0; i < bufferLength; ++i)
            scratch[i] = buffer[i];
        applyAction(codes[c], scratch);
        const volatile float metric = filter.getMetric(scratch, ld + 1);
        if (metric < best) {
            best = metric;
            winner = codes[c];
        }
    }
    const int32_t d = winner / pow10Table[ld];
    applyFrameAction(d, buffer, 0);
    state = (d == V90_FRAME_NEGATE || d == V90_FRAME_NEGATE_ODD) ? 1 : 0;
}

void V90SpectralShaper::applyAction(int32_t code, int16_t *symbols) const
{
    for (int j = 0; j <= ld; ++j)
        applyFrameAction((code / pow10Table[ld - j]) % 10, symbols, j * n);
}

void V90SpectralShaper::applyFrameAction(int32_t action, int16_t *symbols, int first) const
{
    for (int i = 0; i < n; ++i) {
        const bool negate = action == V90_FRAME_NEGATE ||
                            (action == V90_FRAME_NEGATE_EVEN && (i & 1) == 0) ||
                            (action == V90_FRAME_NEGATE_ODD && (i & 1) == 1);
        if (negate)
            symbols[first + i] = int16_t(-symbols[first + i]);
    }
}

V90SignBitsExtractor::V90SignBitsExtractor() : parallel(6) {}

void V90SignBitsExtractor::reset(int32_t Sr_, int32_t initialState)
{
    Sr = Sr_;
    n = framesFor(Sr);
    serial = SerialDifferentialDecoder<uint8_t>();
    parallel.reset(n, 0);
    state = initialState;
}

void V90SignBitsExtractor::process(const uint8_t *received, uint8_t *bits)
{
    if (n == 0)
        return;
    int32_t action;
    if (state == 0) {
        action = received[0] ? 1 : 0;
        state = received[0] ? 1 : 0;
    } else {
        action = received[0] ? 2 : 3;
        state = received[0] ? 0 : 1;
    }
    uint8_t plain[6];
    applyFrameAction(action, received, plain);
    parallel.process(plain, work);
    for (int i = 1; i < n; i += 2)
        work[i] = serial.process(work[i]);
    for (int i = 1; i < n; ++i)
        bits[i - 1] = work[i];
}

void V90SignBitsExtractor::applyFrameAction(int32_t action, const uint8_t *in, uint8_t *out) const
{
    for (int i = 0; i < n; ++i) {
        const bool invert =
            action == 1 || (action == 2 && (i & 1) == 0) || (action == 3 && (i & 1) == 1);
        out[i] = uint8_t((in[i] & 1) ^ (invert ? 1 : 0));
    }
}
