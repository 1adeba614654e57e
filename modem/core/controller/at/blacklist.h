// The dialled-number blacklist: some countries limit automatic redialling.
// After more failed calls to one number than S201 allows, the number may
// not be dialled for S202 minutes (255: until the list is rebuilt), and a
// repeated dial keeps a pause of S203 seconds after the last hang-up.  S200
// switches the list on; the country record sets S200 to S203.
//
// Times are kept on the long clock (longclock.h), so blocks and pauses end
// on time also across a wrap of the microsecond clock.
//
// Callers: clModem at Open, for every line and stream notification, on a
// local answer, a dial start or a user abort, and when it goes idle; the
// dial command (may the number be called, dial now or later) and *B.  All
// on the event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_BLACKLIST_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_BLACKLIST_H

#include <stdint.h>

#include "controller/at/timers.h"
#include "controller/os/kobject.h"

class clModem;
class clModemBlackList;

// Owned text and its length.
struct cStr {
    char *text;
    uint32_t length;

    void Init()
    {
        text = 0;
        length = 0;
    }
    // 0, or -1 (the old text stays) when no memory is left.
    int Set(const char *s);
    void Destroy();
};

struct cBlackPhoneRecord : public KernelObject {
    cStr number; // the dial string with its mode letter
    uint32_t blocked;
    unsigned long long lastCall; // ms of the long clock
    int32_t failures;
};

// The delayed dial: counts 200 ms ticks, then dials the controller's number.
class clDailAfterTimeOut : public VGlobalTimeOut
{
  public:
    clDailAfterTimeOut(clModemBlackList *list, unsigned period_ms)
        : VGlobalTimeOut(period_ms), list_(list), ticks_(0)
    {
    }
    ~clDailAfterTimeOut() override { MyCancel(); }
    // Cancels, then dials after ms (0 dials at once).
    void MySet(unsigned ms);
    void MyCancel();
    void handler() override;
    unsigned Ticks() const { return ticks_; }

  private:
    clModemBlackList *list_;
    unsigned ticks_;
};

class clModemBlackList : public KernelObject
{
  public:
    enum { FOR_EVER = 255, TICK_MS = 200, MAX_SLOTS = 1000 };

    // Built for the registers as they are (the controller's first Open).
    explicit clModemBlackList(clModem *owner);
    ~clModemBlackList();

    // Every later Open: rebuilt when S200 changed since it was built.
    void ConfirmBlackList();

    // 1 unless the number has a blocked record.
    int IsPhoneMayBeCalled(const char *dialString);
    // The dial command's answer for a refused number: DELAYED (-2) for a
    // block for ever, BLACKLISTED (-3) otherwise.
    int RefusedAnswer() const;
    // Dials the controller's number now, or after the pause since the last
    // hang-up.
    void CheckAndDailAfterTimeOut(int newNumber);
    // Sets the dialling flag and hands the number to the stream layer.
    void ModemDail();

    void ProcessLineNotification(const char *dialString, unsigned code, unsigned state,
                                 unsigned subState);
    void ProcessStreamNotification(const char *dialString, unsigned code);
    void CancelBlackListTimeOut();
    void ClearDiallingFlag() { dialling_ = 0; }

    // *B: 1, or -1 (ERROR) when the list is off.
    int Print();
    void ResetList();

    // Settings the list was built for.
    uint32_t Slots() const { return slots_; }
    uint32_t Enabled() const { return enabled_; }
    uint32_t Dialling() const { return dialling_; }
    const clDailAfterTimeOut *DelayedDial() const { return timer_; }

  private:
    void Rebuild();
    void Destroy();
    void CheckBlackListDuration();
    cBlackPhoneRecord *Find(const char *dialString) const;
    void AddPhoneToList(const char *dialString);

    clModem *owner_;
    uint32_t slots_;
    uint32_t enabled_;
    uint32_t minimalPause_; // seconds
    uint32_t attemptLimit_;
    uint32_t duration_; // minutes
    uint32_t dialling_;
    cBlackPhoneRecord **records_;
    clDailAfterTimeOut *timer_;
};

#endif
