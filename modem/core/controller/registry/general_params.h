// General driver parameters of the modem core: driver-wide tuning values
// (DC remover, line-quality limits, refused transmit levels, voice white
// noise, V.44, helper levels), the two values the V.90 pump writes and reads
// back, and the identification texts the controller reports.
//
// Callers: the stream layer (LoadGeneralDataFromRegistry on open, escape and
// country initialisation, in process context), the controller's
// identification commands, and the pumps from bottom-half context.  The
// values are plain words; the two setters have a single writer and need no
// lock.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_GENERAL_PARAMS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_GENERAL_PARAMS_H

#ifdef __cplusplus
extern "C" {
#endif

// Fills the identification texts from the registry and clears the V.44
// general configuration; answers 1.
int LoadGeneralDataFromRegistry(void);
void printDriverInformation(void);

int IsPBXEnabled(void);
int GetComputationalMode(void);
int GetInterruptHandlingMode(void);
int GetMinDisabledSTL(void);
int GetMaxDisabledSTL(void);
int IsK56DriverPresent(void);
int GetDcrInitialWaitTime(void);
int GetDcrIntegrationTime(void);
int GetDcrWaitTimeAfterRecalibration(void);
int GetDcrMinDcLevelForRecalibration(void);
int GetDcrFilterationMode(void);
int GetMinSnrForGoodLineQuality(void);
int GetMaxFreqDiffForGoodLineQuality(void);
int GetMinSnrForFairLineQuality(void);
int GetMaxFreqDiffForFairLineQuality(void);
int IsVoiceWhiteNoiseAdditionEnabled(void);
int GetVoiceWhiteNoiseLevelDB(void);
int GetV44GenConfig(void);
int GetV44ComprCheckPeriod(void);
int GetV44ComprFactorThresh(void);
int GetMHelperTxAmp(void);
int GetMHelperTxRxRatio(void);
int GetMHelperBandPassRatio(void);

// Written and read back by the V.90 pump, inside its float sections.
float GetClockDeviation(void);
void SetClockDeviation(float deviation);
int GetConnectionType(void);
int SetConnectionType(int type);

// Identification texts; never null.  The AC-link, chipset and modem
// controller texts come from the registry (what the card driver found).
const char *GetDriverDescription(void);
const char *GetDriverDate(void);
const char *GetHardwareVendor(void);
const char *GetHardwareVersion(void);
const char *GetHardwareModel(void);
const char *GetManufacturer(void);
const char *GetModelVersion(void);
const char *GetModemProvider(void);
const char *GetACLinkType(void);
const char *GetChipset(void);
const char *GetModemController(void);
const char *GetModemControllerDetails(void);
const char *GetSoftwareVendor(void);
const char *GetSoftwareVersion(void);

#ifdef __cplusplus
}
#endif

#endif
