// The kernel's symbol table.  A module may use these names and those that
// the modules loaded before it export; the loader refuses anything else.
// Each entry takes the symbol's address, so a name that the layer does not
// define fails to build here.
#include "linux24/host.h"
#include "linux24/isapnp.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"
#include "linux24/tty.h"

#include <cstring>

namespace
{

struct Ksym {
    const char *name;
    const void *addr;
};

#define KSYM(sym)                                                                                  \
    {                                                                                              \
#sym, reinterpret_cast < const void *>(&sym)                                               \
    }
// For the names C++ overloads (strchr, ...) and for volatile data.
#define KSYM_TYPED(sym, type)                                                                      \
    {                                                                                              \
#sym, (const void *)(static_cast <type>(&sym))                                             \
    }

const Ksym table[] = {
    // text: the C library's string functions stand for the kernel's
    // lib/string.c, which they match; the formatter is our own.
    KSYM(memcpy),
    KSYM(memmove),
    KSYM(memset),
    KSYM(memcmp),
    KSYM(strlen),
    KSYM(strnlen),
    KSYM(strcpy),
    KSYM(strncpy),
    KSYM(strcat),
    KSYM(strcmp),
    KSYM(strncmp),
    KSYM_TYPED(strchr, const char *(*)(const char *, int)),
    KSYM_TYPED(strrchr, const char *(*)(const char *, int)),
    KSYM_TYPED(strstr, const char *(*)(const char *, const char *)),
    KSYM(linux24_vsprintf),
    KSYM(linux24_vsnprintf),
    KSYM(linux24_sprintf),
    KSYM(linux24_snprintf),
    KSYM(simple_strtoul),
    KSYM(simple_strtol),
    KSYM(_ctype),
    KSYM(printk),
    KSYM(console_print),
    // modules
    KSYM(request_module),
    KSYM(inter_module_register),
    KSYM(inter_module_unregister),
    KSYM(inter_module_get),
    KSYM(inter_module_get_request),
    KSYM(inter_module_put),
    KSYM(call_usermodehelper),
    // contexts and interrupt state
    KSYM(linux24_save_flags),
    KSYM(linux24_restore_flags),
    KSYM(linux24_cli),
    KSYM(linux24_sti),
    KSYM(linux24_irq_count),
    KSYM(linux24_bh_count),
    KSYM(local_bh_disable),
    KSYM(local_bh_enable),
    KSYM(get_current),
    KSYM(schedule),
    KSYM(schedule_timeout),
    // time
    KSYM_TYPED(jiffies, const volatile unsigned long *),
    KSYM(do_gettimeofday),
    KSYM(__udelay),
    KSYM(__const_udelay),
    KSYM(add_timer),
    KSYM(del_timer),
    KSYM(mod_timer),
    // deferred work
    KSYM(tq_immediate),
    KSYM(queue_task),
    KSYM(run_task_queue),
    KSYM(schedule_task),
    KSYM(flush_scheduled_tasks),
    KSYM(mark_bh),
    KSYM(tasklet_init),
    KSYM(__tasklet_schedule),
    KSYM(__tasklet_hi_schedule),
    KSYM(tasklet_kill),
    KSYM(tasklet_disable),
    KSYM(tasklet_enable),
    KSYM(request_irq),
    KSYM(free_irq),
    // wait queues and semaphores
    KSYM(add_wait_queue),
    KSYM(remove_wait_queue),
    KSYM(interruptible_sleep_on),
    KSYM(interruptible_sleep_on_timeout),
    KSYM(sleep_on),
    KSYM(__wake_up),
    KSYM(down),
    KSYM(down_interruptible),
    KSYM(down_trylock),
    KSYM(up),
    // memory, user copies, files, float unit
    KSYM(kmalloc),
    KSYM(kfree),
    KSYM(__get_free_pages),
    KSYM(get_zeroed_page),
    KSYM(free_pages),
    KSYM(__vmalloc),
    KSYM(vfree),
    KSYM(__generic_copy_from_user),
    KSYM(__generic_copy_to_user),
    KSYM(filp_open),
    KSYM(filp_close),
    KSYM(kernel_read),
    KSYM(linux24_read_cr0),
    KSYM(linux24_write_cr0),
    // tty layer
    KSYM(tty_register_driver),
    KSYM(tty_unregister_driver),
    KSYM(tty_flip_buffer_push),
    KSYM(tty_hangup),
    KSYM(tty_vhangup),
    KSYM(tty_hung_up_p),
    KSYM(tty_get_baud_rate),
    KSYM(tty_wait_until_sent),
    KSYM(tty_std_termios),
    // PCI, ports, memory-mapped I/O, bus addresses
    KSYM(pci_devices),
    KSYM(pcibios_present),
    KSYM(pci_register_driver),
    KSYM(pci_unregister_driver),
    KSYM(pci_enable_device),
    KSYM(pci_match_device),
    KSYM(pci_dev_driver),
    KSYM(pci_find_device),
    KSYM(pci_find_slot),
    KSYM(pcibios_read_config_byte),
    KSYM(pcibios_read_config_word),
    KSYM(pcibios_read_config_dword),
    KSYM(pcibios_write_config_byte),
    KSYM(pcibios_write_config_word),
    KSYM(pcibios_write_config_dword),
    KSYM(pci_read_config_byte),
    KSYM(pci_read_config_word),
    KSYM(pci_read_config_dword),
    KSYM(pci_write_config_byte),
    KSYM(pci_write_config_word),
    KSYM(pci_write_config_dword),
    KSYM(linux24_inb),
    KSYM(linux24_inw),
    KSYM(linux24_inl),
    KSYM(linux24_outb),
    KSYM(linux24_outw),
    KSYM(linux24_outl),
    KSYM(ioremap),
    KSYM(ioremap_nocache),
    KSYM(iounmap),
    KSYM(linux24_readb),
    KSYM(linux24_readw),
    KSYM(linux24_readl),
    KSYM(linux24_writeb),
    KSYM(linux24_writew),
    KSYM(linux24_writel),
    KSYM(virt_to_phys),
    KSYM(request_region),
    KSYM(release_region),
    KSYM(check_region),
    KSYM(request_dma),
    KSYM(free_dma),
    KSYM(phys_to_virt),
    // ISA Plug and Play
    KSYM(isapnp_probe_cards),
    KSYM(isapnp_find_dev),
    KSYM(isapnp_resource_change),
};

} // namespace

namespace linux24
{

const std::vector<std::string> &kernel_symbols()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Ksym &k : table)
            v.emplace_back(k.name);
        return v;
    }();
    return names;
}

} // namespace linux24
