// spandsp's V.29 modem and ours under the names the QAM link uses.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_V29_TRAITS_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_V29_TRAITS_H

#include "modems/tests/qam_link.h"
#include "modems/v29_modem.h"

// Gives the V.29 modem and spandsp's the same set of static names, so that templates such as
// qam_link::ours_transmit and qam_link::spandsp_receive can take this type as their parameter.
// Nearly every function just forwards its arguments; the choices made here are the bits per
// symbol, the symbols offered per block and the null state given to spandsp's init calls. Records
// and states stay with the caller, from create or init to delete or free.
struct V29 {
    typedef V29TX Tx;
    typedef V29RX Rx;
    typedef v29_tx_state_t SpandspTx;
    typedef v29_rx_state_t SpandspRx;
    enum {
        kMaxSamples = V29TX_MAX_SAMPLES,
        kMaxOffer = V29_SYMBOLS_PER_BLOCK,
        kMaxReceived = V29RX_MAX_SYMBOLS
    };
    // Our transmitter's training begins with the echo protection tone.
    static constexpr bool kTep = false;
    static FAX_TX_CONFIG tx_config() { return V29TX_CFG; }
    static FAX_RX_CONFIG rx_config() { return V29RX_CFG; }
    static int bits(int rate) { return rate == 7200 ? 3 : 4; }
    // The rate is ignored because both run at 2400 baud, 9600 / 4 and 7200 / 3, which makes 48
    // symbols in a 20 ms block.
    static int offer(int) { return V29_SYMBOLS_PER_BLOCK; }
    // Follows the modem's protocol record without a check, so m must come from a create that
    // succeeded.
    static int fifo_room(Tx *m) { return m->protocol->fifo->cfg.size - m->protocol->fifo->count; }
    static Tx *tx_create(Tx *r, const FAX_TX_CONFIG *c) { return V29TX_create(r, c); }
    static void tx_delete(Tx *m) { V29TX_delete(m); }
    static uint32_t tx_modem(Tx *m, const int16_t *s, float *o, int *n)
    {
        return V29TX_modem(m, s, o, n);
    }
    static Rx *rx_create(Rx *r, const FAX_RX_CONFIG *c) { return V29RX_create(r, c); }
    static void rx_delete(Rx *m) { V29RX_delete(m); }
    static uint32_t rx_modem(Rx *m, int16_t *s, const float *x, int *n)
    {
        return V29RX_modem(m, s, x, n);
    }
    static uint32_t rx_status_word(Rx *m) { return V29RX_status_word(m); }
    static int rx_status(Rx *m, FAX_MODEM_STATUS *s) { return V29RX_status(m, s); }
    static SpandspTx *spandsp_tx_init(int rate, bool tep, get_bit_func_t get, void *user)
    {
        return v29_tx_init(nullptr, rate, tep, get, user);
    }
    static void spandsp_tx(SpandspTx *s, int16_t *x, int n) { v29_tx(s, x, n); }
    static void spandsp_tx_free(SpandspTx *s) { v29_tx_free(s); }
    static SpandspRx *spandsp_rx_init(int rate, put_bit_func_t put, void *user)
    {
        // With a null state spandsp allocates the receiver itself, and spandsp_rx_free gives it
        // back.
        return v29_rx_init(nullptr, rate, put, user);
    }
    static void spandsp_rx_cutoff(SpandspRx *s, float c) { v29_rx_signal_cutoff(s, c); }
    static void spandsp_rx(SpandspRx *s, int16_t *x, int n) { v29_rx(s, x, n); }
    static void spandsp_rx_free(SpandspRx *s) { v29_rx_free(s); }
};

#endif
