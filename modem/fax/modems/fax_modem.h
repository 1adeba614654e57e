// The fax modems: a transmitter and a receiver half for each modulation,
// each with the same surface (create, delete, modem, status, control), and
// the status word and control flags that the modem interface layer and the
// Class 1 engine read and set.
//
// Callers: the modem interface layer, one block of 160 samples at 8000 Hz
// per call from the engine's progress call, inside its float section;
// create, control and delete from the engine's commands, also inside a
// float section.  Records come from sysdep_malloc when the caller gives
// none.
#ifndef MEROVIA_MODEM_FAX_MODEMS_FAX_MODEM_H
#define MEROVIA_MODEM_FAX_MODEMS_FAX_MODEM_H

#include <stdint.h>

// ---- the status word ---------------------------------------------------------------

// Byte 0: the result code of the last state routine (per modem, below).
// Byte 1 and 2 as follows; the interface layer puts its own in bits 24-28.
enum FaxModemStatus : uint32_t {
    FAX_STATUS_CODE = 0xff,
    FAX_STATUS_DATA = 0x100,          // in the data state
    FAX_STATUS_EVENT = 0x200,         // state change, error, underrun or overflow
    FAX_STATUS_CARRIER = 0x2000,      // receivers
    FAX_STATUS_POOR_SIGNAL = 0x8000,  // receivers
    FAX_STATUS_CREATED_RX = 0x5000,   // byte 1 of a receiver just created
    FAX_STATUS_CREATED_TX = 0x5800,   // byte 1 of a transmitter just created
    FAX_STATUS_IDLE = 0x10000,        // after the data phase, carrier gone
    FAX_STATUS_UNDERRUN = 0x1000000,  // the interface layer's transmit FIFO ran dry
    FAX_STATUS_FIFO_LOW = 0x2000000,  // its fill is below the threshold
    FAX_STATUS_OVERFLOWS = 0x4000000, // its overflow count is non-zero
    FAX_STATUS_OVERFLOW = 0x8000000,  // received bytes beyond the threshold
    FAX_STATUS_BREAK = 0x10000000,    // an asynchronous break
    FAX_STATUS_INTERFACE = 0x1f000000
};

// Data mode reached: in the data state with no event in the block.
inline bool fax_status_data_mode(uint32_t status)
{
    return (status & (FAX_STATUS_DATA | FAX_STATUS_EVENT)) == FAX_STATUS_DATA;
}

// ---- configuration, control and status records ------------------------------------------

typedef struct FAX_RX_CONFIG {
    int16_t mode; // channel or mode word
    int16_t spare;
    int32_t bitRate;
    int32_t parameter;  // stored only
    int32_t filterWord; // every filter's configuration receives it
} FAX_RX_CONFIG;

enum FaxTxOption : uint32_t {
    FAX_OPTION_CLOCK_ADJUST = 0x10,  // V.21: run the bit clock at the requested rate
    FAX_OPTION_SHORT_TRAINING = 0x20 // V.27ter: the short training
};

typedef struct FAX_TX_CONFIG {
    int16_t mode;
    int16_t bitRate;
    int32_t spare;
    int32_t parameter;
    float gain;
    uint32_t options;      // FaxTxOption
    int32_t requestedRate; // V.21: the rate of FAX_OPTION_CLOCK_ADJUST
    int32_t filterWord;
} FAX_TX_CONFIG;

extern const FAX_RX_CONFIG V21RX_CFG, V27RX_CFG, V29RX_CFG, V17RX_CFG;
extern const FAX_TX_CONFIG V21TX_CFG, V27TX_CFG, V29TX_CFG, V17TX_CFG;

enum FaxControlFlag : uint32_t {
    FAX_CONTROL_RESTART = 0x02, // create again with the configuration as changed
    FAX_CONTROL_STOP = 0x10     // receivers: end the data phase; transmitters: drain, then idle
};

typedef struct FAX_MODEM_CONTROL {
    uint32_t flags; // FaxControlFlag
    int32_t parameter;
    float gain;            // transmitters
    uint32_t options;      // transmitters: FaxTxOption
    int32_t requestedRate; // transmitters, with FAX_OPTION_CLOCK_ADJUST; the QAM
                           // receivers: with a restart, the rate to train at
                           // (0 keeps it)
} FAX_MODEM_CONTROL;

typedef struct FAX_MODEM_STATUS {
    int16_t mode;
    int16_t txRate;
    int16_t rxRate;
    float quality;   // receivers: 1, or 0 with a poor signal
    float snr;       // dB, receivers
    float level;     // dB: the gain control's gain (receivers), the transmit gain
    float bitRate;   // measured (receivers) or clocked (transmitters)
    uint8_t options; // transmitters: FAX_OPTION_CLOCK_ADJUST
} FAX_MODEM_STATUS;

// ---- V.21 channel 2 (mode word 1, any non-zero on receive) and channel 1 (0) ----------

enum V21RxCode {
    V21RX_CODE_DATA = 0,
    V21RX_CODE_START = 1,
    V21RX_CODE_WAIT = 2,
    V21RX_CODE_BAD_STATE = 3,
    V21RX_CODE_CARRIER_LOST = 4,
    V21RX_CODE_IDLE = 5,
    V21RX_CODE_FIRST_DATA = 6
};

enum V21TxCode {
    V21TX_CODE_DATA = 0,
    V21TX_CODE_IDLE = 1,
    V21TX_CODE_BAD_CHANNEL = 2, // also a state outside the state control
    V21TX_CODE_UNDERRUN = 3,
    V21TX_CODE_OVERFLOW = 4,
    V21TX_CODE_START = 5
};

// Symbols per transmit block, one bit each; the transmitter's FIFO holds
// as many.
enum { V21_SYMBOLS_PER_BLOCK = 6 };
// Room a caller gives: symbols per received block, samples per sent block.
enum { V21RX_MAX_SYMBOLS = 16, V21TX_MAX_SAMPLES = 176 };

typedef struct V21RX V21RX;
typedef struct V21TX V21TX;

// record null: a new one (null when memory runs out, nothing kept); else
// the record of an earlier create, set up again in place.  config null:
// V21RX_CFG / V21TX_CFG.
V21RX *V21RX_create(V21RX *record, const FAX_RX_CONFIG *config);
void V21RX_delete(V21RX *modem);
// One block of *count samples (beyond 160 the rest is not taken); writes
// the bits into symbols (room for V21RX_MAX_SYMBOLS) and their number into
// *count; answers the status word's low half and the bit count above it.
uint32_t V21RX_modem(V21RX *modem, int16_t *symbols, const float *samples, int *count);
int V21RX_status(V21RX *modem, FAX_MODEM_STATUS *status);
int V21RX_control(V21RX *modem, const FAX_MODEM_CONTROL *control);
// The whole status word (byte 2 included).
uint32_t V21RX_status_word(const V21RX *modem);

V21TX *V21TX_create(V21TX *record, const FAX_TX_CONFIG *config);
void V21TX_delete(V21TX *modem);
// Offers *count bits; writes one block into samples (room for
// V21TX_MAX_SAMPLES) and their number into *count; answers the status
// word's low half.
uint32_t V21TX_modem(V21TX *modem, const int16_t *symbols, float *samples, int *count);
int V21TX_status(V21TX *modem, FAX_MODEM_STATUS *status);
int V21TX_control(V21TX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V21TX_status_word(const V21TX *modem);

// ---- V.29 (mode word 1 on receive), 9600 and 7200 bit/s ----------------------------------

enum V29RxCode {
    V29RX_CODE_DATA = 0,
    V29RX_CODE_TRAINING = 1,
    V29RX_CODE_START = 2,
    V29RX_CODE_BAD_STATE = 3, // also a rate outside the table
    V29RX_CODE_CARRIER_LOST = 4,
    V29RX_CODE_IDLE = 5,
    V29RX_CODE_TRAINED = 6,          // on the training's own pattern break
    V29RX_CODE_TRAINED_UNALIGNED = 7 // the pattern break never seen: data by the counters
};

enum V29TxCode {
    V29TX_CODE_DATA = 0,
    V29TX_CODE_TRAINING = 1,
    V29TX_CODE_IDLE = 4,
    V29TX_CODE_BAD_STATE = 5, // also a rate outside the table
    V29TX_CODE_UNDERRUN = 6,
    V29TX_CODE_OVERFLOW = 7
};

// Symbols per transmit block (4 bits each at 9600, 3 at 7200), the most a
// receive block gives (the interface layer's symbol buffer), samples per
// sent block.
enum { V29_SYMBOLS_PER_BLOCK = 48, V29RX_MAX_SYMBOLS = 50, V29TX_MAX_SAMPLES = 176 };

typedef struct V29RX V29RX;
typedef struct V29TX V29TX;

// As V21RX_ and V21TX_; the transmitter's FIFO holds FIFO_CFG's 100
// symbols.
V29RX *V29RX_create(V29RX *record, const FAX_RX_CONFIG *config);
void V29RX_delete(V29RX *modem);
uint32_t V29RX_modem(V29RX *modem, int16_t *symbols, const float *samples, int *count);
int V29RX_status(V29RX *modem, FAX_MODEM_STATUS *status);
int V29RX_control(V29RX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V29RX_status_word(const V29RX *modem);

V29TX *V29TX_create(V29TX *record, const FAX_TX_CONFIG *config);
void V29TX_delete(V29TX *modem);
uint32_t V29TX_modem(V29TX *modem, const int16_t *symbols, float *samples, int *count);
int V29TX_status(V29TX *modem, FAX_MODEM_STATUS *status);
int V29TX_control(V29TX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V29TX_status_word(const V29TX *modem);

// ---- V.27ter (mode word 1 on receive), 4800 and 2400 bit/s ---------------------------

// The receiver's mode word: a short training expected (the transmitters'
// FAX_OPTION_SHORT_TRAINING), for a second training at the rate of the
// first.
enum FaxRxModeBit : int16_t { FAX_RX_SHORT_TRAINING = 0x2 };

enum V27RxCode {
    V27RX_CODE_DATA = 0,
    V27RX_CODE_TRAINING = 1,
    V27RX_CODE_START = 2,
    V27RX_CODE_BAD_STATE = 3, // also a rate outside the table
    V27RX_CODE_CARRIER_LOST = 4,
    V27RX_CODE_IDLE = 5,
    V27RX_CODE_TRAINED = 6,          // on the end of the training's reversals
    V27RX_CODE_TRAINED_UNALIGNED = 7 // the reversals' end never seen: data by the counters
};

enum V27TxCode {
    V27TX_CODE_DATA = 0,
    V27TX_CODE_TRAINING = 1,
    V27TX_CODE_IDLE = 4,
    V27TX_CODE_BAD_STATE = 5, // also a rate outside the table
    V27TX_CODE_UNDERRUN = 6,
    V27TX_CODE_OVERFLOW = 7
};

// Symbols per transmit block (V27TX_FRMSIZE: 32 of 3 bits at 4800, 24 of
// 2 at 2400), the most a receive block gives, samples per sent block.
enum { V27RX_MAX_SYMBOLS = 50, V27TX_MAX_SAMPLES = 176 };
extern const int16_t V27TX_FRMSIZE[2]; // by rate index: 0 = 2400, 1 = 4800

typedef struct V27RX V27RX;
typedef struct V27TX V27TX;

// As V29RX_ and V29TX_.
V27RX *V27RX_create(V27RX *record, const FAX_RX_CONFIG *config);
void V27RX_delete(V27RX *modem);
uint32_t V27RX_modem(V27RX *modem, int16_t *symbols, const float *samples, int *count);
int V27RX_status(V27RX *modem, FAX_MODEM_STATUS *status);
int V27RX_control(V27RX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V27RX_status_word(const V27RX *modem);

V27TX *V27TX_create(V27TX *record, const FAX_TX_CONFIG *config);
void V27TX_delete(V27TX *modem);
uint32_t V27TX_modem(V27TX *modem, const int16_t *symbols, float *samples, int *count);
int V27TX_status(V27TX *modem, FAX_MODEM_STATUS *status);
int V27TX_control(V27TX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V27TX_status_word(const V27TX *modem);
// ---- V.17, 14400, 12000, 9600 and 7200 bit/s with trellis coding ----------------------

enum V17TxCode {
    V17TX_CODE_DATA = 0,
    V17TX_CODE_TRAINING = 1,
    V17TX_CODE_IDLE = 4,
    V17TX_CODE_UNDERRUN = 6,
    V17TX_CODE_BAD_STATE = 7, // also a rate outside the table
    V17TX_CODE_OVERFLOW = 9
};

enum V17RxCode {
    V17RX_CODE_DATA = 0,
    V17RX_CODE_TRAINING = 1,
    V17RX_CODE_START = 2,
    V17RX_CODE_BAD_STATE = 3, // also a rate outside the table
    V17RX_CODE_CARRIER_LOST = 4,
    V17RX_CODE_IDLE = 5,
    V17RX_CODE_TRAINED_14400 = 6, // after the scrambled ones, by rate
    V17RX_CODE_TRAINED_12000 = 7,
    V17RX_CODE_TRAINED_9600 = 8,
    V17RX_CODE_TRAINED_7200 = 9
};

// Symbols per transmit block (6, 5, 4 or 3 bits each), the most a receive
// block gives, samples per sent block.
enum { V17_SYMBOLS_PER_BLOCK = 48, V17RX_MAX_SYMBOLS = 50, V17TX_MAX_SAMPLES = 176 };

// The configuration's spare word: nonzero asks for the short training
// (the equaliser kept from a long one at the same rate).  The
// transmitter's requestedRate word is its talker-echo-protection option:
// nonzero sends the tone before the training (the default).
typedef struct V17RX V17RX;
typedef struct V17TX V17TX;

V17RX *V17RX_create(V17RX *record, const FAX_RX_CONFIG *config);
void V17RX_delete(V17RX *modem);
uint32_t V17RX_modem(V17RX *modem, int16_t *symbols, const float *samples, int *count);
int V17RX_status(V17RX *modem, FAX_MODEM_STATUS *status);
int V17RX_control(V17RX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V17RX_status_word(const V17RX *modem);

// As V29TX_; the FIFO holds FIFO_CFG's 100 symbols.
V17TX *V17TX_create(V17TX *record, const FAX_TX_CONFIG *config);
void V17TX_delete(V17TX *modem);
uint32_t V17TX_modem(V17TX *modem, const int16_t *symbols, float *samples, int *count);
int V17TX_status(V17TX *modem, FAX_MODEM_STATUS *status);
int V17TX_control(V17TX *modem, const FAX_MODEM_CONTROL *control);
uint32_t V17TX_status_word(const V17TX *modem);

// A modulation code of TM and RM (73 … 146) as the V.17 configuration's
// bit rate and short-training flag; 0 (nothing set) for any other code.
int V17_modulation(int code, int32_t *bitRate, int *shortTraining);

#endif
