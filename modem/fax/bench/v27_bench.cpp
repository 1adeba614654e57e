// Samples per second, on one core, of the V.27ter receiver at 4800 bit/s
// on 60 s of spandsp's V.27ter transmitter carrying its test pattern,
// beside spandsp's own receiver on the same samples, and our receiver's bit
// errors.
#include "bench/fax_bench.h"
#include "blocks/fax_dsp.h"

int main()
{
    const fax_bench::QamBench<V27RX, v27ter_tx_state_t, v27ter_rx_state_t> bench = {
        "V27RX",
        "v27ter_rx",
        4800,
        3,
        V27RX_MAX_SYMBOLS,
        V27RX_create,
        &V27RX_CFG,
        V27RX_modem,
        V27RX_delete,
        v27ter_tx_init,
        [](v27ter_tx_state_t *s, int16_t *x, int n) { v27ter_tx(s, x, n); },
        [](v27ter_tx_state_t *s) { v27ter_tx_free(s); },
        v27ter_rx_init,
        [](v27ter_rx_state_t *s, const int16_t *x, int n) { v27ter_rx(s, x, n); },
        [](v27ter_rx_state_t *s) { v27ter_rx_free(s); }};
    return bench.run();
}
