/*
 * Generates the digital modem's downstream symbols block by block, through phase 3, phase 4 and
 * data. progress() takes each symbol from the generator of the current phase, and the events those
 * generators raise move it onward, while the exit and acknowledge methods let the caller steer the
 * handshake between blocks. The phase generators, the bit mapper and two buffers are owned here;
 * the parameter records are borrowed and must outlive the object. ok() must hold before any phase
 * is entered, since later calls use the owned objects unchecked.
 */
#include "v90pump/digital/v90_modulator.h"

#include "lowspeed/float_utils.h"
#include "v90pump/pcm/pcm_laws.h"

namespace
{

// The bits of a data block: the block's frames, the lookahead's and the
// frame that a block size not a multiple of six starts.
uint32_t scrambledCapacity(uint32_t blockSize)
{
    // A block of 40 symbols gives 58 / 6 = 9, and with the two extra frames room for 11 frames of
    // bits.
    return ((blockSize + 18) / V90_FRAME_SYMBOLS + 2) * V90_FRAME_BITS;
}

} // namespace

V90Modulator::V90Modulator(uint32_t blockSize_, V90Phase2Info *phase2_, V90Jd *jd_,
                           tagV90DILdescriptor *dil_, V90MappingParams *trainingParams_,
                           V90MappingParams *dataParams_, tagV90AdditionalCPinfo *cpInfo_,
                           V90MP *mp_, V90Parameters *parameters_)
    : phase2(phase2_), jd(jd_), dil(dil_), trainingParams(trainingParams_), dataParams(dataParams_),
      cpInfo(cpInfo_), mp(mp_), parameters(parameters_),
      phase3(new V90Phase3Modulator(parameters_)), phase4(nullptr),
      bitsToSymbol(new V90BitsToSymbol(3 * blockSize_, parameters_)), blockSize(blockSize_),
      symbols(dsp_detail::allocateArray<int16_t>(int(blockSize_))),
      scrambled(dsp_detail::allocateArray<uint8_t>(int(scrambledCapacity(blockSize_))))
{
    // Phase 4 is built on the mapper, so it is created only once the mapper exists; otherwise it
    // stays null and ok() reports the failure.
    if (bitsToSymbol)
        phase4 = new V90Phase4Modulator(bitsToSymbol, mp, dataParams, trainingParams, parameters);
    reset();
}

V90Modulator::~V90Modulator()
{
    delete phase3;
    // Goes before the mapper, whose pointer it was given.
    delete phase4;
    delete bitsToSymbol;
    dsp_detail::freeArray(symbols);
    dsp_detail::freeArray(scrambled);
}

bool V90Modulator::ok() const
{
    return phase3 && phase4 && bitsToSymbol && bitsToSymbol->ok() && symbols && scrambled;
}

PcmType V90Modulator::law() const
{
    return phase2 && phase2->aOrMu ? PCM_A_LAW : PCM_MU_LAW;
}

// The phase generators are left alone here; each is reset when its phase is entered.
void V90Modulator::reset()
{
    set_scrambler(&dataScrambler, 0, V34_CALLER_TAP1, V34_SCRAMBLER_TAP2, 1);
    phase = V90_PHASE_IDLE;
    symbolCount = 0;
    event = 0;
}

void V90Modulator::enterPhase3()
{
    // A repeated call must not restart a phase that is already running.
    if (phase == V90_PHASE_3)
        return;
    phase3->reset(law(), phase2->uInfo, V90_P3_SD, 0, jd, dil, phase2->rtd);
    phase = V90_PHASE_3;
}

void V90Modulator::enterPhase4()
{
    if (phase == V90_PHASE_4)
        return;
    phase4->reset(law(), phase2->uInfo, V90_P4_RI, 0, phase2->rtd);
    phase = V90_PHASE_4;
}

void V90Modulator::enterDataPhase()
{
    if (phase == V90_PHASE_DATA)
        return;
    phase = V90_PHASE_DATA;
    symbolCount = 0;
    event = V90_EVENT_DATA;
    // Data is mapped in whole blocks, whereas a renegotiation sets the mapper to single symbols;
    // this restores the block size.
    bitsToSymbol->setSymbolsBlockSize(blockSize);
}

void V90Modulator::exitJd()
{
    if (phase3->getState() == V90_P3_JD)
        phase3->exitJd();
}

void V90Modulator::exitDIL()
{
    if (phase3->getState() != V90_P3_DIL)
        return;
    phase3->exitDIL();
    // Phase 3 may end at once on this call; if it does not, progress() makes the same change when
    // the event appears.
    if (phase3->getEvent() == V90_EVENT_PHASE3_END)
        enterPhase4();
}

// Ignored outside Ri. From here phase 4 maps with the training record, and the MP frame length
// follows that record's bit rate.
void V90Modulator::exitRi()
{
    if (phase4->getState() != V90_P4_RI)
        return;
    phase4->exitRi();
    phase4->setMappingParams(trainingParams);
    mp->setBitsPerFrame(uint32_t(trainingParams->dataBitRate));
    phase4->clearEvent();
}

bool V90Modulator::acknowledgeCPReception()
{
    // A CP whose parameters the mapper refuses counts as not received.
    const V90MappingParams *received = cpInfo && cpInfo->dataCP ? dataParams : trainingParams;
    if (!received || v90_check_mapping(received, -1) != V90_MAPPING_OK)
        return false;
    // The flag must be set before infoToBits(), which builds the bits to be sent from the MP
    // fields.
    mp->acknowledge = 1;
    mp->infoToBits();
    phase4->setNextStateAfterTRN2d(V90_P4_MP_PRIME);
    if (phase4->getState() == V90_P4_MP)
        phase4->exitMP();
    phase4->clearEvent();
    return true;
}

void V90Modulator::acknowledgeCPNotReception()
{
    switch (phase4->getState()) {
    case V90_P4_MP_PRIME:
        phase4->exitMPNot();
        phase4->clearEvent();
        break;
    case V90_P4_MP:
        mp->acknowledge = 1;
        mp->infoToBits();
        phase4->exitMP();
        phase4->clearEvent();
        break;
    case V90_P4_MP_ENDING:
        phase4->raiseEReceived();
        break;
    default:
        break;
    }
}

// Differs from acknowledgeCPNotReception() only in the MP state, which is left untouched here.
void V90Modulator::acknowledgeEReception()
{
    switch (phase4->getState()) {
    case V90_P4_MP_PRIME:
        phase4->exitMPNot();
        phase4->clearEvent();
        break;
    case V90_P4_MP_ENDING:
        phase4->raiseEReceived();
        break;
    default:
        break;
    }
}

int V90Modulator::initiateRRN()
{
    if (phase != V90_PHASE_DATA)
        return -1;
    phase = V90_PHASE_4;
    symbolCount = 0;
    bitsToSymbol->setSymbolsBlockSize(1);
    // Symbols still waiting in the mapper are drained first; with none waiting, phase 4 starts
    // directly at Rd.
    phase4->reset(law(), phase2->uInfo, bitsToSymbol->getCount() == 0 ? V90_P4_RD : V90_P4_DRAIN, 0,
                  phase2->rtd);
    phase4->setRdRtSymbols(dataParams);
    mp->acknowledge = 0;
    mp->infoToBits();
    return 0;
}

// On entry bitCount holds the number of bits supplied, on return the number wanted for the next
// block, which is 0 outside the data phase.
void V90Modulator::progress(const uint8_t *bits, uint32_t *bitCount, float *out)
{
    event = 0;
    symbolCount += blockSize;
    uint32_t next = 0;
    switch (phase) {
    case V90_PHASE_3:
    case V90_PHASE_4:
        for (uint32_t i = 0; i < blockSize; ++i) {
            // The phase is tested for every symbol because phase 3 can end inside a block; the
            // next symbol then already comes from phase 4.
            if (phase == V90_PHASE_3) {
                symbols[i] = phase3->generateSymbol();
                if (phase3->getEvent())
                    event = phase3->getEvent();
                if (event == V90_EVENT_PHASE3_END)
                    enterPhase4();
            } else {
                symbols[i] = phase4->generateSymbol();
                if (phase4->getEvent())
                    event = phase4->getEvent();
            }
        }
        // The change to data waits for the block's end, so data symbols always start on a block
        // boundary. The bit demand is read after enterDataPhase() has restored the block size, on
        // which it may depend.
        if (phase == V90_PHASE_4 && event == V90_EVENT_B1D_END) {
            enterDataPhase();
            next = bitsToSymbol->nofBitsForNextTime();
        }
        break;
    case V90_PHASE_DATA: {
        uint32_t n = *bitCount;
        // Limits the count to what the scrambled buffer holds.
        if (n > scrambledCapacity(blockSize))
            n = scrambledCapacity(blockSize);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t y = 0;
            scrambler(&dataScrambler, 1, bits[i], &y, nullptr);
            scrambled[i] = uint8_t(y & 1);
        }
        next = n;
        bitsToSymbol->process(scrambled, &next, symbols);
        // symbolCount restarts on entering data, so the configured time counts from there. This
        // block's symbols are already made and still go out; no bits are asked for because phase 4
        // follows.
        if (parameters->integer(V90Key::DEBUG_DIGITAL_MODEM_INITIATE_RRN) &&
            symbolCount >
                uint32_t(parameters->integer(V90Key::DEBUG_DIGITAL_MODEM_INITIATE_RRN_TIME)) &&
            initiateRRN() == 0) {
            event = V90_EVENT_RRN;
            next = 0;
        }
        break;
    }
    default:
        for (uint32_t i = 0; i < blockSize; ++i)
            symbols[i] = 0;
        break;
    }
    *bitCount = next;
    const float gain = parameters->real(V90Key::MODULATOR_OUTPUT_GAIN);
    for (uint32_t i = 0; i < blockSize; ++i)
        out[i] = float(symbols[i]) * gain;
}

// Undoes the gain applied in progress() and rounds to the nearest level, halves away from zero:
// 50.3 at gain 0.5 becomes 100.6 and then 101. The result counts the samples whose level the law
// cannot represent exactly. A gain of 0 turns every sample into level 0.
uint32_t v90_pcm_octets(const float *in, uint32_t n, float gain, PcmType law, uint8_t *octets)
{
    uint32_t inexact = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double v = gain != 0 ? double(in[i]) / gain : 0.0;
        const int32_t level = FltutlTruncSat32(v >= 0 ? v + 0.5 : v - 0.5);
        octets[i] = encodePcm(level, law);
        if (decodePcm(octets[i], law) != level)
            ++inexact;
    }
    return inexact;
}
