// Test module: its cleanup forgets a pending timer and an interrupt handler.
#include "linux24/kernel.h"

static struct timer_list timer;
static int dev;

static void on_timer(unsigned long) {}

static void on_irq(int, void *, struct pt_regs *) {}

extern "C" int init_module(void)
{
    init_timer(&timer);
    timer.function = on_timer;
    timer.expires = jiffies + 50;
    add_timer(&timer);
    return request_irq(7, on_irq, SA_SHIRQ, "leaky", &dev);
}

extern "C" void cleanup_module(void) {}
