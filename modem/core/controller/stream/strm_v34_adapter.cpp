// The V.34 adapter (see strm_v34_adapter.h).  The rules it applies to what
// the pump reports are in strm_v34.cpp.
#include "controller/stream/strm_v34_adapter.h"

#include "controller/country/country.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_k56.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v8bis.h"
#include "lowspeed/float_utils.h"

namespace
{

// Runs sessions on the one V.34 pump object. Create gathers settings from the registers, the
// hardware and pending K56flex or V.90 requests, initialises the pump, then applies what acts on
// an initialised pump. Run passes a block of samples through it and hands the resulting status
// words to the rules for line quality, SNR, error counting and table status. Delete leaves the
// pump pointer set, so a non-null pointer does not prove that a session is live.
constexpr uint32_t kDetectorRate = 8000;
constexpr uint32_t kDetectorMs = 150;
constexpr float kDetectorThreshold = 0.85f;
constexpr uint32_t kHighSpeedAbove = 28800;
constexpr uint32_t kCapsOwnConfiguration = 0x20000;
constexpr int kCodecType4 = 4;
constexpr int kCodecType9 = 9;
constexpr unsigned kPropRxBaudOffset = 37;
constexpr unsigned kPropTxBaudOffset = 36;
constexpr uint32_t kModeAnswer = 1;

// The K56flex option of the pump's phase 2, and the K56flex module's
// answers after a rate decrease.
constexpr uint32_t kK56None = 0;
constexpr uint32_t kK56MuLaw = 1;
constexpr uint32_t kK56ALaw = 2;
constexpr uint32_t kK56Declined = 3;

// The quadrant spread of the constellation display.
constexpr uint32_t kSpreadSetting = 134;
constexpr uint32_t kSpreadSwitch = 1;
constexpr int32_t kQuadrantSpread = 3000;

// Where the pump's statistics go in the diagnostics record (the fields the
// V.90 pump writes with the same meaning).
constexpr uint32_t kDiagRoundTrip = 33;
constexpr uint32_t kDiagTxSymbolRate = 44;
constexpr uint32_t kDiagRxSymbolRate = 45;

V34Pump *pump;
V34WaitingCallDetector *detector;
uint32_t configuration[V34_CONFIG_WORDS];
uint32_t diagnostics[V34_DIAGNOSTICS_WORDS];
StrmV34StatusWatch watch;
V34Statistics statistics;
// The identity map: until a draw map is set, points are only converted to integers.
float drawAx = 1.0f, drawBx = 0.0f, drawAy = 1.0f, drawBy = 0.0f;
float capture[2 * V34_CONSTELLATION_POINTS];

// The pump's key texts by the hardware: each names its platform's
// overrides of the pump's defaults.
const char *const kRuntimeTexts[] = {
    "CONFIG 1", // Lucent hardware driver
    "CONFIG 2", // capability bit 0x20000
    "CONFIG 3", // codec type 4
    "CONFIG 9", // codec type 9
    "",         // none
};

void selectDiagnosticCapture(uint32_t mode)
{
    static const uint32_t words[V34_DIAG_SWITCHES] = V34_DIAG_SWITCH_WORDS;
    // The record is static, so the previous session's switch has to be cleared first. Mode 2 then
    // sets the word listed at index 1; mode 0 sets none.
    for (uint32_t word : words)
        diagnostics[word] = 0;
    if (mode >= 1 && mode < V34_DIAG_SWITCHES)
        diagnostics[words[mode - 1]] = 1;
}

// The hardware's own key text, if it has one.
bool hardwareRuntimeText(StrmV34RuntimeText *which)
{
    // The first match wins, so the codec type counts only without the Lucent driver and the
    // capability bit. On false *which is not written.
    if (IsLucentHWDriverUsed())
        *which = STRM_V34_TEXT_LUCENT;
    else if (HW_GetProp(STRM_HWPROP_CAPS) & kCapsOwnConfiguration)
        *which = STRM_V34_TEXT_CAPABILITY;
    else if (GetCodecType() == kCodecType4)
        *which = STRM_V34_TEXT_CODEC_4;
    else if (GetCodecType() == kCodecType9)
        *which = STRM_V34_TEXT_CODEC_9;
    else
        return false;
    return true;
}

// The phase-2 K56flex option; a rate decrease asked by the K56flex module
// asks it whether a retrain stays in V.34.
uint32_t k56Option(bool k56RateDecrease)
{
    // Without the V.8bis permission the K56flex module is not asked, and the no-retrain flag stays
    // clear.
    if (!STRM_V8BIS_IsK56Allowed())
        return kK56None;
    const bool aLaw = IsALaw() != 0;
    if (!k56RateDecrease)
        return aLaw ? kK56ALaw : kK56MuLaw;
    uint32_t answer = K56_drop2v34_on_retrain();
    if (answer == kK56MuLaw && aLaw)
        answer = kK56ALaw;
    // Both answers set the flag, but 3 is still returned as it is and reaches v34_init as the
    // option.
    if (answer == kK56None || answer == kK56Declined)
        STRM_V34_SetNoK56Retrain();
    return answer;
}

StrmV34Measurements measurements(const V34StatusWords &s)
{
    // Zeroed because the status words carry no frequency or SNR arrays; the run fills those only
    // when it reads line probing.
    StrmV34Measurements m{};
    // The status rule reads a single state, so an ended stage takes precedence over the last
    // receive event.
    m.state = s.stage == V34_STAGE_ENDED ? V34_STAGE_ENDED : s.rxEvent;
    m.idle = s.callDone;
    m.circuit = s.linkFlags;
    m.rxBitRate = s.rxBitRate;
    m.txBitRate = s.txBitRate;
    m.snr = s.pdsnr;
    return m;
}

bool sessionOver(const V34StatusWords &s)
{
    return s.stage == V34_STAGE_ENDED || s.callDone;
}

int32_t mapped(float a, float point, float b)
{
    return FltutlTrunc32(static_cast<double>(a * point + b));
}

} // namespace

// The run hands these arrays straight to the pump to fill, so the sizes on both sides must agree.
static_assert(STRM_V34_FREQ_VALUES == V34_FREQ_VALUES && STRM_V34_SNR_VALUES == V34_SNR_VALUES,
              "the line-quality rule reads the pump's measurements");
static_assert(STRM_V34_PHASE2_WORDS == V34_PHASE2_REPORT_WORDS, "one phase-2 report");

void STRM_V34_SetRuntimeParameters(StrmV34RuntimeText which)
{
    char parameters[V34_RUNTIME_PARAMS_SIZE];
    sysdep_memset(parameters, 0, sizeof(parameters));
    // Indexed by the enum, so the table and StrmV34RuntimeText must keep the same order.
    const char *text = kRuntimeTexts[which];
    const uint32_t length = sysdep_strlen(text);
    // At most size - 1 characters are copied into the zeroed buffer, so the text stays terminated
    // even when cut.
    sysdep_memcpy(parameters, text, length < sizeof(parameters) ? length : sizeof(parameters) - 1);
    v34_set_runtime_params(parameters);
}

int32_t STRM_V34_DP_Create(uint32_t mode, uint32_t)
{
    // Both are cleared before anything can fail, and before k56Option, which may set the retrain
    // flag again for this session.
    RegisterEquliazerState(0);
    ClearRetrainOccuredFlag();
    pump = v34_modem_object();
    if (!pump)
        return -1;
    const uint32_t booster = STRM_bModemBoosterCapsNeeded() ? 1 : 0;
    // A detector left from an earlier create is reused, so its pointer is not lost.
    if (booster && !detector)
        detector = V34_WaitingCallDetector_Create(kDetectorRate, kDetectorMs, kDetectorThreshold);
    StrmV34RuntimeText text;
    if (hardwareRuntimeText(&text))
        STRM_V34_SetRuntimeParameters(text);

    // The request is acknowledged here but remembered in the local, as the phase-2 report can be
    // given only after v34_init. The answer mode has to be set before the default configuration
    // and v34_init, which both take it.
    const bool v90RateDecrease = HasV90AskedForRateDecrease() != 0;
    if (v90RateDecrease) {
        AcknowledgeV90RequestForRateDecrease();
        mode = kModeAnswer;
    }
    const bool k56RateDecrease = HasK56AskedForRateDecrease() != 0;
    if (k56RateDecrease)
        AcknowledgeK56RequestForRateDecrease();

    // A maximum of 33600 passes 1 here, 28800 passes 0.
    v34_set_default_configurations(configuration, mode,
                                   uSTRM_SREG_GetMaxSpeed() > kHighSpeedAbove ? 1 : 0);
    set_auto_rate_reneg_retrain(uSTRM_SREG_GetLineQualityControl());
    selectDiagnosticCapture(GetDiagnosticsMode());
    V34SLifc_SetComputationMode(STRM_V34_ComputationMode());
    const uint32_t option = k56Option(k56RateDecrease);

    v34_init(pump, configuration, diagnostics, mode, option, booster);
    if (v90RateDecrease) {
        // With no report registered the pump simply goes on as v34_init left it.
        if (const uint32_t *report = STRM_V34_GetPhaseIIReport())
            setPhaseIIIParamsDue2ExternalDP_Request(pump, report);
    }
    if (k56RateDecrease)
        initiate_retrain(pump);
    if (uSTRM_SREG_GetDegradationEnablingState())
        v34_set_low_cpu_utilization_modem(pump);
    fix_rx_bit_rate(pump, uSTRM_SREG_GetMinSpeed(), uSTRM_SREG_GetMaxSpeed());
    // Through int32_t first to keep the sign: a property word of 0xFFFFFFFF becomes -1.0, not
    // about 4.29e9.
    V34SLifc_SetBaudOffset(static_cast<float>(static_cast<int32_t>(HW_GetProp(kPropRxBaudOffset))),
                           static_cast<float>(static_cast<int32_t>(HW_GetProp(kPropTxBaudOffset))));
    STRM_V34_ResetStatus(&watch);
    return 0;
}

int32_t STRM_V34_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    if (!pump)
        return -1;
    const uint32_t thisBlock = *txCount;
    // Preset to the current size and passed to the pump, which may change it; both counts then
    // carry the result to the next block.
    uint32_t nextBlock = thisBlock;
    *unitsReceived = 0;
    v34_modem_main(pump, static_cast<const float *>(rxSamples), static_cast<float *>(txSamples),
                   rxUnits, txUnits, unitsReceived, unitsToSend, &nextBlock, 0);
    *rxCount = nextBlock;
    *txCount = nextBlock;

    V34StatusWords s;
    v34_get_status_words(pump, &s);
    StrmV34Measurements m = measurements(s);
    // Line quality is graded only in a block where the pump changes the block size. In other
    // blocks the arrays are still zeros and would be graded as a mean and spread of 0.
    if (nextBlock != thisBlock) {
        v34_get_line_probing(pump, m.freq, m.snrs);
        STRM_V34_UpdateLineQuality(&m);
    }
    if (!m.idle) {
        const int32_t snr = FltutlTrunc32(static_cast<double>(m.snr));
        // A negative SNR is reported as 0, since the cast to unsigned would make it a huge value.
        // An idle pump reports nothing.
        STRM_SREG_ReportSNRValue(snr > 0 ? static_cast<uint32_t>(snr) : 0);
    }
    // Called for every block; error counting is touched only when the value changes.
    RegisterEquliazerState(s.longInData);
    return STRM_V34_Status(&watch, &m);
}

void STRM_V34_DP_Delete(void)
{
    if (detector) {
        V34_WaitingCallDetector_Delete(detector);
        detector = nullptr;
    }
    RegisterEquliazerState(0);
    HW_SetProp(STRM_HWPROP_RX_ATTEN,
               static_cast<uintptr_t>(uSTRM_SREG_GetReceptionAttenuationLevel()));
}

void STRM_V34_DP_SetDrawMap(float ax, float bx, float ay, float by)
{
    drawAx = ax;
    drawBx = bx;
    drawAy = ay;
    drawBy = by;
}

uint32_t STRM_V34_DP_GetConstl(void *points, uint32_t most)
{
    if (!pump || !points)
        return 0;
    // Counted in points, while capture holds two floats for each.
    if (most > V34_CONSTELLATION_POINTS)
        most = V34_CONSTELLATION_POINTS;
    uint32_t count = v34_get_constellation(pump, capture, most);
    // Holds the loop to the caller's buffer whatever count the pump returns.
    if (count > most)
        count = most;
    const bool spread = uSTRM_SREG_GetDataPump() == kSpreadSetting &&
                        static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID,
                                                                  SREG_PROTECTED)) == kSpreadSwitch;
    int32_t *out = static_cast<int32_t *>(points);
    for (uint32_t i = 0; i < count; ++i) {
        const float px = capture[2 * i], py = capture[2 * i + 1];
        int32_t x = mapped(drawAx, px, drawBx), y = mapped(drawAy, py, drawBy);
        if (spread) {
            // The side comes from the pump's point, not the mapped one, so an offset in the draw
            // map cannot move a point to another quadrant. With a = 1000 and b = 0, -0.5 maps to
            // -500 and is drawn at -3500; a point at 0 goes to the positive side.
            x += px < 0 ? -kQuadrantSpread : kQuadrantSpread;
            y += py < 0 ? -kQuadrantSpread : kQuadrantSpread;
        }
        out[2 * i] = x;
        out[2 * i + 1] = y;
    }
    return count;
}

int32_t STRM_V34_GetAttenuationValue(uint32_t direction)
{
    if (!pump)
        return 0;
    return direction == 1 ? get_power_reduction(pump) : get_rx_gain_reduction(pump);
}

void STRM_V34_InitiateHangup(void)
{
    if (pump)
        initiate_hangup(pump);
}

int32_t bSTRM_V34_CheckHangupCompletion(void)
{
    // Without a pump there is no session to wait for, so the hangup counts as complete.
    if (!pump)
        return 1;
    V34StatusWords s;
    v34_get_status_words(pump, &s);
    return sessionOver(s) ? 1 : 0;
}

void STRM_V34_InitiateRetrain(void)
{
    if (pump)
        initiate_retrain(pump);
}

void STRM_V34_InitiateRateRenegotiation(void)
{
    if (pump)
        v34_one_rate_down(pump);
}

void STRM_V34_InitRunTimeVariables(void)
{
    // Leaves ratesReported alone, unlike STRM_V34_ResetStatus, so the rates are not reported a
    // second time.
    watch.status = 0;
}

void STRM_V34_UpdateStatistics(uint32_t *record)
{
    if (!pump || !record)
        return;
    // Kept in the static so that STRM_V34_GetStatistics can answer without asking the pump. Three
    // words of the record are written; the others stay as the caller had them.
    getDetailedDiagnostics(pump, &statistics);
    record[kDiagRoundTrip] = statistics.roundTripMs;
    record[kDiagTxSymbolRate] = statistics.txSymbolRate;
    record[kDiagRxSymbolRate] = statistics.rxSymbolRate;
}

void STRM_V34_GetStatistics(V34Statistics *out)
{
    if (out)
        *out = statistics;
}

V34Pump *GetV34ObjectPtr(void)
{
    return pump;
}

uint32_t STRM_V34_IsK56Enabled(void)
{
    // The pointer outlives the session, so a record must also exist and be V.34 before the pump's
    // phase-2 state is asked for.
    if (!pump || !DPCreated || CurrentModemProtocol != STRM_DP_V34)
        return 0;
    return STRM_V8BIS_IsK56Allowed() && v34modem_p2_enable_56k_status(pump) != 0 ? 1 : 0;
}
