// V90Demapper: the analogue modem's slicer and bit recovery for the
// downstream PCM signal.  Each equalised sample is decided to the nearest
// level that the current frame position may carry, robbed-bit variants
// included; every six decisions give back a frame's bits through the
// modulus decoder and the sign-bit decoding.
//
// Contexts: made in the pump's create path (ok() says whether it got its
// memory); reset and run on the sample path, inside the stream layer's
// float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_DEMAPPER_H
#define MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_DEMAPPER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "lowspeed/dsp_templates.h"
#include "v90pump/coding/v90_mapper.h"
#include "v90pump/coding/v90_modulus.h"
#include "v90pump/coding/v90_shaping.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/digital_impairments.h"

// Level tables: 0 as the network leaves a sent code without robbed bits, 1
// with a robbed bit before the pad, 2 after it, 3 both.
#define V90_DEMAPPER_VARIANTS 4

class V90Demapper : public KernelObject
{
  public:
    V90Demapper(uint32_t capacity, const V90Parameters *parameters);
    ~V90Demapper();
    V90Demapper(const V90Demapper &) = delete;
    V90Demapper &operator=(const V90Demapper &) = delete;
    bool ok() const { return ringIndices && signs && extractor.ok(); }

    // Refused parameters (see v90_check_mapping) leave the demapper
    // deciding nothing until a reset succeeds.
    V90MappingCheck reset(const V90MappingParams *params, const V90DigitalImpairments *impairments);
    // Keeps S, Sr, n, the sign-bit extractor, the frame position and the
    // decisions held.
    V90MappingCheck resetNoSpectral(const V90MappingParams *params,
                                    const V90DigitalImpairments *impairments);
    // The decided level with the sample's sign; 0 (nothing decided) when
    // `capacity` decisions are held or no constellation is set.
    int16_t hardDecision(int16_t sample);
    // Decodes every whole frame held into `bits` (one per byte), at most
    // `room` bits; *count the bits written.  1 when a frame was decoded.
    int process(uint8_t *bits, uint32_t room, uint32_t *count);
    void incrementRBSFramePosition();

    int32_t getDmin(int32_t position) const;
    int32_t getDmin() const;
    int32_t getDmin(const V90MappingParams *params, int32_t position) const;
    int32_t getDmin(const V90MappingParams *params) const;

    void buildConstellationForAlternateRbs(int32_t position, const uint8_t *list, int32_t size);
    void buildConstellationForFixedRbs(int32_t position, const uint8_t *list, int32_t size);

    int32_t getPosition() const { return position; }
    uint32_t getDecided() const { return decided; }
    // The ring index of a held decision.
    uint32_t ringIndexAt(uint32_t i) const { return i < decided ? ringIndices[i] : 0; }

  private:
    V90MappingCheck load(const V90MappingParams *params, const V90DigitalImpairments *impairments,
                         int32_t s);
    int32_t level(uint8_t ucode) const;
    int32_t codecCoding() const;
    int32_t search(int32_t variant, int32_t p, int32_t m, int32_t *distance) const;

    const V90Parameters *parameters;
    int32_t b = 0, K = 0, S = 0, Sr = 0, n = 0;
    const V90DigitalImpairments *impairments = nullptr;
    uint32_t rbsBeforePad[V90_FRAME_SYMBOLS] = {};
    uint32_t rbsAfterPad[V90_FRAME_SYMBOLS] = {};
    bool alternate[V90_FRAME_SYMBOLS] = {};
    bool variant[V90_DEMAPPER_VARIANTS][V90_FRAME_SYMBOLS] = {};
    int32_t position = 0;
    uint32_t *ringIndices;
    uint8_t *signs;
    uint32_t capacity;
    uint32_t readPos = 0;
    uint32_t decided = 0;
    int16_t tables[V90_DEMAPPER_VARIANTS][V90_FRAME_SYMBOLS][V90_UCODES] = {};
    int32_t sizes[V90_FRAME_SYMBOLS] = {};
    ModulusDecoder decoder;
    SerialDifferentialDecoder<uint8_t> serial;
    V90SignBitsExtractor extractor;
};

#endif
