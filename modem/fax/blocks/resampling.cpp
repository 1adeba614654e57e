// The fax modems' 9/10 resampling: the toolkit's polyphase filter over the
// fax tables; the pulse shaper's defaults.
#include "blocks/fax_tables.h"

namespace faxdsp
{

const MRF_CONFIG MRF_CFG = {9, 10, MRF_COEFFS, 270, 0};
const MRF_CONFIG MRF_TX_CFG = {10, 9, MRF_TX_COEFFS, 300, 0};

// The pulse shaper's defaults; each modem fills in its tables.
const PPS_CONFIG PPS_CFG = {10, 3, 1, 1.0f, 0.0f, nullptr, nullptr, nullptr, nullptr, 120};

int FAX_CLASS1_MRF_filter(MRF *filter, const float *in, float *out, int n)
{
    return MRF_filter(filter, in, out, n);
}

int MRFc3x_filter(MRF *filter, const float *in, float *out, int n)
{
    return MRF_filter(filter, in, out, n);
}

} // namespace faxdsp
