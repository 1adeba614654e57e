// spandsp's V.17 modem and ours under the names the QAM link uses.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_V17_TRAITS_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_V17_TRAITS_H

#include "modems/tests/qam_link.h"
#include "modems/v17_modem.h"

// Gives the templates of the QAM link one set of type names, limits and static calls for V.17, so
// that ours_transmit<V17> and its siblings reach both modems without naming either. It holds no
// state; what a create or init call returns belongs to the caller, who hands it to the matching
// delete or free.
struct V17 {
    typedef V17TX Tx;
    typedef V17RX Rx;
    typedef v17_tx_state_t SpandspTx;
    typedef v17_rx_state_t SpandspRx;
    enum {
        kMaxSamples = V17TX_MAX_SAMPLES,
        kMaxOffer = V17_SYMBOLS_PER_BLOCK,
        kMaxReceived = V17RX_MAX_SYMBOLS
    };
    // Without the echo-protection tone, as spandsp_transmit sends by
    // default.
    static FAX_TX_CONFIG tx_config()
    {
        // A copy, so the shared default keeps its own setting for the tests that use it directly.
        FAX_TX_CONFIG c = V17TX_CFG;
        c.requestedRate = 0;
        return c;
    }
    static FAX_RX_CONFIG rx_config() { return V17RX_CFG; }
    // V.17 sends 2400 symbols a second at every rate, so 14400 gives 6 bits and 7200 gives 3.
    static int bits(int rate) { return rate / 2400; }
    // The rate is ignored because the symbols per block do not depend on it.
    static int offer(int) { return V17_SYMBOLS_PER_BLOCK; }
    static int fifo_room(Tx *m) { return m->protocol->fifo->cfg.size - m->protocol->fifo->count; }
    static Tx *tx_create(Tx *r, const FAX_TX_CONFIG *c) { return V17TX_create(r, c); }
    static void tx_delete(Tx *m) { V17TX_delete(m); }
    static uint32_t tx_modem(Tx *m, const int16_t *s, float *o, int *n)
    {
        return V17TX_modem(m, s, o, n);
    }
    static Rx *rx_create(Rx *r, const FAX_RX_CONFIG *c) { return V17RX_create(r, c); }
    static void rx_delete(Rx *m) { V17RX_delete(m); }
    static uint32_t rx_modem(Rx *m, int16_t *s, const float *x, int *n)
    {
        return V17RX_modem(m, s, x, n);
    }
    static uint32_t rx_status_word(Rx *m) { return V17RX_status_word(m); }
    static int rx_status(Rx *m, FAX_MODEM_STATUS *s) { return V17RX_status(m, s); }
    static SpandspTx *spandsp_tx_init(int rate, bool tep, get_bit_func_t get, void *user)
    {
        // With nullptr spandsp allocates the state itself, which v17_tx_free later releases.
        return v17_tx_init(nullptr, rate, tep, get, user);
    }
    static void spandsp_tx(SpandspTx *s, int16_t *x, int n) { v17_tx(s, x, n); }
    static void spandsp_tx_free(SpandspTx *s) { v17_tx_free(s); }
    static SpandspRx *spandsp_rx_init(int rate, put_bit_func_t put, void *user)
    {
        return v17_rx_init(nullptr, rate, put, user);
    }
    static void spandsp_rx_cutoff(SpandspRx *s, float c) { v17_rx_signal_cutoff(s, c); }
    static void spandsp_rx(SpandspRx *s, int16_t *x, int n) { v17_rx(s, x, n); }
    static void spandsp_rx_free(SpandspRx *s) { v17_rx_free(s); }
};

#endif
