// V.44 data compression inside the error-control engine: the parameter
// record that the XID exchange fills, an encoder from the DTE's bytes into
// the link's transmit ring and a decoder from the link's receive ring to
// the DTE, each an object of its own allocated once per engine set-up.  The
// engine's scheduler runs one pass of both directions (`V44_Main`) through
// its compression slot, right before the link procedure, once the XID
// exchange agreed V.44.
//
// Stream: words of a 1-bit prefix (2 bits right after a codeword), LSB
// first: codewords of C2 bits (0 to 3 control), ordinals of C5 bits and
// string extensions that continue the last codeword along the history.
//
// Contexts: only inside the engine's scheduler passes (creation and
// deletion with the adapter's).  No floating point; every write into the
// decoder's history or codeword table is bounded by its size, and no
// unwritten byte is read, whatever the peer sends.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V44_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V44_H

#include "controller/os/kobject.h"

#include <stdint.h>

struct EcEngine;

enum : uint32_t {
    V44_CODEWORDS = 2048,        // the largest dictionary
    V44_HISTORY = 6144,          // the largest history
    V44_ENCODER_HISTORY = 6400,  // the encoder's buffer
    V44_FIRST_CODEWORD = 4,      // codewords below are control codewords
    V44_FIRST_CODEWORD_BITS = 6, // C2 at start
    V44_FIRST_THRESHOLD = 64,    // C3 at start
    V44_FIRST_ORDINAL_BITS = 7,  // C5 at start
    V44_ORDINAL_BITS = 8,        // C5 after an ordinal STEPUP
    V44_MAX_STRING = 255,
    V44_MAX_EXTENSION = 253, // the longest string less its two first bytes
    V44_DTE_ROOM = 256,      // DTE room the decoder needs in compressed mode
    V44_HOLD_BYTES = 256,    // octets the encoder holds past its budget
    V44_WINDOW = 1024,       // input bytes of one compression-statistic window
    // The smallest values this side agrees to (a smaller dictionary or
    // history would have the encoder start over at every word).
    V44_MIN_CODEWORDS = 256,
    V44_MIN_STRING = 13,
    V44_MIN_HISTORY = 512,
    V44_CONTROL_CODEWORDS = 4,
    V44_TM_MARGIN = 512, // transmit ring room the encoder needs to run
};

// Control codewords (compressed mode) and what follows the escape
// character (transparent mode).
enum V44Control : uint8_t {
    V44_ETM = 0,
    V44_FLUSH = 1,
    V44_STEPUP = 2,
    V44_REINIT = 3,
};
enum V44Command : uint8_t {
    V44_ECM = 0,
    V44_EID = 1,
};

// Configuration bits (the stream layer's V.44 setting).
enum : uint32_t {
    V44_CFG_OFFER = 0x01,
    V44_CFG_DECLINE = 0x40,   // sent as item 1
    V44_CFG_PLAIN_IDS = 0x80, // items numbered 0 to 8, else 0x40 to 0x48
};

// Decoder results.
enum V44Result : uint32_t {
    V44_EXHAUSTED = 0,
    V44_MODE_CHANGED = 1,
    V44_NO_ROOM = 2,
    V44_ERROR = 3,
};

// One direction's parameters.
struct V44Side {
    uint8_t codewordBits; // bits of the last codeword (N2 - 1)
    uint16_t N2;          // codewords
    uint8_t P2;           // longest string
    uint16_t P3;          // history bytes
};

struct V44Info {
    uint32_t active;    // V.44 is the compression in use
    uint32_t accepted;  // the XID exchange agreed V.44
    uint32_t itemsSent; // the items went out in an XID
    uint8_t direction;  // bit 0 the encoder runs, bit 1 the decoder
    V44Side tx, rx;
    uint8_t constants[3];
    uint32_t config;
    uint32_t checkPeriod;     // input bytes between two checks
    uint32_t factorThreshold; // percent
};

class V44Encoder : public KernelObject
{
  public:
    V44Encoder(EcEngine *e, uint16_t c1, uint8_t c2, uint16_t c3, uint16_t historyStart, uint8_t c5,
               uint32_t checkPeriod, uint32_t factorThreshold);
    void set_parameters(const V44Side *p);
    void Init_Parameters_And_Arrays();
    // The count of `in` left unconsumed (offered again on the next call).
    uint32_t Encoder_Main(const uint8_t *in, uint32_t count, uint32_t budget);
    void Flush_Request(uint32_t budget);
    void Flush_Complete(uint32_t budget);
    // Nothing held back and no flush unfinished.
    bool finished() const { return holdCount == 0 && !flushWanted; }
    bool transparent() const { return mode != 0; }

  private:
    enum Word : uint8_t { W_CODEWORD, W_ORDINAL, W_EXTENSION, W_CONTROL };
    enum Link : uint8_t { L_NONE, L_CHILD, L_SIBLING, L_ROOT };
    enum Step : uint8_t { S_DONE, S_MORE };

    Step search_step();
    bool search_dictionary();
    Step Start_From_Root_Array();
    Step Continue_From_Node_Check();
    Step Continue_From_String_Extension();
    void create_node(uint16_t start, uint16_t length);
    void reserve(Link kind, int16_t at);
    void send_pending();
    void Init_Handler(int withOutput);
    void reset_dictionary();
    void Output_Word_Handler(Word type, uint32_t value);
    void Add_Prefix_To_Word(Word type);
    void Put_Word_In_Output_Buffer(uint32_t bits, uint32_t count);
    void Add_Byte_To_Tm_Buffer(uint8_t b);
    void Write_Byte_To_TM(uint8_t b);
    void Establish_Octed_Align();
    void Increase_Bytes_In();
    void monitor();
    void Switch_From_Compress_To_Transparent_Mode();
    void Switch_From_Transparent_To_Compress_Mode();
    uint32_t Compress_Mode(const uint8_t *in, uint32_t count);
    uint32_t Transparent_Mode(const uint8_t *in, uint32_t count);
    void send_transparent(uint8_t b);
    bool append(uint8_t b);
    void write_held();

    EcEngine *engine;
    const V44Side *param;
    uint8_t history[V44_ENCODER_HISTORY];
    uint16_t end, searchAt;
    uint16_t nodeStart[V44_CODEWORDS];
    uint8_t nodeLength[V44_CODEWORDS];
    int16_t nodeChild[V44_CODEWORDS];
    int16_t nodeSibling[V44_CODEWORDS];
    int16_t rootArray[256];
    uint16_t extCode[V44_MAX_EXTENSION + 1];
    uint8_t extBits[V44_MAX_EXTENSION + 1];
    uint16_t firstC1, firstC3, C1, C3;
    uint8_t firstC2, firstC5, C2, C5;
    uint16_t historyStart;
    // Search.
    uint8_t state;
    int16_t node;        // under comparison
    int16_t matched;     // last node fully matched (-1: only the ordinal)
    uint16_t matchStart; // first byte of the string
    uint16_t length;     // of the string matched so far
    uint16_t runAt;      // bytes of the node's run compared
    uint16_t extCount;
    uint8_t linkKind;
    int16_t linkAt;
    uint8_t flushing; // running out of input ends a match
    uint8_t lastWord;
    // Output.
    uint32_t acc;
    uint8_t accBits;
    uint8_t hold[V44_HOLD_BYTES];
    uint16_t holdCount;
    uint32_t budget;
    uint8_t flushWanted;
    // Modes.
    uint8_t mode;
    uint8_t esc;
    uint16_t sendFrom, sendTo; // history still to send as it is
    // Monitor and statistic.
    uint32_t inBits, outBits, checkPeriod, factorThreshold, badChecks;
    uint32_t windowIn, windowOut;
};

class V44Decoder : public KernelObject
{
  public:
    V44Decoder(EcEngine *e, uint16_t c1, uint8_t c2, uint16_t historyStart, uint8_t c5);
    void set_parameters(const V44Side *p);
    void Init_Parameters_And_Arrays();
    V44Result Decoder_Main(uint8_t *out, uint32_t size, uint32_t *written);
    bool transparent() const { return mode != 0; }

  private:
    enum Word : uint8_t { W_CODEWORD, W_ORDINAL, W_EXTENSION };
    // The receive ring as the word being read sees it.
    struct ReadPosition {
        uint8_t bit;   // of the octet at `read`
        uint16_t read; // ring index
        uint32_t count;
    };

    bool get_bits(uint32_t n, uint32_t *value);
    bool Detect_Input_Word(uint8_t *type, uint32_t *value);
    void commit();
    void align();
    void reinitialise();
    V44Result Compress_Mode();
    V44Result Transparent_Mode();
    bool Control_Code_Word_Detected(uint32_t code, V44Result *result);
    bool Decompress_Single_Word(uint8_t type, uint32_t value);
    bool Ordinal_Word_Received(uint8_t v);
    bool Code_Word_Received(uint16_t a);
    bool String_Extension_Received(uint32_t k);
    bool put(uint8_t b);
    bool define(uint16_t endAt, uint16_t len);
    bool copy_string(uint16_t endAt, uint16_t len);

    EcEngine *engine;
    const V44Side *param;
    uint8_t history[V44_HISTORY];
    uint16_t H, historyStart;
    uint16_t cwEnd[V44_CODEWORDS];
    uint16_t cwLength[V44_CODEWORDS];
    ReadPosition at, saved;
    uint16_t firstC1, C1;
    uint8_t firstC2, firstC5, C2, C5;
    uint8_t previous;
    uint16_t previousCodeword;
    uint8_t control; // a control codeword came last
    uint8_t esc, escSeen, mode;
    uint8_t *out;
    uint32_t room, written;
    uint8_t n; // bits of long extension lengths
};

// The per-engine state: the record, both objects and the step state.
struct EcV44 {
    V44Info info;
    V44Encoder *enc;
    V44Decoder *dec;
    const uint8_t *block;
    uint32_t blockSize;
    uint32_t RestOfPostQueBytes;
    uint32_t CyclesWithoutDataCount;
};

void V44_InitDefaultData(EcEngine *e, uint32_t config, uint32_t period, uint32_t threshold);
void V44_Create(EcEngine *e);
void V44_Delete(EcEngine *e);
uint32_t V44_Main(EcEngine *e);
// The decoder's half of a pass, also once the link is released.
void V44_Rx(EcEngine *e);
uint32_t GetSignificantPositionsNo(uint32_t value);
// V.44 may be offered: enabled in the configuration and both objects exist.
bool v44_may_offer(const EcEngine *e);
// Bits of the last of `n2` codewords.
uint8_t v44_codeword_bits(uint16_t n2);
// Width of a long extension length for strings of at most `p2`.
uint8_t v44_long_length_bits(uint32_t p2);

#endif
