// The simulated card as a module loaded after cvmdm: line=0 silence,
// 1 tone (tone_hz), 2 loop-back (delay periods).
#include "simcard.h"

#include "linux24/kernel.h"

static int line = 0;
static int tone_hz = 1000;
static int delay = 2;
MODULE_PARM(line, "i");
MODULE_PARM(tone_hz, "i");
MODULE_PARM(delay, "i");

EXPORT_SYMBOL(simcard_ring);
EXPORT_SYMBOL(simcard_line_report);
EXPORT_SYMBOL(simcard_hooks);
EXPORT_SYMBOL(simcard_periods);
EXPORT_SYMBOL(simcard_set_line);

int init_module(void)
{
    simcard_set_line(line, tone_hz, 10000, delay);
    int r = simcard_start();
    if (r)
        printk(KERN_ERR "simcard: the modem core refused the card (%d)\n", r);
    else
        printk(KERN_INFO "simcard: simulated modem card registered\n");
    return r;
}

void cleanup_module(void)
{
    simcard_stop();
}
