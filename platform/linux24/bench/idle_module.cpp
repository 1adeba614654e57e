// An idle module: one kernel timer that re-arms itself every 10 ms.
#include "linux24/kernel.h"

static struct timer_list tick;
static unsigned long ticks;

static void on_tick(unsigned long)
{
    ++ticks;
    tick.expires = jiffies + 1;
    add_timer(&tick);
}

extern "C" int init_module(void)
{
    init_timer(&tick);
    tick.function = on_tick;
    tick.expires = jiffies + 1;
    add_timer(&tick);
    return 0;
}

extern "C" void cleanup_module(void)
{
    del_timer(&tick);
    printk(KERN_INFO "idle: %lu ticks\n", ticks);
}
