// The digital modem's downstream transmitter: silence, then on command the
// phase-3 sequences (Sd, S-bar d, TRN1d, Jd, J'd and the digital impairment
// learning sequence), the phase-4 sequences (Ri, R-bar i, TRN2d, MP, MP',
// E, B1d), the data, and the rate renegotiation's Rd and R-bar d.  Every
// symbol is a signed 16-bit linear PCM level; the output is that level
// times MODULATOR_OUTPUT_GAIN.  The digital side's controller calls the
// event operations when the upstream receiver hears the analogue modem's
// answers.
//
// Contexts: made in the pump's create path (ok() says whether it got its
// memory); run on the sample path, inside the stream layer's float
// section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DIGITAL_V90_MODULATOR_H
#define MEROVIA_MODEM_CORE_V90PUMP_DIGITAL_V90_MODULATOR_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v34pump/coding/v34_scramblers.h"
#include "v90pump/coding/v90_mapper.h"
#include "v90pump/formats/dil_descriptor.h"
#include "v90pump/formats/v90_cp.h"
#include "v90pump/formats/v90_jd.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/formats/v90_mp.h"
#include "v90pump/formats/v90_phase2_info.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/pcm_type.h"

// What a block reports (V90Modulator::getEvent).
enum V90ModulatorEvent {
    V90_EVENT_NONE = 0,
    V90_EVENT_TRN1D = 1,      // TRN1d begun
    V90_EVENT_JD = 2,         // Jd begun
    V90_EVENT_PHASE3_END = 3, // phase 3 over, phase 4 entered
    V90_EVENT_B1D_END = 4,    // B1d sent: data follows
    V90_EVENT_DATA = 5,       // data phase entered
    V90_EVENT_RRN = 6,        // rate renegotiation begun by the debug trigger
};

enum V90ModulatorPhase {
    V90_PHASE_IDLE = 0,
    V90_PHASE_3 = 1,
    V90_PHASE_4 = 2,
    V90_PHASE_DATA = 3,
};

// Phase-3 generator states.
enum V90Phase3State {
    V90_P3_SD = 0,
    V90_P3_SD_BAR = 1,
    V90_P3_TRN1D = 2,
    V90_P3_JD = 3,
    V90_P3_JD_ENDING = 4,
    V90_P3_JD_PRIME = 5,
    V90_P3_DIL = 6,
    V90_P3_DIL_ENDING = 7,
    V90_P3_DONE = 8,
    V90_P3_JD_TIMEOUT = 9,
    V90_P3_DIL_TIMEOUT = 10,
    V90_P3_SILENT = 11,
};

// Phase-4 generator states.
enum V90Phase4State {
    V90_P4_RI = 0,
    V90_P4_RI_ENDING = 1,
    V90_P4_RI_BAR = 2,
    V90_P4_TRN2D = 3,
    V90_P4_MP = 4,
    V90_P4_MP_ENDING = 5,
    V90_P4_MP_PRIME = 6,
    V90_P4_MP_PRIME_ENDING = 7,
    V90_P4_E = 8,
    V90_P4_B1D = 9,
    V90_P4_B1D_DONE = 10,
    V90_P4_SILENT = 11,
    V90_P4_DRAIN = 12,
    V90_P4_RD = 13,
    V90_P4_RD_BAR = 14,
};

// The bits of Sd and S-bar d, TRN1d, Jd and the learning sequence.
#define V90_SD_SYMBOLS 384
#define V90_SD_BAR_SYMBOLS 48
#define V90_TRN1D_SYMBOLS 15996
#define V90_JD_TIMEOUT 24804
#define V90_JD_PRIME_SYMBOLS 12
#define V90_DIL_TIMEOUT 40000
#define V90_RI_BAR_SYMBOLS 24
#define V90_TRN2D_SYMBOLS 15996
#define V90_B1D_SYMBOLS 288
#define V90_RD_SYMBOLS 384
#define V90_RD_BAR_SYMBOLS 24
#define V90_E_EXTRA_SYMBOLS 12

class V90Phase3Modulator : public KernelObject
{
  public:
    explicit V90Phase3Modulator(const V90Parameters *parameters);

    // Jd and dil may be null (no Jd; a learning sequence of no ucodes).
    void reset(PcmType pcmType, int32_t uInfo, int32_t state, int32_t skip, V90Jd *jd,
               const tagV90DILdescriptor *dil, int32_t rtd);
    int16_t generateSymbol();
    void exitJd();
    void exitDIL();

    int32_t getState() const { return state; }
    int32_t getEvent() const { return event; }
    int32_t getCount() const { return count; }
    const V90Parameters *getParameters() const { return parameters; }

    // The upper segment boundaries of the companding segments, by law.
    static const int32_t codeSegmentsBoundriesLookupTable[2][V90_DIL_SEGMENTS];

  private:
    void enter(int32_t next);
    int16_t dilSymbol();
    int16_t jdSymbol(uint8_t bit);

    const V90Parameters *parameters;
    PcmType pcmType = PCM_MU_LAW;
    int32_t rtd = 0;
    int16_t uLevel = 0, upLevel = 0, zeroLevel = 0;
    int32_t state = 0, count = 0, event = 0;
    descram_t scrambler;
    uint8_t jdBit = 0;
    const uint8_t *jdVector = nullptr;
    // The learning sequence.
    int32_t N = 0, Lsp = 1, Ltp = 1;
    uint8_t SP[V90_DIL_PATTERN_BITS] = {}, TP[V90_DIL_PATTERN_BITS] = {};
    int32_t segmentLength[V90_DIL_SEGMENTS] = {};
    int16_t refLevel[V90_DIL_SEGMENTS] = {};
    int16_t toLevel[V90_DIL_UCODES] = {};
    int32_t toSegment[V90_DIL_UCODES] = {};
    int32_t signPos = 0, trainPos = 0;
    int32_t ucode = 0, ucodeCount = 0;
};

class V90Phase4Modulator : public KernelObject
{
  public:
    // bitsToSymbol may be null: the generator then owns one of 320 symbols.
    V90Phase4Modulator(V90BitsToSymbol *bitsToSymbol, V90MP *mp, V90MappingParams *dataParams,
                       V90MappingParams *trainingParams, const V90Parameters *parameters);
    ~V90Phase4Modulator();
    V90Phase4Modulator(const V90Phase4Modulator &) = delete;
    V90Phase4Modulator &operator=(const V90Phase4Modulator &) = delete;
    bool ok() const { return bitsToSymbol && bitsToSymbol->ok(); }

    void reset(PcmType pcmType, int32_t uInfo, int32_t state, int32_t skip, int32_t rtd);
    int16_t generateSymbol();
    void exitRi();
    void exitMP();
    void exitMPNot();
    // False (nothing changed) when the converter refuses them.
    bool setMappingParams(const V90MappingParams *params);
    void setNextStateAfterTRN2d(int32_t next) { nextStateAfterTRN2d = next; }
    void setRdRtSymbols(const V90MappingParams *params);
    void raiseEReceived() { eReceived = true; }
    void clearEvent() { event = 0; }

    int32_t getState() const { return state; }
    int32_t getEvent() const { return event; }
    int32_t getCount() const { return count; }
    int32_t getEdLength() const { return edLength; }
    int32_t getMpSymbols() const { return mpSymbols; }

  private:
    void enter(int32_t next);
    void fetchMP();
    int16_t mapped(uint8_t input);
    int16_t mappedMP();
    bool trn2dOver() const;

    int32_t state = 0, count = 0, event = 0;
    int32_t nextStateAfterTRN2d = V90_P4_MP;
    bool eReceived = false;
    PcmType pcmType = PCM_MU_LAW;
    int16_t uLevel = 0;
    int32_t rtd = 0;
    V90BitsToSymbol *bitsToSymbol;
    bool ownsBitsToSymbol;
    V90MP *mp;
    V90MappingParams *dataParams;
    V90MappingParams *trainingParams;
    descram_t scrambler;
    const uint8_t *mpVector = nullptr;
    uint32_t mpLength = 0;
    int32_t mpSymbols = 0;
    int32_t edLength = 0;
    int16_t rdLevels[6] = {};
    const V90Parameters *parameters;
};

class V90Modulator : public KernelObject
{
  public:
    V90Modulator(uint32_t blockSize, V90Phase2Info *phase2, V90Jd *jd, tagV90DILdescriptor *dil,
                 V90MappingParams *trainingParams, V90MappingParams *dataParams,
                 tagV90AdditionalCPinfo *cpInfo, V90MP *mp, V90Parameters *parameters);
    ~V90Modulator();
    V90Modulator(const V90Modulator &) = delete;
    V90Modulator &operator=(const V90Modulator &) = delete;
    bool ok() const;

    void reset();
    void enterPhase3();
    void enterPhase4();
    void enterDataPhase();
    void exitJd();
    void exitDIL();
    void exitRi();
    // False (nothing acknowledged) when the mapper refuses the received
    // parameters: the CP then counts as not received.
    bool acknowledgeCPReception();
    void acknowledgeCPNotReception();
    void acknowledgeEReception();
    // 0, or -1 (nothing changed) outside the data phase.
    int initiateRRN();
    // One block: in the data phase *bitCount bits are taken from `bits`
    // (one per byte); *bitCount becomes the bits the next block needs.
    void progress(const uint8_t *bits, uint32_t *bitCount, float *out);

    int32_t getPhase() const { return phase; }
    int32_t getEvent() const { return event; }
    uint32_t getBlockSize() const { return blockSize; }
    uint32_t nofBitsForNextTime() const { return bitsToSymbol->nofBitsForNextTime(); }
    V90Phase3Modulator *getPhase3() { return phase3; }
    V90Phase4Modulator *getPhase4() { return phase4; }
    // The integer symbols of the last block.
    const int16_t *getSymbols() const { return symbols; }

  private:
    PcmType law() const;
    int16_t phase4Symbol();

    V90Phase2Info *phase2;
    V90Jd *jd;
    tagV90DILdescriptor *dil;
    V90MappingParams *trainingParams;
    V90MappingParams *dataParams;
    tagV90AdditionalCPinfo *cpInfo;
    V90MP *mp;
    V90Parameters *parameters;
    int32_t phase = V90_PHASE_IDLE;
    uint32_t symbolCount = 0;
    int32_t event = 0;
    V90Phase3Modulator *phase3;
    V90Phase4Modulator *phase4;
    V90BitsToSymbol *bitsToSymbol;
    descram_t dataScrambler;
    uint32_t blockSize;
    int16_t *symbols;
    uint8_t *scrambled; // 8 bits per symbol of a block
};

// The PCM octets of a block of the modulator's output: each value divided
// by the gain and rounded is a level of the law, whose octet is written.
// Answers the values whose level the law does not hold exactly (their
// octets are the nearest the law has).
uint32_t v90_pcm_octets(const float *in, uint32_t n, float gain, PcmType law, uint8_t *octets);

#endif
