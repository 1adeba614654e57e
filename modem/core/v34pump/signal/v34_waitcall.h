// The call-waiting tone detector: a band filter around 400 to 600 Hz and,
// block by block, the share of the received energy it passes; a run of
// blocks in which the band holds at least the threshold's share reports
// the exchange's call-waiting tone (below about 900 Hz) in data mode.
//
// Callers: the pump's forwarders (v34_pump.h) when the stream layer
// creates and deletes it, the phase-3/4 initialisation (reset) and the
// data-mode engine on every received block; inside a float section.  The
// C entries act on the detector of the module's context.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_WAITCALL_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_WAITCALL_H

#include "controller/os/kobject.h"
#include "lowspeed/float_fir.h"
#include "v34pump/params/v34_params.h"

#include <stdint.h>

#define WCD_TAPS 40
#define WCD_BLOCK_LENGTH 50
#define WCD_FILTER_RESERVE 99

extern "C" {
// The band filters, symmetric: for 8000 Hz, and for any other rate.
extern const float b_fir_8000[WCD_TAPS];
extern const float b_fir_9600[WCD_TAPS];
}

class WaitingCallDetector : public KernelObject
{
  public:
    // Null taps: the 40 of b_fir_8000 at 8000 Hz, else of b_fir_9600.
    WaitingCallDetector(uint32_t sampling_rate, uint32_t detection_ms, float threshold,
                        uint32_t block_length, int taps_count, const float *taps, int extra);
    // False when the filter's line could not be allocated.
    bool ok() const { return filter_.ok(); }
    void reset();
    // 1 when a block completed within these samples ended the run on the
    // tone, else 0.
    int process(const float *samples, int count);
    void setDetectionTime(uint32_t ms);
    // A length of 0 is refused (the old one stays); 0 then, else 1.
    int setBlockLength(uint32_t n);
    void setEnergyThreshold(float t) { threshold_ = t; }
    void setSamplingFrequency(uint32_t f) { sampling_rate_ = f; }
    uint32_t blocksNeeded() const { return blocks_needed_; }

  private:
    FloatFIR filter_;
    float filtered_energy_;
    float input_energy_;
    uint32_t sampling_rate_;
    uint32_t block_length_;
    uint32_t counted_;
    float threshold_;
    uint32_t run_;
    uint32_t blocks_needed_;
};

// The pump's handle (v34_pump.h) is the detector itself.
struct V34WaitingCallDetector : public WaitingCallDetector {
    using WaitingCallDetector::WaitingCallDetector;
};

extern "C" {
// Creates the context's detector (block 50, the built-in taps) unless one
// is held, which is then answered; null when allocation fails.
V34WaitingCallDetector *waitingCallDetector_Create(uint32_t sampling_rate, uint32_t detection_ms,
                                                   float threshold);
V34WaitingCallDetector *waitingCallDetector_Create_ctx(V34Context *ctx, uint32_t sampling_rate,
                                                       uint32_t detection_ms, float threshold);
void waitingCallDetector_Delete(void);
void waitingCallDetector_Delete_ctx(V34Context *ctx);
void waitingCallDetector_Reset(void);
int waitingCallDetector_Process(const float *samples, int count);
int waitingCallDetector_Process_ctx(V34Context *ctx, const float *samples, int count);
void waitingCallDetector_SetDetectionTime(uint32_t ms);
void waitingCallDetector_SetBlockLength(uint32_t n);
void waitingCallDetector_SetEnergyThreshold(float t);
void waitingCallDetector_SetSamplingFrequency(uint32_t f);
}

#endif
