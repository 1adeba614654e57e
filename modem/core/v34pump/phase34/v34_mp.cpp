#include "v34pump/phase34/v34_mp.h"

#include "lowspeed/float_utils.h"

namespace
{

constexpr uint32_t kSyncOnes = 17;
constexpr uint32_t kEOnes = 20;
constexpr uint32_t kRateCode33600 = 14;
constexpr float kCoefScale = 16384.0f; // 14 fractional bits
constexpr float kCoefHighest = 1.99f;
constexpr float kCoefLowest = -2.0f;

// The CRC's ranges, start and stop (exclusive); the first three serve type 0.
constexpr uint32_t kCrcRanges = 10;
constexpr uint32_t kCrcStart[kCrcRanges] = {18, 35, 52, 69, 86, 103, 120, 137, 154, 0};
constexpr uint32_t kCrcStop[kCrcRanges] = {34, 51, 68, 85, 102, 119, 136, 153, 170, 0};
constexpr uint32_t kType0Ranges = 3;

// Start bits after bit 17, which the sync detector checks itself.
constexpr uint32_t kStartBits[] = {34, 51, 68, 85, 102, 119, 136, 153, 170};
constexpr uint32_t kType0StartBits = 3;

constexpr uint32_t kCoefBits[V34_MP_COEFS] = {V34_MP_H1_REAL, V34_MP_H2_REAL, V34_MP_H3_REAL,
                                              V34_MP_H1_IMAG, V34_MP_H2_IMAG, V34_MP_H3_IMAG};

void putNumber(uint32_t *bits, uint32_t at, uint32_t width, uint32_t value)
{
    for (uint32_t i = 0; i < width; ++i)
        bits[at + i] = (value >> i) & 1;
}

uint32_t getNumber(const uint32_t *bits, uint32_t at, uint32_t width)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i)
        value |= (bits[at + i] & 1) << i;
    return value;
}

void putBoth(mp_templates_t *tx, uint32_t at, uint32_t width, uint32_t value)
{
    putNumber(tx->mp, at, width, value);
    putNumber(tx->mp_prime, at, width, value);
}

void fillTemplate(uint32_t *bits, uint32_t acknowledge)
{
    for (uint32_t i = 0; i < V34_MP_ARRAY_WORDS; ++i)
        bits[i] = 0;
    for (uint32_t i = 0; i < kSyncOnes; ++i)
        bits[V34_MP_SYNC + i] = 1;
    bits[V34_MP_TYPE] = 1;
    putNumber(bits, V34_MP_CALL_TO_ANSWER_RATE, 4, kRateCode33600);
    putNumber(bits, V34_MP_ANSWER_TO_CALL_RATE, 4, kRateCode33600);
    bits[V34_MP_SHAPING] = 1;
    bits[V34_MP_ACKNOWLEDGE] = acknowledge;
    for (uint32_t k = 0; k < V34_MP_RATES; ++k)
        bits[V34_MP_RATES_SUPPORTED + k] = 1;
    bits[V34_MP_ASYMMETRIC] = 1;
}

// Writes the rate code into the field unless the field holds 0.
void putRate(mp_templates_t *tx, uint32_t field, uint32_t rate)
{
    if (getNumber(tx->mp, field, 4) == 0)
        return;
    putBoth(tx, field, 4, (rate / 2400) & 0xF);
}

uint32_t typeLength(uint32_t type)
{
    return type ? V34_MP_BITS : V34_MP0_BITS;
}

bool startBitsSound(const uint32_t *bits, uint32_t type)
{
    const uint32_t n = type ? sizeof(kStartBits) / sizeof(kStartBits[0]) : kType0StartBits;
    for (uint32_t i = 0; i < n; ++i)
        if (bits[kStartBits[i]] & 1)
            return false;
    return true;
}

bool crcSound(const uint32_t *bits, uint32_t type)
{
    const uint32_t at = type ? V34_MP_CRC : V34_MP0_CRC;
    const uint16_t crc = v34_mp_crc(bits);
    for (uint32_t i = 0; i < 16; ++i)
        if ((bits[at + i] & 1) != ((crc >> (15 - i)) & 1u))
            return false;
    return true;
}

void decode(mp_detector_obj_t *d, uint32_t type)
{
    const uint32_t *b = d->bits;
    d->type = type;
    d->call_to_answer_code = getNumber(b, V34_MP_CALL_TO_ANSWER_RATE, 4);
    d->answer_to_call_code = getNumber(b, V34_MP_ANSWER_TO_CALL_RATE, 4);
    d->aux_channel = b[V34_MP_AUX_CHANNEL];
    d->trellis = getNumber(b, V34_MP_TRELLIS, 2);
    d->non_linear = b[V34_MP_NON_LINEAR];
    d->shaping = b[V34_MP_SHAPING];
    d->acknowledge = b[V34_MP_ACKNOWLEDGE];
    for (uint32_t k = 0; k < V34_MP_RATES; ++k)
        d->rates_supported[k] = b[V34_MP_RATES_SUPPORTED + k];
    d->asymmetric = b[V34_MP_ASYMMETRIC];
    if (!type)
        return;
    for (uint32_t i = 0; i < V34_MP_COEFS; ++i) {
        d->coef_words[i] = getNumber(b, kCoefBits[i], 16);
        d->coefficients[i] = convert_precoder_coefs(d->coef_words[i]);
    }
}

// The MP is whole: a sound one waits for the next bit to be reported; one
// with a start bit set or a wrong CRC is dropped (the sender repeats it
// until it is acknowledged).
void complete(mp_detector_obj_t *d, uint32_t type)
{
    if (startBitsSound(d->bits, type) && crcSound(d->bits, type)) {
        decode(d, type);
        d->state = 5;
    } else {
        d->state = 0;
    }
}

uint32_t step(mp_detector_obj_t *d, uint32_t bit)
{
    uint32_t result = V34_MP_NOTHING;
    if (bit) {
        if (d->ones_run == kEOnes - 1 && d->mp_seen)
            result = V34_MP_E_SEEN;
        ++d->ones_run;
    } else {
        d->ones_run = 0;
    }
    d->last_bit = bit;
    switch (d->state) {
    case 0:
        if (d->ones_run == kSyncOnes)
            d->state = 1;
        break;
    case 1:
        d->state = bit ? 0 : 2;
        break;
    case 2:
        d->bits[V34_MP_TYPE] = bit;
        d->position = V34_MP_TYPE + 1;
        d->state = bit ? 4 : 3;
        break;
    case 3:
    case 4: {
        const uint32_t type = d->state == 4;
        const uint32_t length = typeLength(type);
        if (d->position < length)
            d->bits[d->position++] = bit;
        if (d->position >= length)
            complete(d, type);
        break;
    }
    case 5:
        result = d->acknowledge ? V34_MP_PRIME_DONE : V34_MP_DONE;
        d->state = 0;
        d->mp_seen = 1;
        break;
    default:
        d->state = 0;
        break;
    }
    return result;
}

} // namespace

extern "C" {

void init_mp_templates(mp_templates_t *tx)
{
    fillTemplate(tx->mp, 0);
    fillTemplate(tx->mp_prime, 1);
}

void put_tx_rate_to_mp(mp_templates_t *tx, uint32_t role, uint32_t rate)
{
    if (role == 0)
        putRate(tx, V34_MP_CALL_TO_ANSWER_RATE, rate);
    else if (role == 1)
        putRate(tx, V34_MP_ANSWER_TO_CALL_RATE, rate);
}

void put_rx_rate_to_mp(mp_templates_t *tx, uint32_t role, uint32_t rate)
{
    if (role == 0)
        putRate(tx, V34_MP_ANSWER_TO_CALL_RATE, rate);
    else if (role == 1)
        putRate(tx, V34_MP_CALL_TO_ANSWER_RATE, rate);
}

void put_precoder_coefs_to_mp(mp_templates_t *tx, uint32_t, float coefs[V34_MP_COEFS])
{
    for (uint32_t i = 0; i < V34_MP_COEFS; ++i) {
        const float value = coefs[i];
        const bool usable = value <= kCoefHighest && value >= kCoefLowest; // false for NaN
        const int32_t word = usable ? FltutlTruncSat32(static_cast<double>(value * kCoefScale)) : 0;
        const uint32_t bits = static_cast<uint32_t>(word) & 0xFFFF;
        putBoth(tx, kCoefBits[i], 16, bits);
        coefs[i] = convert_precoder_coefs(bits);
    }
}

void put_non_linear_to_mp(mp_templates_t *tx, uint32_t flag)
{
    putBoth(tx, V34_MP_NON_LINEAR, 1, flag ? 1 : 0);
}

uint16_t v34_mp_crc(const uint32_t *bits)
{
    return v34_mp_crc_as(bits, bits[V34_MP_TYPE] & 1);
}

uint16_t v34_mp_crc_as(const uint32_t *bits, uint32_t type)
{
    const uint32_t ranges = type ? kCrcRanges : kType0Ranges;
    uint32_t crc = 0xFFFF;
    for (uint32_t r = 0; r < ranges && kCrcStop[r] > kCrcStart[r]; ++r)
        for (uint32_t i = kCrcStart[r]; i < kCrcStop[r]; ++i) {
            const uint32_t feedback = ((crc >> 15) ^ bits[i]) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (feedback)
                crc ^= 0x1021;
        }
    return static_cast<uint16_t>(crc);
}

void v34_mp_put_crc(uint32_t *bits)
{
    v34_mp_put_crc_as(bits, bits[V34_MP_TYPE] & 1);
}

void v34_mp_put_crc_as(uint32_t *bits, uint32_t type)
{
    const uint32_t at = type ? V34_MP_CRC : V34_MP0_CRC;
    const uint16_t crc = v34_mp_crc_as(bits, type);
    for (uint32_t i = 0; i < 16; ++i)
        bits[at + i] = (crc >> (15 - i)) & 1u;
}

void init_MP_E_detector_new(mp_detector_obj_t *detector)
{
    for (float &c : detector->coefficients)
        c = 0.0f;
    detector->mp_seen = 0;
    detector->ones_run = 0;
    detector->state = 0;
}

uint32_t MP_E_detector_new(mp_detector_obj_t *detector, uint32_t bits, uint32_t count)
{
    if (count > 32)
        count = 32;
    uint32_t result = V34_MP_NOTHING;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = step(detector, (bits >> i) & 1);
        if (r != V34_MP_NOTHING)
            result = r;
    }
    return result;
}

float convert_precoder_coefs(uint32_t word)
{
    word &= 0xFFFF;
    const int32_t value =
        word > 0x7FFF ? static_cast<int32_t>(word) - 0x10000 : static_cast<int32_t>(word);
    return static_cast<float>(value) / kCoefScale;
}

} // extern "C"
