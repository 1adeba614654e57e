/*
 * Extends a 32-bit microsecond clock to running counts of milliseconds and seconds. Readers and
 * the timer all go through advance, which adds the time since lastUs to the shared clk with
 * interrupts masked. Holders keep the timer running; a span is right only if readings are less
 * than one wrap apart.
 */
#include "controller/at/longclock.h"

#include "controller/os/sysdep.h"

namespace
{

// Well inside the microsecond clock's 71.6 minutes.
const unsigned long kReadEveryMs = 10u * 60u * 1000u;

// Plain data: zero before the first reading, no constructor in the module.
struct LongClock {
    int started;
    unsigned lastUs;
    unsigned long long ms;
    unsigned msRestUs;
    unsigned seconds;
    unsigned secondsRestUs;
    unsigned holders;
    sysdep_timer *reader;
};

LongClock clk;

void advance()
{
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    const unsigned now = sysdep_get_utime();
    if (!clk.started) {
        clk.started = 1;
        clk.ms = now / 1000u;
        clk.msRestUs = now % 1000u;
        clk.seconds = now / 1000000u;
        clk.secondsRestUs = now % 1000000u;
    } else {
        // From 4294967000 to 704 this gives 1000 microseconds.
        const unsigned passed = now - clk.lastUs; // modulo 2^32: one wrap at most
        clk.ms += passed / 1000u;
        // The rest is carried over: two readings 1500 microseconds apart add 3 ms, not 2.
        clk.msRestUs += passed % 1000u;
        if (clk.msRestUs >= 1000u) {
            clk.msRestUs -= 1000u;
            clk.ms += 1;
        }
        clk.seconds += passed / 1000000u;
        clk.secondsRestUs += passed % 1000000u;
        if (clk.secondsRestUs >= 1000000u) {
            clk.secondsRestUs -= 1000000u;
            clk.seconds += 1;
        }
    }
    clk.lastUs = now;
    sysdep_restore_flags(&flags);
}

// Timer context: only reads the clock and re-arms.
void read_again(unsigned long)
{
    advance();
    if (clk.reader)
        sysdep_add_timer(clk.reader, kReadEveryMs);
}

} // namespace

unsigned long long mdm_clock_ms()
{
    advance();
    return clk.ms;
}

unsigned mdm_clock_seconds()
{
    advance();
    return clk.seconds;
}

void mdm_clock_hold()
{
    advance();
    if (clk.holders++ != 0)
        return;
    clk.reader = sysdep_init_timer(read_again, 0);
    if (clk.reader)
        sysdep_add_timer(clk.reader, kReadEveryMs);
}

void mdm_clock_release()
{
    // A release without a hold changes nothing.
    if (clk.holders == 0 || --clk.holders != 0)
        return;
    if (clk.reader) {
        sysdep_timer *t = clk.reader;
        // Cleared before the deletion, so that read_again finds no timer to re-arm.
        clk.reader = 0;
        sysdep_del_timer(t);
        sysdep_free_timer(t);
    }
}
