/*
 * Chooses and loads the FIR coefficients for the line and answers questions about the choice. The
 * codec type fixes one table of reference loops; selectFilter then takes an index from the tuning
 * keys or, through autoSelection, from the loop whose profile lies nearest the probing result, and
 * setFilter hands the coefficients to the FIR base. The methods share selectedLoop, which is -1
 * until a selection is made and which the length, pointer and capability queries read.
 * setParamEia6 stands apart: it changes only the tuning parameters, not the filter.
 */
#include "v90pump/receiver/v90_prefilter.h"

#include "v90pump/backthunk/backthunk.h"
#include "v90pump/formats/v90_phase2_info.h"
#include "v90pump/params/v90_parameters.h"

namespace
{

// The probing result's reference tone; the profile's tones follow it.
const int kReferenceTone = 14;

// The tuning keys an EIA-6 line takes from their EIA6_ twins.
struct Twin {
    V90Key key;
    V90Key eia6;
};

// Pastes the EIA6_ prefix onto the name, so a key can be listed only if V90Key has both
// enumerators.
#define V90_TWIN(name)                                                                             \
    {                                                                                              \
        V90Key::name, V90Key::EIA6_##name                                                          \
    }
const Twin kEia6Twins[] = {
    V90_TWIN(ENABLE_EQUALIZER_MMX),
    V90_TWIN(SPECTRAL_VERIFIER_ENABLE),
    V90_TWIN(DIGITAL_CONSTELLATION_INDEX),
    V90_TWIN(DIGITAL_INDEX_CONSTELLATION_DELTA),
    V90_TWIN(SPECTRAL_SHAPER_A1),
    V90_TWIN(SPECTRAL_SHAPER_A2),
    V90_TWIN(SPECTRAL_SHAPER_B1),
    V90_TWIN(SPECTRAL_SHAPER_B2),
    V90_TWIN(SPECTRAL_SHAPER_SR),
    V90_TWIN(SPECTRAL_SHAPER_ID),
    V90_TWIN(LINEAR_EQU_TRN1D_BETA),
    V90_TWIN(LINEAR_EQU_DIL_BETA),
    V90_TWIN(LINEAR_EQU_TRN2D_INITIAL_BETA),
    V90_TWIN(LINEAR_EQU_TRN2D_BETA),
    V90_TWIN(LINEAR_EQU_DATA_BETA),
    V90_TWIN(LINEAR_EQU_FADE_EDGES_CYCLE),
    V90_TWIN(LINEAR_EQU_FADE_LEFT_EDGE_RATIO),
    V90_TWIN(LINEAR_EQU_FADE_RIGHT_EDGE_RATIO),
    V90_TWIN(DFE_DIL_BETA),
    V90_TWIN(DFE_DATA_BETA),
    V90_TWIN(NOF_PERIODS_FOR_MEAN_INITIAL_PHASE),
    V90_TWIN(MAX_NOF_V90_RETRAINS),
    V90_TWIN(PDSNR_THRESHOLD_IN_PHASE3),
    V90_TWIN(PDSNR_THRESHOLD_IN_PHASE4),
    V90_TWIN(TRN1D_ERROR_FOR_V34_FALLBACK),
};
// Copied only when a nonzero clock deviation is known; otherwise the durations below are copied
// instead.
const Twin kEia6BllGains[] = {
    V90_TWIN(BLL_INITIAL_K1),      V90_TWIN(BLL_INITIAL_K2),      V90_TWIN(BLL_FAST_K1),
    V90_TWIN(BLL_FAST_K2),         V90_TWIN(BLL_MEDIUM_K1),       V90_TWIN(BLL_MEDIUM_K2),
    V90_TWIN(BLL_SLOW_K1),         V90_TWIN(BLL_SLOW_K2),         V90_TWIN(BLL_TRN2_INITIAL_K1),
    V90_TWIN(BLL_TRN2_INITIAL_K2), V90_TWIN(BLL_STEADY_STATE_K1), V90_TWIN(BLL_STEADY_STATE_K2),
};
const Twin kEia6BllDurations[] = {
    V90_TWIN(BLL_TRN1D_INITIAL_TO_FAST_DURATION),
    V90_TWIN(BLL_TRN1D_FAST_TO_SLOW_DURATION),
};
#undef V90_TWIN

// Overwrites the plain keys, so their earlier values are lost. The accessor is picked by the plain
// key's kind alone, so both keys of a pair must be of the same kind.
template <int N> void takeTwins(V90Parameters *params, const Twin (&twins)[N])
{
    for (int i = 0; i < N; ++i) {
        if (V90Parameters::keyKind(twins[i].key) == V90_KEY_FLOAT)
            params->real(twins[i].key) = params->real(twins[i].eia6);
        else
            params->integer(twins[i].key) = params->integer(twins[i].eia6);
    }
}

int32_t clampIndex(int32_t index, int32_t low, int32_t high)
{
    return index < low ? low : (index > high ? high : index);
}

} // namespace

// Indexed directly by codec type, so the rows must stay in the order of HardwareCodecTypes.
const V90PreFilterCodec V90PreFilter::dataBase[V90_HW_CODEC_TYPES] = {
    {"Unknown", refLoopsType1},        {"AD1821", refLoopsType1},
    {"Lucent", refLoopsType3},         {"Siemens", refLoopsType1},
    {"USB_STLC_7550", refLoopsType2},  {"ALS300_AD1819", refLoopsType1},
    {"ALS300_AKM4542", refLoopsType1}, {"ALS300_ICE", refLoopsType1},
    {"ALS300_WOLFSON", refLoopsType1}, {"AMR_SILABS", refLoopsType4},
};

V90PreFilter::V90PreFilter(int32_t codec, V90Phase2Info *info, V90Parameters *parameters)
    : FloatFIR(V90_PREFILTER_TAPS, preFilterCoefType3[0], V90_PREFILTER_BLOCK), codecType(codec),
      phase2Info(info), params(parameters), currentFilter(0), currentType(1), selectedLoop(-1)
{
    // A key of zero or more overrides the constructor's argument, and one outside the table, such
    // as 12, gives row 0. A negative key keeps the argument.
    const int32_t key = params->integer(V90Key::HW_CODEC_TYPE);
    if (key >= 0)
        codecType = key >= 1 && key < V90_HW_CODEC_TYPES ? key : 0;
    // A codec type the tables do not know uses the unknown codec's row.
    if (codecType < 0 || codecType >= V90_HW_CODEC_TYPES)
        codecType = 0;
    // Replaces the 40-tap set given to the base with the 20-tap type 1 set 0.
    reset();
}

void V90PreFilter::reset()
{
    FloatFIR::reset();
    selectedLoop = -1;
    setFilter(1, 0);
}

// Loads a set at once. An index out of range is clamped rather than refused, and a type other than
// 2 or 3 is taken as type 1.
void V90PreFilter::setFilter(int32_t type, int32_t index)
{
    if (type == 2) {
        index = clampIndex(index, 0, V90_PREFILTER_SETS - 1);
        setCoefficients(preFilterCoefType2[index], V90_PREFILTER_SHORT_TAPS);
        currentFilter = index;
        currentType = 2;
    } else if (type == 3) {
        index = clampIndex(index, V90_PREFILTER_LONG_FIRST,
                           V90_PREFILTER_LONG_FIRST + V90_PREFILTER_SETS - 1);
        // Type 3 indices run from 20 to 50 while the rows run from 0 to 30: index 35 loads row 15.
        setCoefficients(preFilterCoefType3[index - V90_PREFILTER_LONG_FIRST], V90_PREFILTER_TAPS);
        currentFilter = index - V90_PREFILTER_LONG_FIRST;
        currentType = 3;
    } else {
        index = clampIndex(index, 0, V90_PREFILTER_SETS - 1);
        setCoefficients(preFilterCoefType1[index], V90_PREFILTER_SHORT_TAPS);
        currentFilter = index;
        currentType = 1;
    }
}

void V90PreFilter::setFilter(int32_t index)
{
    if (index == currentFilter)
        return;
    setFilter(selectedLoop < 0 ? 1 : loops()[selectedLoop].coefType, index);
}

// The first setting that applies wins: line connection 1, line connection 2, a fixed
// PRE_FILTER_GAIN, then the probing result when that gain is -1.
void V90PreFilter::selectFilter()
{
    // The fixed choices leave entry 0 selected; only autoSelection moves it.
    selectedLoop = 0;
    const int32_t entryType = loops()[0].coefType;
    const int32_t connection = params->integer(V90Key::LINE_CONNECTION_TYPE);
    if (connection == 1) {
        setFilter(entryType, params->integer(V90Key::GERMAN_ISDN_NT1_BOX_FILTER_GAIN));
        return;
    }
    if (connection == 2) {
        setFilter(entryType, params->integer(V90Key::GERMAN_PBX_PRE_FILTER_GAIN));
        return;
    }
    const int32_t gain = params->integer(V90Key::PRE_FILTER_GAIN);
    if (gain == -1) {
        // The same index of another type is another filter: only the set
        // already loaded is left as it is.
        const int32_t index = autoSelection();
        // Read after autoSelection, which has just changed selectedLoop.
        const int32_t type = loops()[selectedLoop].coefType;
        if (index != currentFilter || type != currentType)
            setFilter(type, index);
        return;
    }
    // With a fixed gain, -1 takes the type of entry 0, and other values outside 1 to 3 become type
    // 1.
    int32_t type = params->integer(V90Key::PRE_FILTER_COEF_TYPE);
    if (type == -1)
        type = entryType;
    else if (type < 1 || type > 3)
        type = 1;
    setFilter(type, gain);
}

// Records the choice in selectedLoop but loads no coefficients; that is left to the caller.
int32_t V90PreFilter::autoSelection()
{
    const V90RefLoop *table = loops();
    // The second array setL1L2_ProbResults handed over; none yet keeps
    // entry 0.
    const float *p = phase2Info ? phase2Info->probingResults[2] : nullptr;
    if (!p) {
        selectedLoop = 0;
        return table[0].filterIndex;
    }
    float d[V90_PREFILTER_PROFILE];
    // Positive where the upper tone arrives weaker than the reference: -10 dB at the reference and
    // -11.5 dB at the next tone give 1.5. A level shift common to all tones cancels out.
    for (int i = 0; i < V90_PREFILTER_PROFILE; ++i)
        d[i] = p[kReferenceTone] - p[kReferenceTone + 1 + i];
    // Entry 0 stands if no sum falls below this start value, as when the profile holds a NaN.
    float best = 1e10f;
    int32_t chosen = 0;
    // The table has no stored length; it ends at the entry whose name starts with a null
    // character.
    for (int32_t n = 0; table[n].name[0]; ++n) {
        float sum = 0;
        for (int i = 0; i < V90_PREFILTER_PROFILE; ++i) {
            const float e = d[i] - table[n].profile[i];
            // Squaring lets large misses dominate. A flat profile scores 0 against the NULL loop
            // but about 189.9 against AscendEIA3, 144 of it from the last tone.
            sum += e * e;
        }
        // The strict comparison keeps the earlier entry on a tie.
        if (sum < best) {
            best = sum;
            chosen = n;
        }
    }
    selectedLoop = chosen;
    return table[chosen].filterIndex;
}

int32_t V90PreFilter::getFilterLength() const
{
    if (selectedLoop < 0)
        return V90_PREFILTER_SHORT_TAPS;
    return loops()[selectedLoop].coefType == 3 ? V90_PREFILTER_TAPS : V90_PREFILTER_SHORT_TAPS;
}

// Gives the coefficients for an index of the selected loop's type without loading them, with the
// same clamping as setFilter.
const float *V90PreFilter::getFilterPointer(int32_t index) const
{
    const int32_t type = selectedLoop < 0 ? 1 : loops()[selectedLoop].coefType;
    if (type == 2)
        return preFilterCoefType2[clampIndex(index, 0, V90_PREFILTER_SETS - 1)];
    if (type == 3)
        return preFilterCoefType3[clampIndex(index, V90_PREFILTER_LONG_FIRST,
                                             V90_PREFILTER_LONG_FIRST + V90_PREFILTER_SETS - 1) -
                                  V90_PREFILTER_LONG_FIRST];
    return preFilterCoefType1[clampIndex(index, 0, V90_PREFILTER_SETS - 1)];
}

// Not const, because it runs autoSelection when no loop is selected yet. Capability 2 is answered
// as 1, so callers need isV90WithEia6 to tell an EIA-6 loop apart.
int32_t V90PreFilter::getV90Capability()
{
    if (selectedLoop < 0)
        autoSelection();
    const int32_t capability = loops()[selectedLoop].capability;
    if (capability == 2 || params->integer(V90Key::LOOP_TYPE) == 6)
        return 1;
    return capability;
}

// Makes no selection itself: before one, only LOOP_TYPE 6 gives true.
bool V90PreFilter::isV90WithEia6() const
{
    if (params->integer(V90Key::LOOP_TYPE) == 6)
        return true;
    return selectedLoop >= 0 && loops()[selectedLoop].capability == 2;
}

int32_t V90PreFilter::getNofRefLoops() const
{
    int32_t n = 0;
    while (loops()[n].name[0])
        ++n;
    return n;
}

void V90PreFilter::setParamEia6()
{
    takeTwins(params, kEia6Twins);
    params->integer(V90Key::BETA_CODEC_DETECTOR_ENABLE) = 0;
    // Without a backward thunk the deviation counts as 0, which is handled as unknown.
    const float deviation = pBackwardThunk ? pBackwardThunk->GetClockDeviation() : 0.0f;
    if (deviation != 0.0f) {
        params->integer(V90Key::ENABLE_INITIAL_BAUD_OFFSET_ESTIMATOR) = 0;
        // A nonzero offset already set is kept; only zero is replaced by the deviation.
        if (params->real(V90Key::INITIAL_BAUD_OFFSET) == 0.0f)
            params->real(V90Key::INITIAL_BAUD_OFFSET) = deviation;
        takeTwins(params, kEia6BllGains);
    } else {
        takeTwins(params, kEia6BllDurations);
    }
}
