// Country record of the modem core: the telephony parameters of one
// country (dialling, cadences, levels, relays, blacklisting), either the
// built-in United States record or one country of the country file chosen
// at module start, and the accessors through which the rest of the modem
// reads them.
//
// Callers: the module start (init_country_set, process context, once), the
// stream layer (LoadCountryDataFromRegistry on open, escape and country
// initialisation, process context), and the controller, dialler, call
// progress, ring detection and pumps (the accessors, any context: they only
// read).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_H

#include "controller/country/country_fields.h"

#ifdef __cplusplus
extern "C" {
#endif

// The record as the i386 machine lays it out: 222 bytes of content.
struct CountrySet {
    int code;                               // T.35 code, index in the file
    char name[COUNTRY_NAME_SIZE];           // NUL-terminated
    unsigned char data[COUNTRY_BLOCK_SIZE]; // record offsets 28..221
};

// Chooses the country at module start: by code (negative: none given) or
// by name (null or empty: none given), from the country file at `file`.
// Never fails: on any problem the record stays whole (the built-in one) and
// the kernel log says why.  Prints the chosen set.
struct CountrySet *init_country_set(const char *file, int code, const char *name);
struct CountrySet *get_country_set(void);
const char *GetCurrentCountryName(void);

// Accessors that return one record byte (zero-extended) times a unit.
// COUNTRY_RECORD_ACCESSOR(name, record offset, multiplier)
#define COUNTRY_RECORD_ACCESSORS(A)                                                                \
    A(GetPulseDialDigitPattern, 30, 1)                                                             \
    A(GetDTMFHighToneLevel, 31, 1)                                                                 \
    A(GetCallProgressDetectionThreshold, 34, 1)                                                    \
    A(GetDialToneDelay, 35, 1)                                                                     \
    A(GetDialToneHoleTime, 36, 1)                                                                  \
    A(GetDelayBeforeRingCountResettingInMcs, 37, 100000)                                           \
    A(GetMinRingSignalPeriodInMcs, 40, 1200)                                                       \
    A(GetMaxRingSignalPeriodInMcs, 41, 1200)                                                       \
    A(GetMinRingCadenceOnTimeInMcs, 42, 10000)                                                     \
    A(GetMinBusyCadenceOnTime, 44, 1)                                                              \
    A(GetMaxBusyCadenceOnTime, 45, 1)                                                              \
    A(GetBusyDetectionCyclesNumber, 46, 1)                                                         \
    A(GetMinBusyCadenceOffTime, 47, 1)                                                             \
    A(GetMaxBusyCadenceOffTime, 48, 1)                                                             \
    A(GetContinuousUnavailableDetectionFlag, 49, 1)                                                \
    A(GetAnswerToneValidationTime, 50, 1)                                                          \
    A(GetTroubledCallDelay, 53, 1)                                                                 \
    A(GetIneffectiveCallDelay, 54, 1)                                                              \
    A(GetErroneousCallDelay, 55, 1)                                                                \
    A(GetLoopCurrentSenseWaitingTime, 57, 1)                                                       \
    A(GetBlindDialFlag, 59, 1)                                                                     \
    A(GetBusyDetectDisable, 60, 1)                                                                 \
    A(GetBellModesPermittedFlag, 62, 1)                                                            \
    A(GetOffHookRestrictions, 63, 1)                                                               \
    A(GetShuntRelayOnTimeDuringOffHook, 64, 1)                                                     \
    A(GetTransmitLevel, 74, 1)                                                                     \
    A(GetDialModifierValidation, 75, 1)                                                            \
    A(GetTADReceiveGain, 76, 1)                                                                    \
    A(GetHalfOrFullWaveRingDetection, 77, 1)                                                       \
    A(GetFailedAttemptsAllowedInFirstStage, 78, 1)                                                 \
    A(GetFailedAttemptsNumberBeforeBlockingFurtherAttempts, 79, 1)                                 \
    A(GetErroneousCallIncrementCount, 80, 1)                                                       \
    A(GetDialToneValidationTime, 81, 1)                                                            \
    A(GetBusyToneDetectionDuringDialToneDetectionFlag, 82, 1)                                      \
    A(GetDTMFHighAndLowToneLevelDifference, 83, 1)                                                 \
    A(GetLocalPhoneDetectionInSpeakerphone, 84, 1)                                                 \
    A(GetDialToneCallProgressFilterIndex, 86, 1)                                                   \
    A(GetDialToneDetectionThreshold, 87, 1)                                                        \
    A(GetABCDDialingPermittedFlag, 88, 1)                                                          \
    A(GetComaPauseDurationLimit, 89, 1)                                                            \
    A(GetTADTransmitLevel, 90, 1)                                                                  \
    A(GetDataFAXCarrierReceiveThreshold, 91, 1)                                                    \
    A(GetNoDialToneTimeOutDuration, 92, 1)                                                         \
    A(GetFAXDataAnswerToneDetectionThreshold, 93, 1)                                               \
    A(GetDialToneLevel, 94, 1)                                                                     \
    A(GetFAXCallingToneLevel, 95, 1)                                                               \
    A(GetPulseAndToneDialInSameDialStringPermittedFlag, 96, 1)                                     \
    A(GetRingerImpedanceRelayFlag, 97, 1)                                                          \
    A(GetDCLoopVICharacteristicsRelayFlag, 98, 1)                                                  \
    A(GetDCLoopLimitingRelayFlag, 99, 1)                                                           \
    A(GetRealOrComplexImpedance, 100, 1)                                                           \
    A(GetMinPauseBetweenRingSequencesInMcs, 101, 100000)                                           \
    A(GetMaxPauseBetweenRingSequencesInMcs, 102, 100000)                                           \
    A(GetMinRingCadenceOnTimeFirstInMcs, 103, 10000)                                               \
    A(GetMaxRingCadenceOnTimeFirstInMcs, 104, 100000)                                              \
    A(GetMinRingCadenceOnTimeForFirstSequenceInMcs, 105, 10000)                                    \
    A(GetMaxRingCadenceOnTimeForFirstSequenceInMcs, 106, 10000)                                    \
    A(GetMaxRingCadenceOnTimeInMcs, 107, 10000)                                                    \
    A(GetNumberOfSequencesInFirstRing, 108, 1)                                                     \
    A(GetNumberOfSequencesInRegularRing, 109, 1)                                                   \
    A(IsALaw, 110, 1)                                                                              \
    A(GetBusyToneCallProgressFilterIndex, 111, 1)                                                  \
    A(GetCoefficientTableIndex, 112, 1)                                                            \
    A(GetSpecificHardwareBitmask, 118, 1)                                                          \
    A(GetDefaultDTMFDialSpeed, 119, 1)                                                             \
    A(GetDefaultNoAnswerTimeout, 120, 1)                                                           \
    A(GetDelayAfterCounterpartDisconnection, 123, 1)                                               \
    A(IsFloatModeForced, 124, 1)                                                                   \
    A(GetDataFaxCarrierDisconnectThreshold, 125, 1)                                                \
    A(GetFaxTransmitLevel, 126, 1)                                                                 \
    A(GetPulseDialingRefreshScheme, 127, 1)                                                        \
    A(GetMinRingbackCadenceOnTime, 128, 1)                                                         \
    A(GetMaxRingbackCadenceOnTime, 129, 1)                                                         \
    A(GetRingbackDetectionCyclesNumber, 130, 1)                                                    \
    A(GetMinRingbackCadenceOffTime, 131, 1)                                                        \
    A(GetMaxRingbackCadenceOffTime, 132, 1)                                                        \
    A(GetRingbackToneCallProgressFilterIndex, 133, 1)                                              \
    A(GetMinCongestionCadenceOnTime, 134, 1)                                                       \
    A(GetMaxCongestionCadenceOnTime, 135, 1)                                                       \
    A(GetCongestionDetectionCyclesNumber, 136, 1)                                                  \
    A(GetMinCongestionCadenceOffTime, 137, 1)                                                      \
    A(GetMaxCongestionCadenceOffTime, 138, 1)                                                      \
    A(GetCongestionToneCallProgressFilterIndex, 139, 1)                                            \
    A(MustNoiseFilterBeApplied, 142, 1)                                                            \
    A(GetDialToneFilterSubindex, 148, 1)                                                           \
    A(GetBusyToneDiffTime, 149, 1)                                                                 \
    A(GetTimeoutForRingIdentification, 150, 1)                                                     \
    A(GetBusyToneLooseDetectionEnabled, 151, 1)                                                    \
    A(GetUniversalRingDetectorEnabled, 156, 1)

// Accessors of values the country loads into S-registers, where the user
// may change them: they read the register of modem 0.
// COUNTRY_SREG_ACCESSOR(name, register)
#define COUNTRY_SREG_ACCESSORS(S)                                                                  \
    S(GetRingCountForAutoanswer, 0)                                                                \
    S(GetDialToneWaitTime, 6)                                                                      \
    S(GetBlindDialPause, 6)                                                                        \
    S(GetNoAnswerTimeOut, 7)                                                                       \
    S(GetDialPauseTime, 8)                                                                         \
    S(GetNoCarrierDisconnectTime, 10)                                                              \
    S(GetDTMFDialSpeed, 11)                                                                        \
    S(GetDTMFBetweenDigitsInterval, 11)                                                            \
    S(GetHookFlashTime, 24)                                                                        \
    S(GetGuardToneType, 53)                                                                        \
    S(GetHandsetGain, 72)                                                                          \
    S(GetAnswerDelay, 92)                                                                          \
    S(GetCallingToneFlag, 144)                                                                     \
    S(GetPulseBetweenDigitsInterval, 148)                                                          \
    S(GetPulseRefresh, 149)                                                                        \
    S(GetCorrGain1, 155)                                                                           \
    S(GetCorrGain2, 156)                                                                           \
    S(IsPulseDialingDisabled, 159)                                                                 \
    S(GetBlacklistingDelayedFlag, 200)                                                             \
    S(GetFailedAttemptsNumberBeforeBlacklisting, 201)                                              \
    S(GetBlackListingDuration, 202)                                                                \
    S(GetBlacklistingTimeout, 203)                                                                 \
    S(IsATPCommandDisabled, 204)

#define COUNTRY_DECLARE_RECORD_ACCESSOR(name, offset, unit) int name(void);
#define COUNTRY_DECLARE_SREG_ACCESSOR(name, reg) int name(void);
COUNTRY_RECORD_ACCESSORS(COUNTRY_DECLARE_RECORD_ACCESSOR)
COUNTRY_SREG_ACCESSORS(COUNTRY_DECLARE_SREG_ACCESSOR)

// Accessors with a rule of their own.
int GetPulseDialMakeTime(void);
int GetPulseDialBreakTime(void);
int GetPulseDialingFlag(void);
int GetRingCadenceOffTimeInMcs(void);
int GetCallProgressSamplesBufferLength(void);
int GetDigitalImpairmentsMask(void);
int GetAdditAttenToBeepgenVoice(void);
int GetRingFreqValueInHz(int which);
int GetEndUniversalRingTimeoutInMcs(void);
int GetDelayBeforeUniversalRingCountResettingInMcs(void);
int GetCodecType(void);

// Validators clamp *value into the country's range: 1 when it was
// acceptable as it stood, 0 when it was replaced.
int ValidateRingCountForAutoanswer(int *value);
int ValidateDTMFDialSpeed(int *value);
int ValidateDialToneWaitTime(int *value);
int ValidateNoAnswerTimeOut(int *value);
int ValidateSignalTransmissionLevel(int *value);

// Loads the country's values into the S-registers of modem 0 and its relay
// and coefficient settings into the hardware.  Returns 0.
int LoadCountryDataFromRegistry(void);

#ifdef __cplusplus
}
#endif

#endif
