// The parts of the voice pump: the beep generator, the tone and cadence
// detector, the byte FIFO of played voice data and the silence detector.
// Plain objects with create, per-sample or per-block and delete functions;
// the voice object owns one of each.
//
// Callers: voice.cpp, and the voice tests; the per-block functions inside a
// float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_VOICE_PARTS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_VOICE_PARTS_H

#include "lowspeed/cadence.h"
#include "lowspeed/dtmf.h"
#include "lowspeed/tone.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*VoiceSRegisterReader)(int modem, unsigned short reg);

// DLE codes of the byte stream.
enum {
    VOICE_DLE = 0x10,
    VOICE_ETX = 0x03,
    VOICE_CAN = 0x18,
};

// Beep generator.
enum { BEEPGEN_QUEUE = 20 };
typedef struct BeepEntry {
    float f1, f2;
    int32_t duration; // tenths of a second (hundredths for a flash)
} BeepEntry;
typedef struct BeepGen {
    float phase1, phase2;
    float f1, f2; // Hz; f1 = -1 marks a hook flash
    float amplitude1, amplitude2;
    int32_t counter;
    int32_t length; // samples
    int32_t position;
    int32_t queueLength;
    BeepEntry queue[BEEPGEN_QUEUE];
    void (*hookOn)(void);
    void (*hookOff)(void);
    VoiceSRegisterReader readSRegister;
    int32_t divisor;
    int32_t ownsObject;
} BeepGen;

BeepGen *beepgen_create(BeepGen *object, void (*hookOn)(void), void (*hookOff)(void),
                        VoiceSRegisterReader reader);
void beepgen_start_beep(BeepGen *object, float f1, float f2, int duration);
void beepgen_start_dtmf(BeepGen *object, int character, int duration);
// 1 when the queue has just ended, else 0.
int beepgen_sample(BeepGen *object, float *out);
void beepgen_delete(BeepGen *object);

// Detector: enable bits and the results of detector_progress.
enum {
    DETECT_DTMF = 1,
    DETECT_1300 = 2,
    DETECT_1100 = 4,
    DETECT_2100 = 8,
    DETECT_2225 = 16,
    DETECT_CADENCES = 32,
    DETECT_ALL = 63,
};
enum { DETECT_TONES = 4 };
enum { DETECT_NOTHING = 0, DETECT_BUSY = 1, DETECT_DIAL = 2 };
typedef struct Detector {
    VoiceSRegisterReader readSRegister;
    int32_t enable;
    DtmfDetector *dtmf;
    CADENCE *busy;
    CADENCE *dial;
    TONE *tones[DETECT_TONES];
    uint16_t runs[DETECT_TONES];
    int32_t inStream; // 1 DLE codes in the byte stream, 0 a status
    int32_t ownsObject;
} Detector;

Detector *detector_create(Detector *object, VoiceSRegisterReader reader);
// Appends its DLE codes at bytes[*count] on, within room bytes; answers a
// tone's status (3 … 6), DETECT_BUSY, DETECT_DIAL or DETECT_NOTHING.
int detector_progress(Detector *object, const float *samples, int count, uint8_t *bytes,
                      uint32_t *byteCount, uint32_t room);
void detector_set_enable(Detector *object, int mask);
void detector_set_output_status(Detector *object);
void detector_set_output_in_stream(Detector *object);
void detector_delete(Detector *object);

// Byte FIFO.
enum { FIFO8_SIZE = 300 };
typedef struct FIFO8_CFG {
    uint32_t size;
    uint8_t fill;
} FIFO8_CFG;
typedef struct FIFO8 {
    uint32_t size;
    uint8_t fill;
    uint8_t *data;
    uint32_t count;
    uint32_t readIndex;
    uint32_t writeIndex;
    int32_t ownsObject;
} FIFO8;
FIFO8 *FIFO8_create(FIFO8 *object, const FIFO8_CFG *config);
uint32_t FIFO8_write(FIFO8 *fifo, const uint8_t *bytes, uint32_t n);
uint32_t FIFO8_read(FIFO8 *fifo, uint8_t *buffer, uint32_t n);
void FIFO8_delete(FIFO8 *fifo);

// Silence detector.
typedef struct Silence {
    VoiceSRegisterReader readSRegister;
    int32_t silentWindows;
    int32_t samples; // in the current window
    int32_t speechSeen;
    float energy;
    int32_t ownsObject;
} Silence;
Silence *silence_create(Silence *object, VoiceSRegisterReader reader);
void silence_progress(Silence *object, const float *samples, int count, uint8_t *bytes,
                      uint32_t *byteCount, uint32_t room);
int silence_is_more_then(const Silence *object, float tenths);
void silence_delete(Silence *object);

#ifdef __cplusplus
}
#endif

#endif
