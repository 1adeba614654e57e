// Samples per second, on one core, of the V.29 receiver at 9600 bit/s on
// 60 s of spandsp's V.29 transmitter carrying its test pattern, beside
// spandsp's own receiver on the same samples, and our receiver's bit
// errors.
#include "bench/fax_bench.h"
#include "blocks/fax_dsp.h"

int main()
{
    const fax_bench::QamBench<V29RX, v29_tx_state_t, v29_rx_state_t> bench = {
        "V29RX",
        "v29_rx",
        9600,
        4,
        V29RX_MAX_SYMBOLS,
        V29RX_create,
        &V29RX_CFG,
        V29RX_modem,
        V29RX_delete,
        v29_tx_init,
        [](v29_tx_state_t *s, int16_t *x, int n) { v29_tx(s, x, n); },
        [](v29_tx_state_t *s) { v29_tx_free(s); },
        v29_rx_init,
        [](v29_rx_state_t *s, const int16_t *x, int n) { v29_rx(s, x, n); },
        [](v29_rx_state_t *s) { v29_rx_free(s); }};
    return bench.run();
}
