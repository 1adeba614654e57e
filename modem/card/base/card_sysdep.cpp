// The card module's kernel wrappers: plain forwarders to the kernel, but
// for the task entries, which are allocated, queued once and taken off the
// queue before they are freed.
#include "base/card_sysdep.h"

#include "linux24/kernel.h"
#include "linux24/pci.h"

namespace cvamr
{

void sysdep_mdelay(unsigned long ms)
{
    while (ms--)
        __const_udelay(0x418958); // 1000 microseconds at the i386 kernel's scale
}

void sysdep_udelay(unsigned long us)
{
    __udelay(us);
}

void sysdep_console_print(const char *text)
{
    console_print(text);
}

unsigned long sysdep_get_free_pages(unsigned int order)
{
    return __get_free_pages(GFP_KERNEL, order);
}

void sysdep_free_pages(unsigned long address, unsigned int order)
{
    free_pages(address, order);
}

unsigned long sysdep_virt_to_phys(void *address)
{
    return virt_to_phys(address);
}

int sysdep_request_irq(unsigned int irq, sysdep_irq_handler handler, const char *name, void *cookie)
{
    return request_irq(irq, handler, SA_SHIRQ, name, cookie);
}

void sysdep_free_irq(unsigned int irq, void *cookie)
{
    free_irq(irq, cookie);
}

struct tq_struct *sysdep_create_bh(sysdep_bh_routine routine, void *data)
{
    auto *task = static_cast<tq_struct *>(kmalloc(sizeof(tq_struct), GFP_KERNEL));
    if (!task)
        return nullptr;
    memset(task, 0, sizeof *task);
    task->routine = routine;
    task->data = data;
    return task;
}

void sysdep_request_bh(struct tq_struct *task)
{
    if (!task)
        return;
    queue_task(task, &tq_immediate);
    mark_bh(IMMEDIATE_BH);
}

void sysdep_delete_bh(struct tq_struct *task)
{
    if (!task)
        return;
    unsigned long flags;
    save_flags(flags);
    cli();
    if ((task->sync & 1) && task->list.next) {
        task->list.prev->next = task->list.next;
        task->list.next->prev = task->list.prev;
        task->list.next = task->list.prev = nullptr;
        task->sync = 0;
    }
    restore_flags(flags);
    kfree(task);
}

int sysdep_pcibios_read_config_byte(unsigned int bus, unsigned int devfn, unsigned int where,
                                    unsigned char *value)
{
    return pcibios_read_config_byte(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

int sysdep_pcibios_read_config_word(unsigned int bus, unsigned int devfn, unsigned int where,
                                    unsigned short *value)
{
    return pcibios_read_config_word(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

int sysdep_pcibios_read_config_dword(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned int *value)
{
    return pcibios_read_config_dword(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

int sysdep_pcibios_write_config_byte(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned char value)
{
    return pcibios_write_config_byte(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

int sysdep_pcibios_write_config_word(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned short value)
{
    return pcibios_write_config_word(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

int sysdep_pcibios_write_config_dword(unsigned int bus, unsigned int devfn, unsigned int where,
                                      unsigned int value)
{
    return pcibios_write_config_dword(bus & 0xFF, devfn & 0xFF, where & 0xFF, value);
}

unsigned int sysdep_get_pci_busnum(struct pci_dev *dev)
{
    return dev->bus->number;
}

unsigned int sysdep_get_pci_devfn(struct pci_dev *dev)
{
    return dev->devfn;
}

} // namespace cvamr
