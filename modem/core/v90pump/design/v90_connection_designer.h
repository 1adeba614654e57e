// V90DigitalConnectionDesigner: the analogue modem's choice of the
// downstream data mode at the end of phase 4 and on every rate
// renegotiation.  It starts from the constellation table made for the
// connection's pad and laws, picks the set the measured noise allows,
// rebuilds the lists of robbed positions so that their points stay apart
// whatever the robbed bit does, removes points until the transmit power
// respects the power reduction, rounds the bit count, and translates the
// lists into the codes the digital modem must send.
//
// Contexts: the sample path, inside the stream layer's float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONNECTION_DESIGNER_H
#define MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONNECTION_DESIGNER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/design/v90_constellation_power.h"
#include "v90pump/design/v90_constellation_set.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/pcm/digital_impairments.h"

class V90Parameters;
class V90PreFilter;

// The design modes.
enum V90DesignMode {
    V90_DESIGN_FIRST = 0,
    V90_DESIGN_KEEP_INDEX = 1,
    V90_DESIGN_FASTER = 2,
    V90_DESIGN_RRN_DOWN = 3,
};

#define V90_NOISE_ROWS 4
#define V90_HIGHEST_RATE 56000
#define V90_LOWEST_RATE 28000
// dataBitRate of 28000 bit/s and of 56000 bit/s.
#define V90_LOWEST_DATA_BIT_RATE 21
#define V90_HIGHEST_DATA_BIT_RATE 42

class V90DigitalConnectionDesigner : public KernelObject
{
  public:
    explicit V90DigitalConnectionDesigner(V90Parameters *params);
    ~V90DigitalConnectionDesigner();
    V90DigitalConnectionDesigner(const V90DigitalConnectionDesigner &) = delete;
    V90DigitalConnectionDesigner &operator=(const V90DigitalConnectionDesigner &) = delete;
    bool ok() const { return power != nullptr; }

    void reset() { designMode = V90_DESIGN_FIRST; }
    void setMinMaxRates(int32_t lowest, int32_t highest);
    // The receiver's pre-filter, which tells whether the line is an EIA-6
    // long loop (none: it is not).
    void setPreFilter(const V90PreFilter *filter) { preFilter = filter; }

    // 1 when the designed rate is below 28000 bit/s, else 0.  The record's
    // lists must be allocated (1, nothing designed, otherwise).
    int32_t evaluateDigitalConnection(int32_t maxLookahead,
                                      const V90DigitalImpairments *impairments, float noise,
                                      float ignored1, float ignored2, V90MappingParams *record,
                                      float powerReductionDb, int32_t hwCodecType,
                                      int32_t evaluatorFlag, int32_t spectralCondition);

    int32_t designMode;
    int32_t constellationIndex;
    uint16_t dmin;
    const V90ConstellationSet *getTable() const { return table; }

    static const float noiseBoundriesTable[V90_NOISE_ROWS][V90_CONSTELLATION_INDEXES];
    static const uint8_t goodUcodesTable_NoPad[V90_UCODES];
    static const uint8_t goodUcodesTable_3dbPad[V90_UCODES];
    static const uint8_t goodUcodesTable_6dbPad[V90_UCODES];

    static const V90ConstellationSet V90ConstellationDB_0dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_1dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_2dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_3dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_35dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_4dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_5dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_6dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_6dBAlt_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_7dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_8dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_9dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_9dBAlt_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_12dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_29dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_3dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_35dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_29dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_7dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_AMuALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_1dB_AMuALaw[V90_CONSTELLATION_INDEXES];

  private:
    const V90ConstellationSet *chooseTable() const;
    void design(float noise);
    void chooseSet(float noise);
    int32_t startIndex() const;
    void chooseTargetAndSource();
    const uint8_t *goodUcodes() const;
    int32_t level(uint8_t ucode) const;
    int32_t received(uint8_t sent, RbsTypes kind) const;
    void fixedRbsRebuild(int32_t k);
    void alternateRbsBeforePad(int32_t k);
    void alternateRbsAfterPad(int32_t k);
    bool checkBeforePad(uint8_t a, uint8_t c) const;
    bool checkAfterPad(int32_t k, uint8_t a, uint8_t c) const;
    void powerAdjustment();
    void redundancyAdjustment();
    bool nextUcodeToAdd(int32_t j, uint8_t &sent, uint8_t &codec) const;
    int32_t highestFirstPosition() const;
    void removeFirst(int32_t j);
    void insertFirst(int32_t j, uint8_t sent, uint8_t codec);
    int32_t currentK() const;
    float currentPower();

    V90Parameters *params;
    int32_t peakLevel;
    const V90DigitalImpairments *impairments;
    uint32_t robbedBefore[V90_FRAME_POSITIONS];
    uint32_t robbedAfter[V90_FRAME_POSITIONS];
    PadTypes pad;
    PcmType modulatorLaw;
    PcmType farLaw;
    int32_t robbedPositions;
    V90ConstellationPower *power;
    int32_t referencePower;
    float powerReduction;
    int32_t hwCodecType;
    int32_t evaluatorFlag;
    const V90PreFilter *preFilter;
    const V90ConstellationSet *table;
    uint32_t doneMask;
    V90MappingParams *record;
    uint8_t *codecList[V90_FRAME_POSITIONS];
    int32_t *size[V90_FRAME_POSITIONS];
    int32_t targetPosition;
    int32_t sourcePosition;
    int32_t highestRate;
    int32_t lowestRate;
};

// K of six sizes: trunc(log2 of their product + 0.000001), 0 when a size
// is 0.
int32_t v90_sizes_k(const int32_t sizes[V90_FRAME_POSITIONS]);

#endif
