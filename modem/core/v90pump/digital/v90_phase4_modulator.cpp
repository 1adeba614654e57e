/*
 * Generates the phase-4 and rate-renegotiation signal one level per call. Ri, R-bar i, Rd and
 * R-bar d are fixed six-symbol patterns; TRN2d, MP, MP', E and B1d are scrambled bits put through
 * bitsToSymbol, which may be shared with the owner. reset() comes first, because
 * setMappingParams() and setRdRtSymbols() use the law it stores. The exit calls never cut a
 * pattern or an MP short: on a boundary they switch at once, otherwise they pick an ending state
 * that switches at the next one.
 */
#include "v90pump/digital/v90_modulator.h"

namespace
{

// The bits a phase-4 symbol may ask for: the first asks for the
// lookahead's frames as well.
const uint32_t kMaxRequest = (1 + 18 + 5) / 6 * V90_FRAME_BITS;

uint8_t scrambleBit(descram_t *s, uint8_t bit)
{
    uint32_t out = 0;
    ::scrambler(s, 1, bit, &out, nullptr);
    return uint8_t(out & 1);
}

} // namespace

V90Phase4Modulator::V90Phase4Modulator(V90BitsToSymbol *bitsToSymbol_, V90MP *mp_,
                                       V90MappingParams *dataParams_,
                                       V90MappingParams *trainingParams_,
                                       const V90Parameters *parameters_)
    : bitsToSymbol(bitsToSymbol_ ? bitsToSymbol_ : new V90BitsToSymbol(320, parameters_)),
      ownsBitsToSymbol(bitsToSymbol_ == nullptr), mp(mp_), dataParams(dataParams_),
      trainingParams(trainingParams_), parameters(parameters_)
{
    set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
}

V90Phase4Modulator::~V90Phase4Modulator()
{
    if (ownsBitsToSymbol)
        delete bitsToSymbol;
}

void V90Phase4Modulator::reset(PcmType pcmType_, int32_t uInfo, int32_t state_, int32_t skip,
                               int32_t rtd_)
{
    pcmType = pcmType_;
    uLevel = v90_ucode_level(uint8_t(uInfo), pcmType);
    rtd = rtd_;
    state = state_;
    count = 0;
    event = 0;
    set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
    // The follow-up of TRN2d and the E flag go back to their defaults, so setNextStateAfterTRN2d()
    // and raiseEReceived() count only when called after reset().
    nextStateAfterTRN2d = V90_P4_MP;
    eReceived = false;
    for (int32_t i = 0; i < skip; ++i)
        generateSymbol();
}

bool V90Phase4Modulator::setMappingParams(const V90MappingParams *params)
{
    if (bitsToSymbol->reset(params, pcmType) != V90_MAPPING_OK)
        return false;
    // generateSymbol() draws one symbol per call from the mapper.
    bitsToSymbol->setSymbolsBlockSize(1);
    return true;
}

void V90Phase4Modulator::setRdRtSymbols(const V90MappingParams *params)
{
    for (int k = 0; k < 6; ++k) {
        // The lowest-index point of each frame position's constellation gives the level, or 0 when
        // that position has none; the last three positions are sent negative.
        const int16_t level = params && params->constellation[k] && params->constellationSize[k] > 0
                                  ? v90_ucode_level(params->constellation[k][0], pcmType)
                                  : 0;
        rdLevels[k] = k < 3 ? level : int16_t(-level);
    }
}

void V90Phase4Modulator::enter(int32_t next)
{
    state = next;
    count = 0;
    if (next == V90_P4_E)
        edLength = int32_t(bitsToSymbol->getLookaheadSymbols()) + V90_E_EXTRA_SYMBOLS;
}

void V90Phase4Modulator::fetchMP()
{
    mpVector = nullptr;
    mpLength = 0;
    mpSymbols = 0;
    if (!mp)
        return;
    mp->getBitVector(&mpVector, &mpLength);
    const uint32_t b = trainingParams ? uint32_t(trainingParams->dataBitRate) : 0;
    // dataBitRate counts bits per frame here: 96 MP bits at 24 a frame last 96 * 6 / 24 = 24
    // symbols. The result stays 0 without an MP or a rate, which sends TRN2d into silence and
    // makes exitMP() and exitMPNot() do nothing, so nothing is taken modulo 0.
    if (b && mpLength)
        mpSymbols = int32_t(mpLength * V90_FRAME_SYMBOLS / b);
}

int16_t V90Phase4Modulator::mapped(uint8_t input)
{
    uint8_t bits[kMaxRequest];
    uint32_t need = bitsToSymbol->nofBitsForNextTime();
    if (need > kMaxRequest)
        need = kMaxRequest;
    // The same input bit fills the whole request; the scrambler alone makes the signal vary.
    for (uint32_t i = 0; i < need; ++i)
        bits[i] = scrambleBit(&scrambler, input);
    int16_t symbol = 0;
    bitsToSymbol->process(bits, &need, &symbol);
    return symbol;
}

int16_t V90Phase4Modulator::mappedMP()
{
    uint8_t bits[V90_MP_BUFFER_BITS];
    uint32_t count_ = 0;
    // When the mapper asks for any bits it is handed the whole scrambled MP, not just the number
    // asked for; on other symbols it gets none.
    if (bitsToSymbol->nofBitsForNextTime() && mpVector) {
        for (uint32_t i = 0; i < mpLength && i < V90_MP_BUFFER_BITS; ++i)
            bits[i] = scrambleBit(&scrambler, mpVector[i]);
        count_ = mpLength < V90_MP_BUFFER_BITS ? mpLength : V90_MP_BUFFER_BITS;
    }
    int16_t symbol = 0;
    bitsToSymbol->process(bits, &count_, &symbol);
    return symbol;
}

bool V90Phase4Modulator::trn2dOver() const
{
    if (count == V90_TRN2D_SYMBOLS)
        return true;
    // A configured length can only shorten TRN2d: 4000 ends it at symbol 4000, while 20000 is
    // never reached because the fixed length comes first.
    return parameters && parameters->integer(V90Key::MORVALEK_REVERSE_SESSION) &&
           count == parameters->integer(V90Key::MORVALEK_TRN2D_LENGTH);
}

int16_t V90Phase4Modulator::generateSymbol()
{
    event = 0;
    ++count;
    const int32_t k = (count - 1) % 6;
    int16_t symbol = 0;
    switch (state) {
    case V90_P4_RI:
    case V90_P4_RI_ENDING:
        symbol = k < 3 ? uLevel : int16_t(-uLevel);
        if (state == V90_P4_RI_ENDING && count % 6 == 0)
            enter(V90_P4_RI_BAR);
        break;
    case V90_P4_RI_BAR:
        symbol = k < 3 ? int16_t(-uLevel) : uLevel;
        if (count == V90_RI_BAR_SYMBOLS) {
            enter(V90_P4_TRN2D);
            set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
        }
        break;
    case V90_P4_TRN2D:
        // On the way from Ri nothing here loads the training parameters, so setMappingParams()
        // must have succeeded before R-bar i ends.
        symbol = mapped(1);
        if (trn2dOver()) {
            fetchMP();
            enter(mpSymbols ? nextStateAfterTRN2d : V90_P4_SILENT);
        }
        break;
    case V90_P4_MP:
        symbol = mappedMP();
        break;
    case V90_P4_MP_ENDING:
        symbol = mappedMP();
        if (count % mpSymbols == 0) {
            enter(V90_P4_MP_PRIME);
            // Read again at the boundary, so that MP' carries what mp holds now.
            fetchMP();
        }
        break;
    case V90_P4_MP_PRIME:
        symbol = mappedMP();
        // Polled on each symbol, so an E heard while MP was still running takes effect from the
        // first MP' symbol.
        if (eReceived)
            exitMPNot();
        break;
    case V90_P4_MP_PRIME_ENDING:
        symbol = mappedMP();
        if (count % mpSymbols == 0)
            enter(V90_P4_E);
        break;
    case V90_P4_E:
        symbol = mapped(0);
        if (count == edLength) {
            // The data parameters are loaded only once E has ended; if they are missing or refused
            // the generator goes silent instead of sending B1d.
            if (dataParams &&
                bitsToSymbol->resetNoSpectral(dataParams, pcmType) == V90_MAPPING_OK) {
                enter(V90_P4_B1D);
                set_scrambler(&scrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
            } else {
                enter(V90_P4_SILENT);
            }
        }
        break;
    case V90_P4_B1D:
    case V90_P4_B1D_DONE:
        // After B1d scrambled ones carry on, so the line is not silent until the owner moves on;
        // the event is raised once.
        symbol = mapped(1);
        if (state == V90_P4_B1D && count == V90_B1D_SYMBOLS) {
            enter(V90_P4_B1D_DONE);
            event = V90_EVENT_B1D_END;
        }
        break;
    case V90_P4_DRAIN:
        if (bitsToSymbol->nofBitsForNextTime() == 0) {
            uint32_t none = 0;
            bitsToSymbol->process(&none, &symbol);
            break;
        }
        enter(V90_P4_RD);
        // This call already sends Rd's first symbol, so the count enter() zeroed becomes 1 and the
        // next call takes rdLevels[1].
        count = 1;
        symbol = rdLevels[0];
        break;
    case V90_P4_RD:
        symbol = rdLevels[k];
        if (count == V90_RD_SYMBOLS)
            enter(V90_P4_RD_BAR);
        break;
    case V90_P4_RD_BAR:
        symbol = int16_t(-rdLevels[k]);
        if (count == V90_RD_BAR_SYMBOLS) {
            enter(V90_P4_TRN2D);
            if (trainingParams)
                bitsToSymbol->resetNoSpectral(trainingParams, pcmType);
        }
        break;
    default:
        break;
    }
    return symbol;
}

void V90Phase4Modulator::exitRi()
{
    if (state != V90_P4_RI || count == 0)
        return;
    // After 6 symbols R-bar i follows at once; after 7, Ri runs on to symbol 12.
    if (count % 6 == 0)
        enter(V90_P4_RI_BAR);
    else
        state = V90_P4_RI_ENDING;
}

void V90Phase4Modulator::exitMP()
{
    if (state != V90_P4_MP || count == 0 || mpSymbols == 0)
        return;
    // With 24 symbols to an MP, a call after 30 lets the second MP finish at 48.
    if (count % mpSymbols == 0) {
        enter(V90_P4_MP_PRIME);
        fetchMP();
    } else {
        state = V90_P4_MP_ENDING;
    }
}

void V90Phase4Modulator::exitMPNot()
{
    if (state != V90_P4_MP_PRIME || count == 0 || mpSymbols == 0)
        return;
    if (count % mpSymbols == 0)
        enter(V90_P4_E);
    else
        state = V90_P4_MP_PRIME_ENDING;
}
