// The allowed-number list: when enabled, data calls may go only to numbers
// that end in one of the listed numbers.  A dial string ending in ";" is a
// part of a number; its digits are kept and the next dial string completes
// the number.
//
// Callers: clModem builds the list at every Open; the dial command asks it
// in data class; H, Z and &F clear the partial number.  Event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_ALLOWLIST_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_ALLOWLIST_H

#include <stdint.h>

class clAllowedNumbers
{
  public:
    enum { ENTRY = 80 };

    clAllowedNumbers() : enabled_(0), list_(0), count_(0) { partial_[0] = 0; }
    ~clAllowedNumbers() { Free(); }

    // Builds the list from the module's settings (off, and empty, here).
    void Open();
    // Builds the list from an enable flag and a zero-terminated list.
    void Build(uint32_t enabled, const uint32_t *numbers);

    // 1 when the dial string may be called, else 0.
    int IsAllowed(const char *dialString);
    void ClearPartialDialNumber() { partial_[0] = 0; }
    const char *PartialNumber() const { return partial_; }

  private:
    void Free();

    uint32_t enabled_;
    char (*list_)[ENTRY];
    uint32_t count_;
    char partial_[ENTRY];
};

#endif
