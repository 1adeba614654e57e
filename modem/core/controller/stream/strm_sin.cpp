// The sine generator (record 9): a tone of the sine S-registers for line
// tests and, with start frequency 100 and no amplitude, the silence that an
// answering modem keeps for the answer delay (S92, in seconds) before its
// pump starts.
//
// Contexts: create and delete in the pump replacement event; run and the
// monitor on the sample path, inside the period's float section.
#include "controller/stream/strm_internal.h"
#include "lowspeed/float_utils.h"

namespace
{

constexpr uint32_t kPeriodsPerSecond = 200;
constexpr uint32_t kDefaultRate = 8000;
constexpr uint32_t kAmplitudeOff = 255;
constexpr uint32_t kSilenceStartFrequency = 100;
constexpr double kTwoPi = 6.283185307179586;

struct SineState {
    uint32_t rate;
    uint32_t amplitude; // peak, 0 = silent
    uint32_t frequency; // Hz
    uint32_t step;      // Hz added every second
    uint32_t silence;   // the answer-delay silence
    uint32_t silenceSamples;
    uint32_t samples; // sent so far
    uint32_t replacementAsked;
    uint32_t connectedReported;
    double phase;
};
SineState sine;

uint32_t sreg(uint16_t n)
{
    int v = QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n);
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}

uint32_t sampleRate()
{
    uint32_t rate = sreg(157) * sreg(158);
    return rate ? rate : kDefaultRate;
}

// S170: 255 off; below 100 a level (above 15: value x 327, else 2^value - 1);
// from 100 on, 15.
uint32_t amplitudeOf(uint32_t value)
{
    if (value == kAmplitudeOff)
        return 0;
    if (value >= 100)
        return 15;
    if (value > 15)
        return value * 327 > 32767 ? 32767 : value * 327;
    return (1u << value) - 1u;
}

} // namespace

void STRM_SIN_DP_UpdateTableParameters(void)
{
    uint32_t rate = sampleRate();
    SetDPSampleRateAndPTCSize(STRM_DP_SINE, rate, rate / kPeriodsPerSecond);
}

int32_t STRM_SIN_DP_Create(uint32_t, uint32_t)
{
    sine = SineState{};
    sine.rate = sampleRate();
    uint32_t level = STRM_SREG_uSinGetAmplitudeValue();
    sine.amplitude = amplitudeOf(level);
    sine.frequency = STRM_SREG_uSinGetStartFrequencyValue();
    sine.step = STRM_SREG_uSinGetFrequencyStepValue();
    // The silence is also what the manager asked for when a record waits
    // behind it, whatever the registers read.
    sine.silence = (sine.frequency == kSilenceStartFrequency && level == 0) ||
                           STRM_MDM_SinNextModemProtocol() != STRM_DP_NONE
                       ? 1
                       : 0;
    if (sine.silence) {
        sine.amplitude = 0;
        sine.silenceSamples = STRM_SREG_uGetAnswerDelay() * sine.rate;
    }
    return 0;
}

int32_t STRM_SIN_DP_Run(void *, void *txSamples, uint32_t *, uint32_t *, uint32_t *,
                        uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    uint32_t n = txCount ? *txCount : 0;
    if (n > STRM_PERIOD_SAMPLES_MAX)
        n = STRM_PERIOD_SAMPLES_MAX;
    int16_t *out = static_cast<int16_t *>(txSamples);
    if (out) {
        double advance = kTwoPi * sine.frequency / sine.rate;
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = sine.amplitude ? STRM_FloatToSample(static_cast<float>(sine.amplitude *
                                                                            fltutl_sin(sine.phase)))
                                    : 0;
            sine.phase += advance;
            if (sine.phase >= kTwoPi)
                sine.phase -= kTwoPi;
        }
    }
    uint32_t before = sine.samples;
    sine.samples += n;
    if (sine.step && before / sine.rate != sine.samples / sine.rate)
        sine.frequency += sine.step;
    if (sine.silence && !sine.replacementAsked && sine.samples >= sine.silenceSamples) {
        sine.replacementAsked = 1;
        uint32_t next = STRM_MDM_SinNextModemProtocol();
        if (next != STRM_DP_NONE)
            STRM_MDM_ReplaceDataPump(next);
    }
    if (unitsReceived)
        *unitsReceived = 0;
    if (unitsToSend)
        *unitsToSend = 0;
    return 1;
}

void STRM_SIN_DP_Delete(void)
{
    if (sine.silence)
        STRM_MDM_SinCompletedTXPeriod();
    sine = SineState{};
}

// During the silence the pump is "in data"; a tone reports the connection.
int32_t STRM_SIN_MonitorWrapper(int32_t status)
{
    if (sine.silence)
        return STRM_MDM_GetCurrentModemData()->dataStatus;
    if (!sine.connectedReported) {
        sine.connectedReported = 1;
        StreamStatus snapshot;
        STRM_STAT_GetSTAT(&snapshot);
        STRM_STAT_ChangeStreamState(&snapshot, STRM_STREAM_CONNECTED);
    }
    return status;
}
