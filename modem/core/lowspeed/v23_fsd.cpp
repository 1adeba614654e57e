// The shared V.23 discriminator (v23_fsd.h).
#include "lowspeed/v23_fsd.h"

#include "lowspeed/fsk_tables.h"
#include "lowspeed/qrk.h"

extern "C" {

void V23_FSD_init(V23_FSD *d)
{
    for (int i = 0; i < V23_FSD_TAPS; ++i)
        d->ring[i] = 0;
    for (int i = 0; i < 6; ++i)
        d->lowPass[i] = 0;
    d->newest = 0;
    d->level = 0;
    d->bit = 1;
    d->run = 0;
    d->count = 0;
}

float CID_QRK_circ_dotp(const float *c, const float *buffer, int index, int count, int stride)
{
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += c[stride * i] * buffer[index];
        if (--index < 0)
            index = count - 1;
    }
    return sum;
}

float V23_FSD_discriminate(V23_FSD *d, float x)
{
    if (++d->newest >= V23_FSD_TAPS)
        d->newest = 0;
    d->ring[d->newest] = x;
    int back = d->newest - V23_FSD_DELAY;
    if (back < 0)
        back += V23_FSD_TAPS;
    const float product =
        CID_QRK_circ_dotp(V23RX_ANSWER_INTRP_4, d->ring, d->newest, V23_FSD_TAPS, 1) *
        d->ring[back];
    return QRK_iir_filt(product, V23RX_IIR_LPF_4, d->lowPass, 3);
}

int V23_FSD_decide(V23_FSD *d, float z, uint32_t *bit)
{
    const uint32_t level = z > d->level ? 1u : 0u;
    ++d->count;
    if (level != d->bit) {
        if (++d->run >= V23_FSD_CHANGE_SAMPLES) {
            d->bit = level;
            d->run = 0;
            d->count = 0;
            *bit = level;
            return 1;
        }
    } else {
        d->run = 0;
    }
    // A change under way gives its bit when it counts, not a repeat first.
    if (d->run == 0 && d->count >= V23_FSD_SAMPLES_PER_BIT) {
        d->count = 0;
        *bit = d->bit;
        return 1;
    }
    return 0;
}

int V23_MRF_init(MRF *filter, int allocate)
{
    const MRF_CONFIG config = {9, 10, V23_MRF_COEFS, 90, 0};
    return MRF_init(filter, &config, allocate);
}

int V23_MRF_filter(MRF *filter, const float *in, int count, float *out)
{
    return MRF_filter(filter, in, out, count < V23_MRF_IN_MAX ? count : V23_MRF_IN_MAX);
}
}
