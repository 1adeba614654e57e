// A scripted V.34 pump in place of the pump's own services (see
// fake_v34_pump.h).
#include "fake_v34_pump.h"

#include "v34pump/params/v34_params.h"

#include <cstring>

FakeV34Pump g_fakeV34;

namespace
{
int pumpObject;
int detectorObject;
V34Context scriptedContext;
} // namespace

extern "C" {

V34Pump *v34_modem_object(void)
{
    return g_fakeV34.present ? reinterpret_cast<V34Pump *>(&pumpObject) : nullptr;
}

void v34_set_default_configurations(uint32_t *configuration, uint32_t mode, uint32_t enable336)
{
    ++g_fakeV34.defaults;
    g_fakeV34.defaultMode = mode;
    g_fakeV34.enable336 = enable336;
    std::memset(configuration, 0, V34_CONFIG_WORDS * sizeof(uint32_t));
}

int32_t v34_init(V34Pump *, const uint32_t *, const uint32_t *diagnostics, uint32_t mode,
                 uint32_t k56Option, uint32_t booster)
{
    ++g_fakeV34.inits;
    g_fakeV34.initMode = mode;
    g_fakeV34.k56Option = k56Option;
    g_fakeV34.booster = booster;
    std::memcpy(g_fakeV34.diagnostics, diagnostics, sizeof(g_fakeV34.diagnostics));
    g_fakeV34.calls.push_back("init");
    return static_cast<int32_t>(booster);
}

void v34_modem_main(V34Pump *, const float *, float *, uint32_t *, const uint32_t *,
                    uint32_t *rxBitCount, uint32_t *txBitsWanted, uint32_t *nextBlock, uint32_t)
{
    ++g_fakeV34.blocks;
    *rxBitCount = g_fakeV34.bitsOut;
    *txBitsWanted = g_fakeV34.bitsWanted;
    if (g_fakeV34.nextBlock)
        *nextBlock = g_fakeV34.nextBlock;
}

void v34_get_status_words(const V34Pump *, V34StatusWords *status)
{
    *status = g_fakeV34.status;
}

void v34_get_line_probing(const V34Pump *, float *freq, float *snr)
{
    ++g_fakeV34.probingReads;
    std::memcpy(freq, g_fakeV34.freq, sizeof(g_fakeV34.freq));
    std::memcpy(snr, g_fakeV34.snr, sizeof(g_fakeV34.snr));
}

uint32_t v34_get_constellation(const V34Pump *, float *xy, uint32_t most)
{
    const uint32_t n = g_fakeV34.points.size() / 2 < most ? g_fakeV34.points.size() / 2 : most;
    std::memcpy(xy, g_fakeV34.points.data(), n * 2 * sizeof(float));
    return n;
}

void v34_set_runtime_params(const char *parameters)
{
    g_fakeV34.runtimeTexts.push_back(std::string(parameters, strnlen(parameters, 160)));
}

int32_t v34modem_p2_enable_56k_status(V34Pump *)
{
    return g_fakeV34.enable56k;
}

uint32_t set_auto_rate_reneg_retrain(uint32_t s39)
{
    g_fakeV34.autoReneg = s39;
    return s39;
}

uint32_t V34SLifc_SetComputationMode(uint32_t mode)
{
    g_fakeV34.computationMode = mode;
    return mode;
}

void V34SLifc_SetBaudOffset(float rxOffset, float txOffset)
{
    g_fakeV34.rxBaudOffset = rxOffset;
    g_fakeV34.txBaudOffset = txOffset;
}

void setPhaseIIIParamsDue2ExternalDP_Request(V34Pump *, const uint32_t *report)
{
    g_fakeV34.phase3From = report;
    g_fakeV34.calls.push_back("phase3");
}

int32_t initiate_retrain(V34Pump *)
{
    ++g_fakeV34.retrains;
    g_fakeV34.calls.push_back("retrain");
    return 0;
}

void initiate_hangup(V34Pump *)
{
    ++g_fakeV34.hangups;
}

void v34_one_rate_down(V34Pump *)
{
    ++g_fakeV34.ratesDown;
}

void v34_set_low_cpu_utilization_modem(V34Pump *)
{
    ++g_fakeV34.lowCpu;
    g_fakeV34.calls.push_back("lowcpu");
}

void fix_rx_bit_rate(V34Pump *, uint32_t minimum, uint32_t maximum)
{
    g_fakeV34.minRate = minimum;
    g_fakeV34.maxRate = maximum;
    g_fakeV34.calls.push_back("rates");
}

int32_t get_rx_gain_reduction(V34Pump *)
{
    return 5;
}

int32_t get_power_reduction(V34Pump *)
{
    return 3;
}

void getDetailedDiagnostics(V34Pump *, V34Statistics *statistics)
{
    *statistics = g_fakeV34.statistics;
}

V34WaitingCallDetector *V34_WaitingCallDetector_Create(uint32_t rate, uint32_t lengthMs,
                                                       float threshold)
{
    ++g_fakeV34.detectorsMade;
    g_fakeV34.detectorRate = rate;
    g_fakeV34.detectorMs = lengthMs;
    g_fakeV34.detectorThreshold = threshold;
    return reinterpret_cast<V34WaitingCallDetector *>(&detectorObject);
}

void V34_WaitingCallDetector_Delete(V34WaitingCallDetector *)
{
    ++g_fakeV34.detectorsDeleted;
}

int Vparser_read_float(const char *, const char *, float *)
{
    return 0;
}

// The parameter layer's entries that the pump back-thunk reaches (the
// scripted pump stands in for that layer too): no key is found, the record
// is left as it is.
uint32_t get_v34_pexan_comp_mode_equ(void)
{
    return 0;
}
uint32_t get_v34_pexan_comp_mode_mod(void)
{
    return 0;
}
v34params_obj_t *v34_set_params_default(v34params_obj_t *record)
{
    return record;
}
v34params_obj_t *GetV34ParamPtr(void)
{
    return nullptr;
}
int Vparser_read_int(const char *, const char *, int32_t *)
{
    return 0;
}
// And those the data-mode coding layer reads, which the back-thunk links:
// a context of zeros (no key set, so no decision delay).
V34Context *v34_module_context(void)
{
    return &scriptedContext;
}
v34params_obj_t *GetV34ParamPtr_ctx(V34Context *ctx)
{
    return &ctx->v34params_obj;
}
// Phase 2's bounded reader of the forced symbol rate: not forced.
int32_t v34_forced_baud_rate(const v34params_obj_t *)
{
    return 0;
}
int32_t v34_mapping_frame_delay(const v34params_obj_t *)
{
    return 0;
}
// And those the signal layer reads: floating point, the fewest taps.
uint32_t get_v34_pexan_comp_mode_demod(void)
{
    return 0;
}
int32_t v34_equ_taps(const v34params_obj_t *)
{
    return V34_EQU_TAPS_MIN;
}
// And those its echo canceller reads: floating point, the full far span.
uint32_t get_v34_pexan_comp_mode_echoc(void)
{
    return 0;
}
int32_t v34_far_echo_c_length(const v34params_obj_t *)
{
    return V34_FAR_ECHO_C_LENGTH_MAX;
}
// And those the phase-3/4 transmitter and receiver read, which the
// back-thunk links too: floating point.
uint32_t get_v34_pexan_comp_mode_demod_ctx(const V34Context *)
{
    return 0;
}
uint32_t get_v34_pexan_comp_mode_echoc_ctx(const V34Context *)
{
    return 0;
}
}
