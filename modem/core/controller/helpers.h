// The controller's helper objects: adaptive answer, the allowed-number
// list, the escape-sequence detector and the dialled-number blacklist.
//
// STAND-IN: these are the interfaces the controller calls, with the
// behaviour of helpers that are switched off (adaptive answer never runs,
// every number is allowed, no escape sequence is detected, the blacklist
// refuses and delays nothing).  The real helper objects replace this file.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HELPERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HELPERS_H

#include "controller/kobject.h"

class clModem;

class clAdaptiveAnswer {
public:
    void Init(clModem *) {}
    void Reset() { armed_ = false; }
    void Arm() { armed_ = true; }
    // True while an answer with adaptive answer runs (S49 = 1).
    bool IsRunning() const { return false; }
    bool RecognisesFax() const { return false; }

private:
    bool armed_ = false;
};

class clAllowedNumbers {
public:
    void Init(clModem *) {}
    void Build() {}
    bool Accepts(const char *) const { return true; }
};

class clEscDef : public KernelObject {
public:
    explicit clEscDef(clModem *) {}
    // Filters the bytes the user sends while online; answers the count left.
    unsigned Filter(unsigned char *, unsigned n) { return n; }
};

class clModemBlackList : public KernelObject {
public:
    explicit clModemBlackList(clModem *) {}
    void StreamCode(unsigned) {}
    void LineCode(unsigned, unsigned /*state*/, unsigned /*sub_state*/) {}
    void CancelDelayedDial() {}
    void ClearDialling() {}
};

#endif
