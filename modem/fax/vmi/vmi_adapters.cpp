// The adapters between the interface layer and each modem half: create
// sets the symbols per call and the bits per symbol for the modem's rate,
// the rest forward to the modem.
#include "vmi/vmi_adapters.h"

#include "modems/v17_modem.h"

namespace
{

// ---- the null modem (slots 0 to 4) ----------------------------------------------------------

int null_create(VMI_MODEM_STATE *m, const void *)
{
    // The pointer aims into this same record, so there is nothing to allocate or free, and the
    // record must stay at its address while the slot is in use. It also makes the modem pointer
    // non-null, as it is after a successful create in the other slots.
    m->modem = m->work;
    m->symbolsPerCall = VMI_SYMBOLS;
    // Eight bits per symbol make one symbol one byte, so a full call of 50 symbols stands for 50
    // bytes.
    m->txBits = m->rxBits = 8;
    return 1;
}

void null_delete(VMI_MODEM_STATE *m)
{
    // Only the pointer is cleared, because the work array belongs to the record itself.
    m->modem = nullptr;
}

int null_status(VMI_MODEM_STATE *, FAX_MODEM_STATUS *)
{
    // The status record is left untouched; -1 tells the caller that no modem filled it.
    return -1;
}

int null_control(VMI_MODEM_STATE *, const FAX_MODEM_CONTROL *)
{
    return -1;
}

const char *null_message(VMI_MODEM_STATE *, int)
{
    // An empty text rather than a null pointer, as message_of answers for a number outside its
    // table.
    return "";
}

// Keeps a copy of the block and reports a zero status word. The symbol buffer and the sample count
// stay as they were, and the answer is -1, which must not be taken for a number of symbols.
int null_process(VMI_MODEM_STATE *m, float *samples, int *count, uint32_t *status)
{
    // A null pointer in either place gives zero samples, and a longer block is cut to the work
    // array: 160 samples are copied whole, 240 would stop at 200. A negative count copies nothing,
    // since the loop does not start.
    const int n = samples && count ? (*count < VMI_WORK_WORDS ? *count : VMI_WORK_WORDS) : 0;
    for (int i = 0; i < n; ++i)
        m->work[i] = samples[i];
    *status = 0;
    return -1;
}

// ---- the modems ---------------------------------------------------------------------------

const char *message_of(const char *const *texts, int count, int message)
{
    // Both ends are tested because the number comes from the caller. With the seven V.21 receive
    // texts, 6 gives "first data", while 7 and -1 give the empty text.
    return message >= 0 && message < count ? texts[message] : "";
}

// In each of these tables the position is the message number, so a text may be added at the end
// but not inserted or moved.
const char *const kV21RxTexts[] = {"data",         "start", "waiting for carrier", "bad state",
                                   "carrier lost", "idle",  "first data"};
const char *const kV21TxTexts[] = {"data", "idle", "bad channel", "underrun", "overflow", "start"};
// Shared by the V.27 and V.29 receivers; a change here shows in both.
const char *const kQamRxTexts[] = {
    "data",         "training", "start",   "bad state",
    "carrier lost", "idle",     "trained", "trained by the counters"};
// Shared by the V.27 and V.29 transmitters. The empty entries hold the places of numbers 2 and 3,
// so that "idle" stays at 4.
const char *const kQamTxTexts[] = {"data", "training",  "",         "",
                                   "idle", "bad state", "underrun", "overflow"};

// The first six texts sit where the V.27 and V.29 receivers have theirs; from 6 on the number also
// tells the trained rate, 6 for 14400 down to 9 for 7200.
const char *const kV17RxTexts[] = {"data",
                                   "training",
                                   "start",
                                   "bad state",
                                   "carrier lost",
                                   "idle",
                                   "trained at 14400",
                                   "trained at 12000",
                                   "trained at 9600",
                                   "trained at 7200"};
// Not interchangeable with the other transmit table: "bad state" is 7 here and 5 there, "overflow"
// 9 here and 7 there.
const char *const kV17TxTexts[] = {"data", "training", "",          "", "idle",
                                   "",     "underrun", "bad state", "", "overflow"};

// Takes the array by reference so that its length is deduced at compile time and follows the table
// when a text is added. A plain pointer would not compile.
template <int N> int count_of(const char *const (&)[N])
{
    return N;
}

// Bits per symbol and symbols per transmit call by rate.
int v27_bits(int rate)
{
    // Any rate other than 2400 counts as the 3-bit one; the symbol counts in V27T and V27R split
    // on the same test and must stay in step with it.
    return rate == 2400 ? 2 : 3;
}
int v29_bits(int rate)
{
    return rate == 7200 ? 3 : 4;
}
int v17_bits(int rate)
{
    // 7200 has no test of its own: it and any unlisted rate give 3 bits. Each listed rate divided
    // by its bits gives 2400 symbols a second, for example 14400 / 6 and 9600 / 4, which is why
    // the V.17 symbol count does not depend on the rate.
    return rate == 9600 ? 4 : rate == 12000 ? 5 : rate == 14400 ? 6 : 3;
}

// One modem half described for the adapter templates below, which reach the modem only through
// these names. It has static members only and is never instantiated. Another modem half needs the
// same set: the two types, kTransmit, defaults, create, set, remove, status, control, run, word
// and message.
struct V21T {
    typedef V21TX Modem;
    typedef FAX_TX_CONFIG Config;
    static const bool kTransmit = true;
    static const Config &defaults() { return V21TX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V21TX_create(r, c); }
    // The configuration is ignored: one bit per symbol holds whatever rate it names.
    static void set(VMI_MODEM_STATE *m, const Config &)
    {
        m->symbolsPerCall = V21_SYMBOLS_PER_BLOCK;
        m->txBits = m->rxBits = 1;
    }
    static void remove(Modem *m) { V21TX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V21TX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V21TX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V21TX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V21TX_status_word(m); }
    static const char *message(int k) { return message_of(kV21TxTexts, count_of(kV21TxTexts), k); }
};

// The receiving half offers the same names as V21T. With kTransmit false, the count given to run
// means samples going in and symbols coming out, the reverse of the transmitter.
struct V21R {
    typedef V21RX Modem;
    typedef FAX_RX_CONFIG Config;
    static const bool kTransmit = false;
    static const Config &defaults() { return V21RX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V21RX_create(r, c); }
    static void set(VMI_MODEM_STATE *m, const Config &)
    {
        m->symbolsPerCall = V21_SYMBOLS_PER_BLOCK;
        m->txBits = m->rxBits = 1;
    }
    static void remove(Modem *m) { V21RX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V21RX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V21RX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V21RX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V21RX_status_word(m); }
    static const char *message(int k) { return message_of(kV21RxTexts, count_of(kV21RxTexts), k); }
};

struct V27T {
    typedef V27TX Modem;
    typedef FAX_TX_CONFIG Config;
    static const bool kTransmit = true;
    static const Config &defaults() { return V27TX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V27TX_create(r, c); }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        // Count and bits must match the rate together: 24 symbols of 2 bits are 48 bits a block,
        // 32 of 3 bits are 96. At 50 blocks of 160 samples a second that makes 2400 and 4800 bits
        // a second.
        m->symbolsPerCall = static_cast<int16_t>(c.bitRate == 2400 ? 24 : 32);
        m->txBits = m->rxBits = static_cast<int16_t>(v27_bits(c.bitRate));
    }
    static void remove(Modem *m) { V27TX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V27TX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V27TX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V27TX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V27TX_status_word(m); }
    static const char *message(int k) { return message_of(kQamTxTexts, count_of(kQamTxTexts), k); }
};

struct V27R {
    typedef V27RX Modem;
    typedef FAX_RX_CONFIG Config;
    static const bool kTransmit = false;
    static const Config &defaults() { return V27RX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V27RX_create(r, c); }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        m->symbolsPerCall = static_cast<int16_t>(c.bitRate == 2400 ? 24 : 32);
        m->txBits = m->rxBits = static_cast<int16_t>(v27_bits(c.bitRate));
    }
    static void remove(Modem *m) { V27RX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V27RX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V27RX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V27RX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V27RX_status_word(m); }
    static const char *message(int k) { return message_of(kQamRxTexts, count_of(kQamRxTexts), k); }
};

struct V29T {
    typedef V29TX Modem;
    typedef FAX_TX_CONFIG Config;
    static const bool kTransmit = true;
    static const Config &defaults() { return V29TX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V29TX_create(r, c); }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        m->symbolsPerCall = V29_SYMBOLS_PER_BLOCK;
        // Only the bits follow the rate: 7200 / 3 and 9600 / 4 are both 2400 symbols a second, so
        // the count per block is fixed.
        m->txBits = m->rxBits = static_cast<int16_t>(v29_bits(c.bitRate));
    }
    static void remove(Modem *m) { V29TX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V29TX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V29TX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V29TX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V29TX_status_word(m); }
    static const char *message(int k) { return message_of(kQamTxTexts, count_of(kQamTxTexts), k); }
};

struct V29R {
    typedef V29RX Modem;
    typedef FAX_RX_CONFIG Config;
    static const bool kTransmit = false;
    static const Config &defaults() { return V29RX_CFG; }
    static Modem *create(Modem *r, const Config *c) { return V29RX_create(r, c); }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        m->symbolsPerCall = V29_SYMBOLS_PER_BLOCK;
        m->txBits = m->rxBits = static_cast<int16_t>(v29_bits(c.bitRate));
    }
    static void remove(Modem *m) { V29RX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V29RX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c) { return V29RX_control(m, c); }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V29RX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V29RX_status_word(m); }
    static const char *message(int k) { return message_of(kQamRxTexts, count_of(kQamRxTexts), k); }
};

// The engine asks for a short training through FAX_OPTION_SHORT_TRAINING
// (transmitter configuration and controls, receiver controls) and
// FAX_RX_SHORT_TRAINING (receiver configuration); the V.17 modem takes it
// from its configuration's spare word.  The transmitter's configuration
// keeps its own requestedRate word, the echo-protection tone (on in
// V17TX_CFG, as the engine leaves it).
int16_t v17_short(uint32_t options)
{
    // Reduces the option bit to exactly 1 or 0, whatever its position in the word, so the result
    // fits the 16-bit spare word.
    return (options & FAX_OPTION_SHORT_TRAINING) ? 1 : 0;
}

struct V17T {
    typedef V17TX Modem;
    typedef FAX_TX_CONFIG Config;
    static const bool kTransmit = true;
    static const Config &defaults() { return V17TX_CFG; }
    static Modem *create(Modem *r, const Config *c)
    {
        // The caller's record is const and may be the shared default, so the spare word is changed
        // in a local copy. Whatever the caller had put in spare is replaced.
        Config v = *c;
        v.spare = v17_short(c->options);
        return V17TX_create(r, &v);
    }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        m->symbolsPerCall = V17_SYMBOLS_PER_BLOCK;
        m->txBits = m->rxBits = static_cast<int16_t>(v17_bits(c.bitRate));
    }
    static void remove(Modem *m) { V17TX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V17TX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c)
    {
        // Only a restart carries a new choice of training; other controls leave the spare word
        // alone. The word is written before the control is passed on, so that it is in place when
        // the modem handles the restart. A restart without the short-training option sets it back
        // to 0, even after an earlier short one.
        if (m && c && (c->flags & FAX_CONTROL_RESTART))
            m->cfg.spare = v17_short(c->options);
        return V17TX_control(m, c);
    }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V17TX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V17TX_status_word(m); }
    static const char *message(int k) { return message_of(kV17TxTexts, count_of(kV17TxTexts), k); }
};

struct V17R {
    typedef V17RX Modem;
    typedef FAX_RX_CONFIG Config;
    static const bool kTransmit = false;
    static const Config &defaults() { return V17RX_CFG; }
    static Modem *create(Modem *r, const Config *c)
    {
        Config v = *c;
        // At creation the receiver's request comes in the mode word, not in options as for the
        // transmitter and for the restart below.
        v.spare = (c->mode & FAX_RX_SHORT_TRAINING) ? 1 : 0;
        // The request bit is taken out once it has been moved to spare, so the modem sees the mode
        // without it; the other mode bits pass unchanged.
        v.mode = static_cast<int16_t>(c->mode & ~FAX_RX_SHORT_TRAINING);
        return V17RX_create(r, &v);
    }
    static void set(VMI_MODEM_STATE *m, const Config &c)
    {
        m->symbolsPerCall = V17_SYMBOLS_PER_BLOCK;
        m->txBits = m->rxBits = static_cast<int16_t>(v17_bits(c.bitRate));
    }
    static void remove(Modem *m) { V17RX_delete(m); }
    static int status(Modem *m, FAX_MODEM_STATUS *s) { return V17RX_status(m, s); }
    static int control(Modem *m, const FAX_MODEM_CONTROL *c)
    {
        // As in V17T, the word is set ahead of the forwarded restart, and each restart decides
        // afresh: the choice made at creation does not carry over.
        if (m && c && (c->flags & FAX_CONTROL_RESTART))
            m->cfg.spare = v17_short(c->options);
        return V17RX_control(m, c);
    }
    static uint32_t run(Modem *m, int16_t *y, float *x, int *n) { return V17RX_modem(m, y, x, n); }
    static uint32_t word(Modem *m) { return V17RX_status_word(m); }
    static const char *message(int k) { return message_of(kV17RxTexts, count_of(kV17RxTexts), k); }
};

// The stored pointer carries no type, so the cast is right only when the modem was created through
// the same slot. Using one slot's create and another's process on a record would read one modem's
// state as another's. A null pointer stays null.
template <class T> typename T::Modem *modem_of(VMI_MODEM_STATE *m)
{
    return static_cast<typename T::Modem *>(m->modem);
}

template <class T> int adapter_create(VMI_MODEM_STATE *m, const void *config)
{
    // The configuration must be the type that belongs to the slot, FAX_TX_CONFIG for a transmitter
    // and FAX_RX_CONFIG for a receiver, because the void pointer hides a mismatch from the
    // compiler. Both arms are references, so nothing is copied here.
    const typename T::Config &c =
        config ? *static_cast<const typename T::Config *>(config) : T::defaults();
    // A modem of this slot from an earlier create is set up again in place.
    m->modem = T::create(modem_of<T>(m), &c);
    // On failure the modem pointer is left null and the symbol sizes are not updated.
    if (!m->modem)
        return 0;
    // The sizes come from the same configuration the modem was created with, defaults included, so
    // they agree with its rate.
    T::set(m, c);
    return 1;
}

template <class T> void adapter_delete(VMI_MODEM_STATE *m)
{
    T::remove(modem_of<T>(m));
    // Cleared so that a later create does not take the deleted modem for one to set up again.
    m->modem = nullptr;
}

template <class T> int adapter_status(VMI_MODEM_STATE *m, FAX_MODEM_STATUS *s)
{
    return T::status(modem_of<T>(m), s);
}

template <class T> int adapter_control(VMI_MODEM_STATE *m, const FAX_MODEM_CONTROL *c)
{
    return T::control(modem_of<T>(m), c);
}

template <class T> const char *adapter_message(VMI_MODEM_STATE *, int message)
{
    return T::message(message);
}

// Runs one block in the direction of the slot and answers the number of symbols: those consumed
// when sending, those produced when receiving. The symbol buffer of the record is the input in the
// first case and the output in the second, so a sender's symbols must be in place before the call.
template <class T>
int adapter_process(VMI_MODEM_STATE *m, float *samples, int *sampleCount, uint32_t *status)
{
    typename T::Modem *modem = modem_of<T>(m);
    if (T::kTransmit) {
        // The modem uses one count for both directions: symbols on entry, samples on return. The
        // incoming sample count is not read when sending; it is overwritten with the samples made.
        int n = m->symbolsPerCall;
        T::run(modem, m->symbols, samples, &n);
        *sampleCount = n;
        *status = T::word(modem);
        return m->symbolsPerCall;
    }
    // A local copy, since the modem replaces the count by the number of symbols; the caller's
    // sample count stays as given.
    int n = *sampleCount;
    T::run(modem, m->symbols, samples, &n);
    *status = T::word(modem);
    // May differ from symbolsPerCall, so the caller must unpack this many symbols and no fixed
    // number.
    return n;
}

} // namespace

// Builds one table row in the order of VmiSlot: five null entries for slots 0 to 4, then the eight
// modem halves, 13 in all. The order must match the enumeration exactly, because the position is
// the only link between a slot and its modem. Writing it once keeps the six tables below in step.
#define VMI_SLOT_ROW(fn, null)                                                                     \
    {                                                                                              \
        null, null, null, null, null, fn<V21T>, fn<V21R>, fn<V27T>, fn<V27R>, fn<V29T>, fn<V29R>,  \
            fn<V17T>, fn<V17R>                                                                     \
    }

// Each table is indexed by slot without a check of its own, so the slot must be within 0 to 12
// before any of them is used.
const VmiCreate vxx_create[VMI_SLOTS] = VMI_SLOT_ROW(adapter_create, null_create);
const VmiDelete vxx_delete[VMI_SLOTS] = VMI_SLOT_ROW(adapter_delete, null_delete);
const VmiStatus vxx_status[VMI_SLOTS] = VMI_SLOT_ROW(adapter_status, null_status);
const VmiControl vxx_control[VMI_SLOTS] = VMI_SLOT_ROW(adapter_control, null_control);
const VmiMessage vxx_message[VMI_SLOTS] = VMI_SLOT_ROW(adapter_message, null_message);
const VmiProcess vxx_process[VMI_SLOTS] = VMI_SLOT_ROW(adapter_process, null_process);
