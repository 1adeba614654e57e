// General driver parameters: built-in values and the identification texts.
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"

namespace
{

// Serves driver-wide settings through plain C getters, so that callers never touch the variables
// themselves. The numeric tuning values are constants fixed at build time. Four text buffers start
// with defaults and are refilled from the registry by LoadGeneralDataFromRegistry, which can run
// repeatedly. Clock deviation and connection type are the only values changed through setters, and
// they keep the last value written, since loading does not reset them.
const int pbx_enabled = 0;
const int computational_mode = 0;
const int interrupt_handling_mode = 0;
const int min_disabled_stl = 128;
const int max_disabled_stl = 247;
const int k56_driver_present = 0;
const int dcr_initial_wait_time = 4800;
const int dcr_integration_time = 1200;
const int dcr_wait_time_after_recalibration = 480;
const int dcr_min_dc_level_for_recalibration = 3000;
const int dcr_filteration_mode = 1;
// The two line-quality levels form nested limits: good asks for an SNR of 45 and a frequency
// difference of 27, fair relaxes both to 35 and 30. Keep fair the looser pair when tuning, or the
// grades no longer nest.
const int min_snr_good = 45;
const int max_freq_diff_good = 27;
const int min_snr_fair = 35;
const int max_freq_diff_fair = 30;
const int voice_white_noise_enabled = 1;
const int voice_white_noise_level_db = 52;
// Not a constant like its neighbours because loading writes it, though the value written is 0
// again.
int v44_gen_config = 0;
const int v44_compr_check_period = 500;
const int v44_compr_factor_thresh = 100;
const int mhelper_tx_amp = 1000;
const int mhelper_tx_rx_ratio = 50;
const int mhelper_band_pass_ratio = 50;

// Holds 0 until the first SetClockDeviation.
float clock_deviation = 0.0f;
int connection_type = 0;

const char driver_description[] = "Corvane 56K Voice Modem";
const char driver_date[] = "Mon Jun 17 16:53:32 IDT 2002";
const char hardware_vendor[] = "unknown";
const char hardware_version[] = "Corvane compatible modem";
const char hardware_model[] = "Generic Corvane compatible modem";
const char manufacturer[] = "unknown";
const char model_version[] = "2.6.16";
const char modem_provider[] = "unknown";
const char software_vendor[] = "Corvane Ltd.";
const char software_version[] = "2.6.16";

// The texts the card driver leaves in the registry, as last loaded; they read
// as the numbered values' defaults until then.
const int registry_text_size = 257;
// The getters return pointers straight into these four buffers. They stay valid for the life of
// the module, but the text behind them changes with the next load, so a caller that needs a stable
// text has to copy it.
char ac_link_type[registry_text_size] = "Generic";
char chipset[registry_text_size] = "Unknown";
char modem_controller[registry_text_size] = "Generic";
char modem_controller_details[registry_text_size] = "Unknown";

} // namespace

extern "C" {

// Each text is read in place over the previous one, with the buffer size passed along as the
// limit. The results of the single reads are not looked at: the answer is 1 in every case, so it
// does not tell whether a value was found.
int LoadGeneralDataFromRegistry(void)
{
    GetRegistryString(REG_ID_INFO_AC, ac_link_type, registry_text_size);
    GetRegistryString(REG_ID_INFO_CHIPSET, chipset, registry_text_size);
    GetRegistryString(REG_ID_INFO_MC, modem_controller, registry_text_size);
    GetRegistryString(REG_ID_INFO_MC_DETAILS, modem_controller_details, registry_text_size);
    v44_gen_config = 0;
    return 1;
}

// Does nothing; it exists so that callers of the declared function can link.
void printDriverInformation(void) {}

int IsPBXEnabled(void)
{
    return pbx_enabled;
}
int GetComputationalMode(void)
{
    return computational_mode;
}
int GetInterruptHandlingMode(void)
{
    return interrupt_handling_mode;
}
int GetMinDisabledSTL(void)
{
    return min_disabled_stl;
}
int GetMaxDisabledSTL(void)
{
    return max_disabled_stl;
}
int IsK56DriverPresent(void)
{
    return k56_driver_present;
}
int GetDcrInitialWaitTime(void)
{
    return dcr_initial_wait_time;
}
int GetDcrIntegrationTime(void)
{
    return dcr_integration_time;
}
int GetDcrWaitTimeAfterRecalibration(void)
{
    return dcr_wait_time_after_recalibration;
}
int GetDcrMinDcLevelForRecalibration(void)
{
    return dcr_min_dc_level_for_recalibration;
}
int GetDcrFilterationMode(void)
{
    return dcr_filteration_mode;
}
int GetMinSnrForGoodLineQuality(void)
{
    return min_snr_good;
}
int GetMaxFreqDiffForGoodLineQuality(void)
{
    return max_freq_diff_good;
}
int GetMinSnrForFairLineQuality(void)
{
    return min_snr_fair;
}
int GetMaxFreqDiffForFairLineQuality(void)
{
    return max_freq_diff_fair;
}
int IsVoiceWhiteNoiseAdditionEnabled(void)
{
    return voice_white_noise_enabled;
}
// Answers the level whether or not the noise is enabled; the switch is a separate getter that the
// caller has to ask.
int GetVoiceWhiteNoiseLevelDB(void)
{
    return voice_white_noise_level_db;
}
int GetV44GenConfig(void)
{
    return v44_gen_config;
}
int GetV44ComprCheckPeriod(void)
{
    return v44_compr_check_period;
}
int GetV44ComprFactorThresh(void)
{
    return v44_compr_factor_thresh;
}
int GetMHelperTxAmp(void)
{
    return mhelper_tx_amp;
}
int GetMHelperTxRxRatio(void)
{
    return mhelper_tx_rx_ratio;
}
int GetMHelperBandPassRatio(void)
{
    return mhelper_band_pass_ratio;
}

// Uses a float in its interface, so kernel callers must be inside a section that has saved the FPU
// state.
float GetClockDeviation(void)
{
    return clock_deviation;
}
void SetClockDeviation(float deviation)
{
    clock_deviation = deviation;
}
int GetConnectionType(void)
{
    return connection_type;
}
// Stores any value without a range check and answers the argument, not the previous type.
int SetConnectionType(int type)
{
    connection_type = type;
    return type;
}

// This and the other getters for fixed texts return string constants that loading does not affect.
const char *GetDriverDescription(void)
{
    return driver_description;
}
const char *GetDriverDate(void)
{
    return driver_date;
}
const char *GetHardwareVendor(void)
{
    return hardware_vendor;
}
const char *GetHardwareVersion(void)
{
    return hardware_version;
}
const char *GetHardwareModel(void)
{
    return hardware_model;
}
const char *GetManufacturer(void)
{
    return manufacturer;
}
const char *GetModelVersion(void)
{
    return model_version;
}
const char *GetModemProvider(void)
{
    return modem_provider;
}
// Reads "Generic" until a load replaces it, as GetModemController does; the chipset and controller
// details start as "Unknown".
const char *GetACLinkType(void)
{
    return ac_link_type;
}
const char *GetChipset(void)
{
    return chipset;
}
const char *GetModemController(void)
{
    return modem_controller;
}
const char *GetModemControllerDetails(void)
{
    return modem_controller_details;
}
const char *GetSoftwareVendor(void)
{
    return software_vendor;
}
const char *GetSoftwareVersion(void)
{
    return software_version;
}

} // extern "C"
