/*
 * Watches the user's outgoing bytes for three escape characters with a silence on both sides.
 * CheckBuff moves state_ from data through silence and collecting to three held; the characters
 * kept back in held_ are dropped when the timer expires or written back by PutBackHeld when data
 * follows. Blocks must come in sending order, empty polls included.
 */
#include "controller/at/escape.h"

#include "controller/at/longclock.h"
#include "controller/at/modem.h"

void clEscTimer::Start()
{
    if (armed_)
        return;
    armed_ = 1;
    Set();
}

void clEscTimer::MyCancel()
{
    Cancel();
    armed_ = 0;
}

void clEscTimer::handler()
{
    // Cleared first, because no member may be touched once the owner has been called.
    armed_ = 0;
    owner_->TimerExpired(); // may delete the detector and this timer
}

clEscDef::clEscDef(clModem *owner)
    : owner_(owner), state_(DATA_SEEN), silenceStart_(0),
      guard_(owner->SRegs().get(SREG_ESCAPE_GUARD) * 20u),
      escape_(owner->SRegs().get(SREG_ESCAPE_CHAR)), held_(0),
      timer_(this, owner->SRegs().get(SREG_ESCAPE_GUARD) * 20u)
{
    // A silence may outlast a wrap of the microsecond clock.
    mdm_clock_hold();
}

clEscDef::~clEscDef()
{
    timer_.MyCancel();
    mdm_clock_release();
}

unsigned clEscDef::PutBackHeld(unsigned char *bytes, unsigned count)
{
    const unsigned n = held_;
    held_ = 0;
    if (n == 0)
        return count;
    // Copies from the end because the ranges overlap: "+a" with one "+" held becomes "++a", 3
    // bytes.
    for (unsigned i = count; i > 0; --i)
        bytes[i - 1 + n] = bytes[i - 1];
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = escape_;
    return count + n;
}

unsigned clEscDef::CheckBuff(unsigned char *bytes, unsigned count)
{
    if (count == 0) {
        if (state_ == DATA_SEEN) {
            state_ = SILENCE_SEEN;
            silenceStart_ = mdm_clock_ms();
            held_ = 0;
        }
        return 0;
    }
    if (state_ == HELD_THREE) {
        // Data inside the guard time after the third character.
        timer_.MyCancel();
        state_ = DATA_SEEN;
        return PutBackHeld(bytes, count);
    }
    // S12 = 50 gives a guard of 1000 ms; data after 999 ms is plain data.
    if (state_ == SILENCE_SEEN && mdm_clock_ms() - silenceStart_ < guard_) {
        state_ = DATA_SEEN;
        return count;
    }
    // Two held and two more make four, so the whole run is data.
    bool all_escape = held_ + count <= MAX_HELD;
    for (unsigned i = 0; all_escape && i < count; ++i)
        all_escape = bytes[i] == escape_;
    if (all_escape) {
        held_ += count;
        state_ = COLLECTING;
        if (held_ == MAX_HELD) {
            state_ = HELD_THREE;
            timer_.Start();
        }
        return 0;
    }
    state_ = DATA_SEEN;
    return PutBackHeld(bytes, count);
}

void clEscDef::TimerExpired()
{
    state_ = DATA_SEEN;
    held_ = 0;
    owner_->EscapeSequenceDetected();
}
