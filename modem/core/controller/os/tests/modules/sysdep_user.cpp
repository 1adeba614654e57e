// Test module that links against cvmdm's OS services at load time, as the
// card driver and the fax module do.
#include "linux24/kernel.h"

#include "controller/os/sysdep.h"

static sysdep_timer *timer;
static int fired;

static void on_timer(unsigned long data)
{
    fired = static_cast<int>(data);
}

extern "C" int init_module(void)
{
    char text[32];
    sysdep_sprintf(text, "atoi=%d", sysdep_atoi("-0x10"));
    printk(KERN_INFO "sysdep_user: %s\n", text);
    timer = sysdep_init_timer(on_timer, 7);
    if (!timer)
        return -ENOMEM;
    sysdep_add_timer(timer, 20);
    return 0;
}

extern "C" void cleanup_module(void)
{
    printk(KERN_INFO "sysdep_user: fired=%d\n", fired);
    sysdep_free_timer(timer);
}
