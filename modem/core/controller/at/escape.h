// The escape-sequence detector: while the modem is online, three escape
// characters (S2) typed after a silence of the guard time (S12 fiftieths of
// a second) and followed by the same silence take the modem back to online
// command state.  Escape characters that turn out to be data are sent after
// all, in front of the block that showed it.
//
// Callers: clModem creates it when it goes online and deletes it when it
// leaves online data state; GetQData (the stream layer's data path) runs
// every block the user sends through CheckBuff; the guard timer's handler
// runs on the event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_ESCAPE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_ESCAPE_H

#include "controller/at/timers.h"
#include "controller/os/kobject.h"

class clModem;
class clEscDef;

// Guard time after the third escape character.
class clEscTimer : public VGlobalTimeOut
{
  public:
    clEscTimer(clEscDef *owner, unsigned period_ms)
        : VGlobalTimeOut(period_ms), owner_(owner), armed_(0)
    {
    }
    ~clEscTimer() override { MyCancel(); }
    // Arms once; a second call while armed changes nothing.
    void Start();
    void MyCancel();
    void handler() override;
    unsigned IsArmed() const { return armed_; }

  private:
    clEscDef *owner_;
    unsigned armed_;
};

class clEscDef : public KernelObject
{
  public:
    enum {
        DATA_SEEN = 0,
        SILENCE_SEEN = 1,
        COLLECTING = 2,
        HELD_THREE = 3,
        // Escape characters a block may grow by: GetQData keeps this much room.
        MAX_HELD = 3,
    };

    // Takes the guard time and the escape character from the registers now.
    explicit clEscDef(clModem *owner);
    ~clEscDef();

    // Filters a block of count bytes the user sends (0: nothing to send this
    // poll).  The buffer has room for count + MAX_HELD bytes.  Answers the
    // number of bytes to transmit.
    unsigned CheckBuff(unsigned char *bytes, unsigned count);

    // Guard time after the third character passed without data.  The owner
    // deletes the detector on the way.
    void TimerExpired();

    unsigned State() const { return state_; }
    unsigned Held() const { return held_; }

  private:
    unsigned PutBackHeld(unsigned char *bytes, unsigned count);

    clModem *owner_;
    unsigned state_;
    unsigned long long silenceStart_; // ms of the long clock
    unsigned guard_;                  // ms
    unsigned char escape_;
    unsigned held_;
    clEscTimer timer_;
};

#endif
