// Adaptive answer (+FAE): with fax class 1 and S151 set, one answer command
// accepts a data caller or a fax caller.  The answer runs in data class;
// the stream layer's connection report then tells which one called.
//
// Callers: clModem on A, on stream codes 17 (data) and 32 (fax), at Open
// and whenever it returns to idle.  Event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_ADAPTIVE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_ADAPTIVE_H

#include <stdint.h>

class clModem;

class clAdaptiveAnswer
{
  public:
    clAdaptiveAnswer() : owner_(0), savedClass_(0), wasActive_(0), armed_(0) {}
    void SetOwner(clModem *owner) { owner_ = owner; }

    // A: arms with S150 = 1 and S151 set, answering in data class; 1 when
    // armed, else 0.
    int Answer();
    // Data connection: 1 when the answer was adaptive ("DATA", online
    // command state until O).
    int DataNotification();
    // Fax connection: 1 when the answer was adaptive ("FAX" before
    // "CONNECT"; the controller goes to the fax sub-state).
    int FaxNotification();
    // Open and idle: the class before the answer comes back.
    void Init();

    int IsArmed() const { return armed_ != 0; }

  private:
    clModem *owner_;
    uint8_t savedClass_;
    uint8_t wasActive_;
    uint32_t armed_;
};

#endif
