// The modem's 256 one-byte S-registers, the modem type flags, and the two
// profiles saved in the registry ("States" under the modem key).
//
// Callers: the controller's commands (set, set_extern), the stream layer
// through the controller's table (set_internal), the controller's timers.
// All run on the event thread or in the stream layer's deferred events.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_SREGS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_SREGS_H

class clModem;

enum {
    SREG_COUNT = 256,
    SREG_PROFILE_LOW = 160, // S0-S159 in the first value of a profile
    SREG_PROFILE_HIGH_FIRST = 210,
    SREG_PROFILE_HIGH = 46, // S210-S255 in the second
};

class SRegClass
{
  public:
    SRegClass() : owner_(0) { Clear(); }
    void SetOwner(clModem *owner) { owner_ = owner; }
    // Zeroes the whole image (construction).
    void Clear();

    // Register n; register 0 for n above 255.
    unsigned char get(unsigned n) const { return reg_[n < SREG_COUNT ? n : 0]; }
    // Stores the low 8 bits; 1 (refused) for n above 255, else 0.
    int set_internal(unsigned n, unsigned value);
    // set_internal, then the stream layer is told that register n changed.
    int set(unsigned n, unsigned value);
    // As set, but the protected registers S1 and S36 are refused (1).
    int set_extern(unsigned n, unsigned value);

    // Factory defaults (S160-S209 keep their values), then the registry's
    // defaults, then the stream layer re-reads its country data.
    void Reset0();
    void ResetVoiceRegs();
    void ReadDefaultsFromRegistry();
    // 0, or non-zero when the registry could not be written or read.
    int SaveTo(unsigned profile);
    int RestoryFrom(unsigned profile);
    // Reads S0-S159 of a stored profile without applying it.
    int ReadStoredLow(unsigned profile, unsigned char *regs160) const;

  private:
    clModem *owner_;
    unsigned char reg_[SREG_COUNT];
};

// The modem's abilities, from the device text of the registry.
class ModemTypeClass
{
  public:
    ModemTypeClass() : voice(0), callerId(0), speakerphone(0), handset(0), ezp(0), owner_(0) {}
    void SetModemType(clModem *owner);

    unsigned voice, callerId, speakerphone, handset, ezp;

  private:
    clModem *owner_;
};

#endif
