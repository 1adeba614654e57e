// The V.8bis objects behind V8bis_create/V8bis_progress/V8bis_delete
// (lowspeed_pumps.h): the calling side hears the far end's tones, answers
// with its own pair, reads the capabilities list (V.21 channel 1, HDLC
// framed) and sends its mode-select message (channel 2); the answering
// side only holds its tones.  Declared here for the exchange itself and
// for the tests and fuzz target that drive its message receiver and
// capability check.
//
// Contexts: create and delete in the pump manager; the per-block calls on
// the sample path inside the period's float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V8BIS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V8BIS_H

#include "controller/os/kobject.h"
#include "lowspeed/bfsk.h"
#include "lowspeed/dsp_templates.h"
#include "lowspeed/k56fir.h"
#include "lowspeed/tone.h"

#include <stdint.h>

enum {
    V8BIS_MESSAGE_MAX = 512, // received message and check bits
    V8BIS_TX_BITS_MAX = 320, // a framed message as sent
    V8BIS_BLOCK_MAX = BFSK_MAX_BLOCK,
    V8BIS_TX_BUFFER = 400
};

// Internal codes of received messages (checkMessage).
enum V8bisMessageCode {
    V8BIS_MSG_CL = 4,      // capabilities list (type 2)
    V8BIS_MSG_ACK = 6,     // types 4 and 5
    V8BIS_MSG_UNKNOWN = 8, // any other type, or another revision
    V8BIS_MSG_NAK1 = 9,
    V8BIS_MSG_NAK2 = 10,
    V8BIS_MSG_NAK3 = 11,
    V8BIS_MSG_NAK4 = 12
};

// Calling-side states.
enum V8bisState {
    V8BIS_ST_WAIT_TONE = 0,    // for the far end's 400 Hz
    V8BIS_ST_WAIT_SILENCE = 1, // for its end
    V8BIS_ST_SEND_PAIR = 2,    // 1529 + 2225 Hz
    V8BIS_ST_SEND_TONE = 3,    // 1900 Hz
    V8BIS_ST_RECEIVE = 4,      // the capabilities list
    V8BIS_ST_SEND_MS = 5,      // the mode-select message
    V8BIS_ST_SPARE = 6,
    V8BIS_ST_PAUSE = 7,
    V8BIS_ST_DONE = 8,
    V8BIS_ST_SEND_NAK = 9
};

// The frame check over message and check bits, bits 0/1 in time order:
// true when the register ends at the standard remainder.
bool checkCRC(const uint8_t *bits, int count);
// V8bisMessageCode of a received message of count bits.
int checkMessage(const uint8_t *bits, int count);

// Flag hunt, zero deletion and the closing checks of one HDLC frame.
struct V8bisReceiver {
    void reset();
    // Bits from the demodulator; nothing is taken once a frame is complete.
    void put(const uint32_t *bits, int count);
    // A block without bits: the hunt starts over (a complete frame stays).
    void clearRuns();

    bool complete; // a closing flag or an error ended the frame
    bool good;     // whole octets, at least 24 bits, good check
    int length;    // message and check bits held
    uint8_t bits[V8BIS_MESSAGE_MAX + 8];

  private:
    void fail();
    int flags_, ones_;
    bool inFrame_;
};

class V8bis : public KernelObject
{
  public:
    V8bis(float sampleRate, float pair1, float pair2, float tone);
    int state;
    uint32_t samplesInState;
    uint32_t duration[8]; // of states 0-7, samples

  protected:
    DualTone<float> dualTone_;
    SineWave<float, double> sine_;
};

class V8bisOrg : public V8bis
{
  public:
    V8bisOrg(float sampleRate, uint32_t allow56K, uint32_t allowSecondMode);
    ~V8bisOrg();
    bool ok() const;
    void recieve(const float *samples, int n);
    void transmit(float *out, int n);
    void advanceState(int next);
    // Frames the message of count octets (with zero insertion and check).
    void evaluateTRNbits(const uint8_t *octets, int count);
    // Reads a capabilities list; true when it carries 56K information.
    bool check56Kinfo(const uint8_t *bits, int count);
    void reset();

    uint32_t agreed56K, agreedSecondMode;
    uint32_t usable56K, secondModeOffered, variant, keptBit;
    V8bisReceiver receiver;

  private:
    void sendMessage(float *out, int n);
    void modeSelect();

    uint32_t allow56K_, allowSecondMode_;
    bool firstCall_;
    int need400_, need2100_, run400_, run2100_;
    float silence_;
    uint32_t timeout_;
    K56FIR *prefilter_;
    TONE *tone400_, *tone2100_;
    BFskDemodulator demodulator_;
    BFskSamplesGenerator<float> generator_;
    uint8_t txBits_[V8BIS_TX_BITS_MAX];
    int txLength_, txSent_;
    float block_[V8BIS_BLOCK_MAX];
    uint32_t rxBits_[BFSK_MAX_BITS];
};

class V8bisAns : public V8bis
{
  public:
    explicit V8bisAns(float sampleRate);
};

extern V8bisOrg *V8bisOrg_obj;
extern V8bisAns *V8bisAns_obj;
extern uint32_t V8bisSide;
extern uint32_t V8bisTimer;

#endif
