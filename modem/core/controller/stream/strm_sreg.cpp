// The stream layer's view of the controller's S-registers: the settings the
// stream layer and the pumps read, with their conversions, and the
// connection reports written back only when they change.
#include "controller/stream/strm_internal.h"

namespace
{

// The index is the rate code kept in a register and the value is bit/s; zero marks a code without
// a rate. The codes are not in rate order: 9600 is code 27, between 42000 and 44000. The table is
// read both ways, by index in STRM_SREG_BitRateOfCode and by search in
// STRM_SREG_ReportConnectionSpeed, so moving an entry changes both what is read and what is
// reported.
const uint32_t kBitRates[61] = {
    0,      75,    0,     0,     0,     1200,  0,     0,     0,     300,   600,    2400,   4800,
    7200,   12000, 14400, 16800, 19200, 21600, 24000, 26400, 28800, 31200, 33600,  38400,  40000,
    42000,  9600,  44000, 46000, 48000, 50000, 52000, 54000, 56000, 57600, 115200, 230400, 460800,
    921600, 32000, 34000, 36000, 38000, 58000, 60000, 28000, 29333, 30667, 33333,  34667,  37333,
    38667,  41333, 42667, 45333, 46667, 49333, 50667, 53333, 54667,
};

const uint32_t kAudioRates[9] = {8000, 10000, 11000, 12000, 14000, 16000, 18000, 20000, 22000};

// Report images, in the order their reports are listed; the first 18 are
// cleared at every start so that the next report is always written.
enum Image {
    IMG_RX_RATE,
    IMG_TX_RATE,
    IMG_DP_STATUS,
    IMG_DP_ID,
    IMG_RMS,
    IMG_SNR,
    IMG_RTS,
    IMG_DSR,
    IMG_CD,
    IMG_LEAST_TEST,
    IMG_MOST_TEST,
    IMG_CPU_TYPE,
    // The five debug images must stay together and in this order, because
    // STRM_SREG_SetDebugRegValue reaches them by adding its index to the first.
    IMG_DEBUG0,
    IMG_DEBUG1,
    IMG_DEBUG2,
    IMG_DEBUG3,
    IMG_DEBUG4,
    IMG_ANSWER_DELAY,
    // Sizes the image array and equals 18 now. STRM_SREG_ClearSregImages uses the literal 18, so a
    // new image needs that bound raised as well.
    IMG_COUNT
};

uint32_t reportsOn = 1; // reports reach the S-registers unless switched off
// The last value passed to report() for each image, not what the register holds now: if something
// else changes the register, reporting the same value again does not restore it.
uint32_t images[IMG_COUNT];
uint32_t callProgressAttenuationMode;
uint32_t lucentHwDriver;

// Nothing is cached here, so a changed register takes effect at the next getter call. The result
// is unsigned, so a negative value would become a very large one and fail the upper bound checks
// of the table lookups.
uint32_t reg(uint16_t n)
{
    return static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n));
}

// A register byte above 128 stands for a negative level.
int32_t signedLevel(uint32_t value)
{
    // For example 246 gives -10 and 255 gives -1, while 128 itself stays 128.
    return value > 128 ? static_cast<int32_t>(value) - 256 : static_cast<int32_t>(value);
}

void report(Image image, uint16_t sreg, uint32_t value)
{
    // An unchanged value costs no register write.
    if (reportsOn && images[image] != value)
        QRBMDM_PutSRegister(STRM_CONTROLLER_ID, sreg, static_cast<int>(value));
    // The image is stored even while reports are off. A value reported in that time is therefore
    // not written when reports come back on; the register follows at the next different value.
    images[image] = value;
}

uint32_t audioRate(uint32_t code)
{
    return code < 9 ? kAudioRates[code] : 0;
}

// Entry n belongs to image IMG_DEBUG0 + n. The first four registers are also the ones behind the
// STRM_SREG_Sin accessors.
const uint16_t kDebugRegs[5] = {170, 171, 172, 173, 174};

} // namespace

uint32_t STRM_SREG_BitRateOfCode(uint32_t code)
{
    // A code above 60 gives 0, the same answer as a code without a rate, so callers must treat 0
    // as no usable speed.
    return code <= 60 ? kBitRates[code] : 0;
}

uint32_t bSTRM_SREG_GetAutoModeSetting(void)
{
    // Either register being nonzero is enough, and the answer is reduced to 0 or 1.
    return (reg(SREG_ADAPTIVE_ANSWER) || reg(SREG_AUTO_MODE)) ? 1 : 0;
}
uint32_t bSTRM_SREG_GetAdaptiveAnswerModeSetting(void)
{
    return reg(SREG_ADAPTIVE_ANSWER);
}
uint32_t uSTRM_SREG_GetDataPump(void)
{
    return reg(SREG_MODULATION);
}
uint32_t uSTRM_SREG_GetMinSpeed(void)
{
    return STRM_SREG_BitRateOfCode(reg(SREG_LOWEST_RATE));
}
uint32_t uSTRM_SREG_GetMaxSpeed(void)
{
    return STRM_SREG_BitRateOfCode(reg(SREG_HIGHEST_RATE));
}
uint32_t uSTRM_SREG_GetLineQualityControl(void)
{
    return reg(SREG_LINE_QUALITY);
}

int32_t uSTRM_SREG_GetReceptionAttenuationLevel(void)
{
    // The mode set by SetCallprogressAttenuationMode picks the register at each call, so switching
    // it needs no reload.
    return signedLevel(reg(callProgressAttenuationMode ? 214 : SREG_RX_LEVEL));
}

int32_t uSTRM_SREG_GetTransmissionAttenuationLevel(void)
{
    return signedLevel(reg(SREG_TX_LEVEL));
}
uint32_t uSTRM_SREG_GetSpeakerLevel(void)
{
    return reg(SREG_SPEAKER_VOLUME);
}
uint32_t uSTRM_SREG_GetHWControl(void)
{
    return reg(197);
}
uint32_t uSTRM_SREG_GetDebugLevel(void)
{
    return reg(198);
}

uint32_t bSTRM_SREG_GetV42OperableMode(void)
{
    // The mode sits in bits 4 to 6. A register of 0x25 gives 2 and so 0; 0x30 gives 3 and so 1.
    uint32_t mode = (reg(SREG_PROTOCOL_REPORT) >> 4) & 7;
    return mode <= 2 ? 0 : 1;
}

uint32_t uSTRM_SREG_GetAudioSampleRate(void)
{
    // The whole register is taken as one code here, so only 0 to 8 give a rate; a two-digit value
    // meant for uSTRM_SREG_GetAudioSampleRateEx gives 0.
    return audioRate(reg(96));
}

void uSTRM_SREG_GetAudioSampleRateEx(uint32_t *rxRate, uint32_t *txRate, uint32_t *rxMono,
                                     uint32_t *txMono)
{
    // One register carries two decimal digits, the tens for receive and the units for transmit: 36
    // gives 12000 and 18000. Reading it once keeps both rates from the same setting. A digit of 9
    // gives rate 0, and null result pointers are skipped.
    uint32_t value = reg(96);
    uint32_t rx = audioRate(value / 10);
    uint32_t tx = audioRate(value % 10);
    if (rxRate)
        *rxRate = rx;
    if (txRate)
        *txRate = tx;
    if (rxMono)
        *rxMono = rx & 1;
    if (txMono)
        *txMono = tx & 1;
}

uint32_t uSTRM_SREG_GetTestRegVal(void)
{
    return reg(50);
}
uint32_t uSTRM_SREG_GetTestPar1(void)
{
    return reg(51);
}
uint32_t uSTRM_SREG_GetDebugRegValue(uint32_t n)
{
    // An index above 4 answers 0 without reading a register.
    return n < 5 ? reg(kDebugRegs[n]) : 0;
}
uint32_t uSTRM_SREG_GetDebugRegValue0(void)
{
    return uSTRM_SREG_GetDebugRegValue(0);
}
uint32_t uSTRM_SREG_GetDebugRegValue1(void)
{
    return uSTRM_SREG_GetDebugRegValue(1);
}
uint32_t uSTRM_SREG_GetDegradationEnablingState(void)
{
    return reg(190);
}
uint32_t STRM_SREG_uGetAnswerDelay(void)
{
    return reg(SREG_ANSWER_DELAY);
}
uint32_t uSTRM_SREG_GetV42OriginatorRequestedMode(void)
{
    return reg(SREG_V80_ORIGINATE);
}
uint32_t uSTRM_SREG_GetV42OriginatorFallbackMode(void)
{
    return reg(SREG_V80_ORIGINATE + 1);
}
uint32_t uSTRM_SREG_GetV42AnswererMode(void)
{
    return reg(SREG_V80_ORIGINATE + 2);
}
uint32_t STRM_SREG_uSinGetAmplitudeValue(void)
{
    return reg(170);
}
uint32_t STRM_SREG_uSinGetStartFrequencyValue(void)
{
    return reg(171);
}
uint32_t STRM_SREG_uSinGetFrequencyStepValue(void)
{
    return reg(172);
}
uint32_t STRM_SREG_uSinGetBusyLoopValue(void)
{
    return reg(173);
}
uint32_t uSTRM_SREG_GetATH1Flag(void)
{
    return reg(142);
}
void STRM_SREG_ClearATH1Flag(void)
{
    // Written directly, not through report(), so the flag is cleared even while reports are off.
    QRBMDM_PutSRegister(STRM_CONTROLLER_ID, 142, 0);
}
uint32_t uSTRM_SREG_GetBellMode(void)
{
    return reg(143);
}
uint32_t uSTRM_SREG_GetTestCommandSubmode(void)
{
    return reg(SREG_TEST_PARAMETER);
}
uint32_t uSTRM_SREG_GetMapped28(void)
{
    return reg(52);
}
uint32_t uSTRM_SREG_GetMapped35(void)
{
    return reg(144);
}
uint32_t uSTRM_SREG_GetMapped37(void)
{
    return reg(53);
}
uint32_t STRM_SREG_V90GetPadType(void)
{
    return reg(210);
}
uint32_t STRM_SREG_V90GetPowerReduction(void)
{
    return reg(211);
}
uint32_t STRM_SREG_V90GetProbingMode(void)
{
    return reg(212);
}
uint32_t STRM_SREG_V90GetComputationalMode(void)
{
    return reg(213);
}
uint32_t STRM_SREG_V90GetRegisterValue(uint16_t n)
{
    return reg(n);
}
uint32_t STRM_SREG_GetLineQuality(void)
{
    return reg(215);
}
void STRM_SREG_SetLineQuality(uint32_t value)
{
    // Has no image: each call writes the register, whatever the report switch says.
    QRBMDM_PutSRegister(STRM_CONTROLLER_ID, 215, static_cast<int>(value));
}
uint32_t STRM_SREG_GetDcRecalibrationPeriod(void)
{
    return reg(216);
}
uint32_t uSTRM_SREG_GetCountry(void)
{
    return reg(162);
}

void STRM_SREG_SetReportStatus(uint32_t on)
{
    reportsOn = on;
}

void STRM_SREG_ClearSregImages(void)
{
    // The fill value differs from any rate index (0 to 60), so the first speed report after a
    // clear always counts as a change.
    for (uint32_t i = 0; i < 18; ++i)
        images[i] = 0xFFFF;
}

void SetCallprogressAttenuationMode(uint32_t on)
{
    callProgressAttenuationMode = on;
}
uint32_t IsLucentHWDriverUsed(void)
{
    return lucentHwDriver;
}
void STRM_SREG_SetLTConfig(void) {}

void STRM_SREG_ReportConnectionSpeed(uint32_t direction, uint32_t bitRate)
{
    // Index 0 stays for a rate of 0 and for one that is not in the table. Otherwise the first
    // match counts: 33600 reports 23. Direction 0 is receive, and any other value is transmit.
    uint32_t index = 0;
    for (uint32_t i = 0; i <= 60; ++i)
        if (kBitRates[i] == bitRate && bitRate != 0) {
            index = i;
            break;
        }
    if (direction == 0)
        report(IMG_RX_RATE, 38, index);
    else
        report(IMG_TX_RATE, 35, index);
}

void STRM_SREG_ReportDataPumpStatus(uint32_t status)
{
    report(IMG_DP_STATUS, 36, status);
}
void STRM_SREG_ReportActualDataPump(uint32_t id)
{
    report(IMG_DP_ID, 37, id);
}
void STRM_SREG_ReportRMSValue(uint32_t value)
{
    report(IMG_RMS, 98, value);
}
void STRM_SREG_ReportSNRValue(uint32_t value)
{
    report(IMG_SNR, 42, value);
}
void STRM_SREG_ReportRTS(uint32_t value)
{
    report(IMG_RTS, 66, value);
}
void STRM_SREG_ReportDSR(uint32_t value)
{
    report(IMG_DSR, 67, value);
}
void STRM_SREG_ReportCD(uint32_t value)
{
    report(IMG_CD, 68, value);
}
void STRM_SREG_ReportLeastTestResult(uint32_t value)
{
    report(IMG_LEAST_TEST, 54, value);
}
void STRM_SREG_ReportMostTestResult(uint32_t value)
{
    // The value is shifted before it is compared, so 0x1234 reports 0x12 and a change in the low
    // eight bits alone writes nothing.
    report(IMG_MOST_TEST, 55, value >> 8);
}
void STRM_SREG_ReportCPUTypeResult(uint32_t value)
{
    report(IMG_CPU_TYPE, 193, value);
}

void STRM_SREG_SetDebugRegValue(uint32_t n, uint32_t value)
{
    // The check guards both the register table and the image cast; a larger index is ignored.
    if (n < 5)
        report(static_cast<Image>(IMG_DEBUG0 + n), kDebugRegs[n], value);
}
void STRM_SREG_SetDebugRegValue0(uint32_t value)
{
    STRM_SREG_SetDebugRegValue(0, value);
}
void STRM_SREG_SetDebugRegValue1(uint32_t value)
{
    STRM_SREG_SetDebugRegValue(1, value);
}
void STRM_SREG_SetDebugRegValue2(uint32_t value)
{
    STRM_SREG_SetDebugRegValue(2, value);
}
void STRM_SREG_SetDebugRegValue3(uint32_t value)
{
    STRM_SREG_SetDebugRegValue(3, value);
}
void STRM_SREG_SetDebugRegValue4(uint32_t value)
{
    STRM_SREG_SetDebugRegValue(4, value);
}

void STRM_SREG_SinSetAmplitudeValue(uint32_t value)
{
    // Uses the same image as debug value 0, so both ways of writing register 170 share one change
    // check; the next three setters pair up with debug values 1 to 3 likewise.
    report(IMG_DEBUG0, 170, value);
}
void STRM_SREG_SinSetStartFrequencyValue(uint32_t value)
{
    report(IMG_DEBUG1, 171, value);
}
void STRM_SREG_SinSetFrequencyStepValue(uint32_t value)
{
    report(IMG_DEBUG2, 172, value);
}
void STRM_SREG_SinSetBusyLoopValue(uint32_t value)
{
    report(IMG_DEBUG3, 173, value);
}
void STRM_SREG_SetAnswerDelay(uint32_t value)
{
    report(IMG_ANSWER_DELAY, 92, value);
}
