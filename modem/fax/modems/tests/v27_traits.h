// spandsp's V.27ter modem and ours under the names the QAM link uses.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_V27_TRAITS_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_V27_TRAITS_H

#include "modems/tests/qam_link.h"
#include "modems/v27_modem.h"

// Puts the V.27ter modem and its spandsp counterpart behind static functions, types and constants,
// so that link code templated on a traits type can drive either one without naming it. The struct
// holds no state: the modem records belong to the caller, who pairs each create or init with the
// matching delete or free. Bits per symbol and symbols per block both follow from the rate and
// must agree, or the bits offered would not match the line's speed.
struct V27 {
    typedef V27TX Tx;
    typedef V27RX Rx;
    typedef v27ter_tx_state_t SpandspTx;
    typedef v27ter_rx_state_t SpandspRx;
    enum {
        kMaxSamples = V27TX_MAX_SAMPLES,
        kMaxOffer = V27TX_MAX_SYMBOLS,
        kMaxReceived = V27RX_MAX_SYMBOLS
    };
    // Our transmitter's training begins with the echo protection tone.
    static constexpr bool kTep = true;
    static FAX_TX_CONFIG tx_config() { return V27TX_CFG; }
    static FAX_RX_CONFIG rx_config() { return V27RX_CFG; }
    static int bits(int rate) { return rate == 4800 ? 3 : 2; }
    // One 160-sample block at 8000 Hz lasts 20 ms: 4800 bit/s at 3 bits a symbol is 1600 baud, so
    // 32 symbols, and 2400 bit/s at 2 bits is 1200 baud, so 24.
    static int offer(int rate) { return rate == 4800 ? 32 : 24; }
    // Reads the live fifo, so the answer holds only until the next tx_modem call.
    static int fifo_room(Tx *m) { return m->protocol->fifo->cfg.size - m->protocol->fifo->count; }
    static Tx *tx_create(Tx *r, const FAX_TX_CONFIG *c) { return V27TX_create(r, c); }
    static void tx_delete(Tx *m) { V27TX_delete(m); }
    static uint32_t tx_modem(Tx *m, const int16_t *s, float *o, int *n)
    {
        return V27TX_modem(m, s, o, n);
    }
    static Rx *rx_create(Rx *r, const FAX_RX_CONFIG *c) { return V27RX_create(r, c); }
    static void rx_delete(Rx *m) { V27RX_delete(m); }
    static uint32_t rx_modem(Rx *m, int16_t *s, const float *x, int *n)
    {
        return V27RX_modem(m, s, x, n);
    }
    static uint32_t rx_status_word(Rx *m) { return V27RX_status_word(m); }
    static int rx_status(Rx *m, FAX_MODEM_STATUS *s) { return V27RX_status(m, s); }
    static SpandspTx *spandsp_tx_init(int rate, bool tep, get_bit_func_t get, void *user)
    {
        // A null state makes spandsp allocate one, which spandsp_tx_free has to release.
        return v27ter_tx_init(nullptr, rate, tep, get, user);
    }
    static void spandsp_tx(SpandspTx *s, int16_t *x, int n) { v27ter_tx(s, x, n); }
    static void spandsp_tx_free(SpandspTx *s) { v27ter_tx_free(s); }
    static SpandspRx *spandsp_rx_init(int rate, put_bit_func_t put, void *user)
    {
        return v27ter_rx_init(nullptr, rate, put, user);
    }
    static void spandsp_rx_cutoff(SpandspRx *s, float c) { v27ter_rx_signal_cutoff(s, c); }
    static void spandsp_rx(SpandspRx *s, int16_t *x, int n) { v27ter_rx(s, x, n); }
    static void spandsp_rx_free(SpandspRx *s) { v27ter_rx_free(s); }
};

#endif
