/*
 * Generates the phase-3 signal one 16-bit level per call, as a state machine. reset() turns the
 * law and the descriptor into ready levels and segment numbers, so that generateSymbol() only has
 * to look them up. Changes of sequence go through enter(), which zeroes the count, so lengths and
 * pattern positions run from a sequence's first symbol. Sd, S-bar d and TRN1d end by count alone;
 * Jd and the learning sequence run until exitJd() or exitDIL() lets them finish the repetition or
 * segment in hand, or until a timeout silences them. An event lasts only until the next generated
 * symbol.
 */
#include "v90pump/digital/v90_modulator.h"

// A level equal to a boundary belongs to the segment below it: in the first row (u-law) 380 falls
// in segment 1, anything above it in segment 2.
const int32_t V90Phase3Modulator::codeSegmentsBoundriesLookupTable[2][V90_DIL_SEGMENTS] = {
    {124, 380, 892, 1916, 3964, 8060, 16252, 32636},
    {256, 512, 1024, 2048, 4096, 8192, 16384, 32768},
};

namespace
{

uint8_t scrambleBit(descram_t *s, uint8_t bit)
{
    uint32_t out = 0;
    ::scrambler(s, 1, bit, &out, nullptr);
    return uint8_t(out & 1);
}

int32_t patternLength(uint8_t length)
{
    // A length of 0 or one beyond the pattern arrays becomes 1: dilSymbol() takes positions modulo
    // this, so 0 would divide by zero and a larger one would read past SP or TP.
    return length >= 1 && length <= V90_DIL_PATTERN_BITS ? length : 1;
}

} // namespace

V90Phase3Modulator::V90Phase3Modulator(const V90Parameters *parameters_) : parameters(parameters_)
{
    reset(PCM_MU_LAW, 64, V90_P3_SD, 0, nullptr, nullptr, 0);
}

void V90Phase3Modulator::reset(PcmType pcmType_, int32_t uInfo, int32_t state_, int32_t skip,
                               V90Jd *jd, const tagV90DILdescriptor *dil, int32_t rtd_)
{
    set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
    pcmType = pcmType_;
    rtd = rtd_;
    uLevel = v90_ucode_level(uint8_t(uInfo), pcmType);
    upLevel = v90_ucode_level(uint8_t((uInfo + 16) % V90_UCODES), pcmType);
    zeroLevel = v90_ucode_level(0, pcmType);
    state = state_;
    count = 0;
    event = 0;
    jdBit = 0;
    jdVector = jd ? jd->getBitVector() : nullptr;
    N = dil ? dil->N : 0;
    Lsp = dil ? patternLength(dil->Lsp) : 1;
    Ltp = dil ? patternLength(dil->Ltp) : 1;
    const int32_t *bounds = codeSegmentsBoundriesLookupTable[pcmType == PCM_A_LAW ? 1 : 0];
    for (int i = 0; i < V90_DIL_PATTERN_BITS; ++i) {
        SP[i] = dil ? uint8_t(dil->SP[i] & 1) : 0;
        TP[i] = dil ? uint8_t(dil->TP[i] & 1) : 0;
    }
    for (int s = 0; s < V90_DIL_SEGMENTS; ++s) {
        // H is a count of frames less one: 0 gives 6 symbols and 3 gives 24, so segments are whole
        // six-symbol frames.
        segmentLength[s] = dil ? 6 * (dil->H[s] + 1) : 6;
        refLevel[s] = dil ? v90_ucode_level(dil->REF[s], pcmType) : 0;
    }
    for (int i = 0; i < N; ++i) {
        toLevel[i] = v90_ucode_level(dil->TO[i], pcmType);
        int32_t s = 0;
        while (s < V90_DIL_SEGMENTS - 1 && bounds[s] < toLevel[i])
            ++s;
        toSegment[i] = s;
    }
    signPos = trainPos = 0;
    ucode = ucodeCount = 0;
    // Skipped symbols go through the real generator, so scrambler, count and state end as if they
    // had been sent; this has to come last, once the fields are set.
    for (int32_t i = 0; i < skip; ++i)
        generateSymbol();
}

void V90Phase3Modulator::enter(int32_t next)
{
    state = next;
    count = 0;
}

int16_t V90Phase3Modulator::jdSymbol(uint8_t bit)
{
    // Differential coding: a scrambled 1 flips the polarity of the previous symbol and a 0 keeps
    // it.
    jdBit ^= scrambleBit(&scrambler, bit);
    return jdBit ? uLevel : int16_t(-uLevel);
}

int16_t V90Phase3Modulator::dilSymbol()
{
    if (N == 0)
        return 0;
    const int32_t s = toSegment[ucode];
    const int16_t level = TP[trainPos] ? toLevel[ucode] : refLevel[s];
    const int16_t symbol = SP[signPos] ? level : int16_t(-level);
    trainPos = (trainPos + 1) % Ltp;
    signPos = (signPos + 1) % Lsp;
    // Both patterns restart with each ucode. With H = 1 and Lsp = 5 the 12 symbols take sign
    // positions 0-4, 0-4, 0, 1, and the next ucode begins at 0 again.
    if (++ucodeCount == segmentLength[s]) {
        ucodeCount = 0;
        trainPos = signPos = 0;
        ucode = (ucode + 1) % N;
    }
    return symbol;
}

int16_t V90Phase3Modulator::generateSymbol()
{
    event = 0;
    ++count;
    const int32_t k = (count - 1) % 6;
    int16_t symbol = 0;
    switch (state) {
    case V90_P3_SD:
    case V90_P3_SD_BAR: {
        const int16_t pattern[6] = {upLevel,           zeroLevel,           upLevel,
                                    int16_t(-upLevel), int16_t(-zeroLevel), int16_t(-upLevel)};
        symbol = state == V90_P3_SD ? pattern[k] : int16_t(-pattern[k]);
        if (state == V90_P3_SD && count == V90_SD_SYMBOLS) {
            enter(V90_P3_SD_BAR);
        } else if (state == V90_P3_SD_BAR && count == V90_SD_BAR_SYMBOLS) {
            enter(V90_P3_TRN1D);
            event = V90_EVENT_TRN1D;
            set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
        }
        break;
    }
    case V90_P3_TRN1D:
        symbol = scrambleBit(&scrambler, 1) ? uLevel : int16_t(-uLevel);
        if (count == V90_TRN1D_SYMBOLS) {
            if (jdVector) {
                // Jd's first symbol is coded against the polarity of the last TRN1d symbol.
                jdBit = symbol > 0 ? 1 : 0;
                enter(V90_P3_JD);
                event = V90_EVENT_JD;
            } else {
                enter(V90_P3_SILENT);
            }
        }
        break;
    case V90_P3_JD:
        symbol = jdSymbol(jdVector[(count - 1) % V90_JD_BITS]);
        if (count == rtd + V90_JD_TIMEOUT)
            enter(V90_P3_JD_TIMEOUT);
        break;
    case V90_P3_JD_ENDING:
        symbol = jdSymbol(jdVector[(count - 1) % V90_JD_BITS]);
        // exitJd() left the count running, so this is the end of the repetition that was on the
        // line.
        if (count % V90_JD_BITS == 0)
            enter(V90_P3_JD_PRIME);
        break;
    case V90_P3_JD_PRIME:
        symbol = jdSymbol(0);
        if (count == V90_JD_PRIME_SYMBOLS)
            enter(N == 0 ? V90_P3_SILENT : V90_P3_DIL);
        break;
    case V90_P3_DIL:
        symbol = dilSymbol();
        if (count == rtd + V90_DIL_TIMEOUT)
            enter(V90_P3_DIL_TIMEOUT);
        break;
    case V90_P3_DIL_ENDING:
        symbol = dilSymbol();
        // dilSymbol() has just wrapped the count, so the last ucode was sent in full.
        if (ucodeCount == 0) {
            enter(V90_P3_DONE);
            event = V90_EVENT_PHASE3_END;
        }
        break;
    default:
        break;
    }
    return symbol;
}

void V90Phase3Modulator::exitJd()
{
    if (state != V90_P3_JD || count == 0)
        return;
    if (count % V90_JD_BITS == 0)
        enter(V90_P3_JD_PRIME);
    else
        state = V90_P3_JD_ENDING;
}

void V90Phase3Modulator::exitDIL()
{
    if (state != V90_P3_DIL || count == 0)
        return;
    if (ucodeCount == 0) {
        enter(V90_P3_DONE);
        event = V90_EVENT_PHASE3_END;
    } else {
        state = V90_P3_DIL_ENDING;
    }
}
