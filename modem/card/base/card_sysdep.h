// The card module's own kernel wrappers (the core module has its own,
// different set): delays, console, pages, bus addresses, the shared
// interrupt, the immediate bottom half and PCI BIOS configuration access.
// The card classes reach the kernel only through these and the core's
// services.  Names are the card module's; they stay inside it.
#ifndef MEROVIA_MODEM_CARD_BASE_CARD_SYSDEP_H
#define MEROVIA_MODEM_CARD_BASE_CARD_SYSDEP_H

struct pci_dev;
struct tq_struct;
struct pt_regs;

namespace cvamr
{

typedef void (*sysdep_irq_handler)(int irq, void *cookie, struct pt_regs *regs);
typedef void (*sysdep_bh_routine)(void *data);

void sysdep_mdelay(unsigned long ms);
void sysdep_udelay(unsigned long us);
void sysdep_console_print(const char *text);
unsigned long sysdep_get_free_pages(unsigned int order);
void sysdep_free_pages(unsigned long address, unsigned int order);
unsigned long sysdep_virt_to_phys(void *address);
int sysdep_request_irq(unsigned int irq, sysdep_irq_handler handler, const char *name,
                       void *cookie);
void sysdep_free_irq(unsigned int irq, void *cookie);
// A zeroed task entry with routine and data, or null when memory is short.
struct tq_struct *sysdep_create_bh(sysdep_bh_routine routine, void *data);
// Queues the task once on the immediate queue and marks that bottom half;
// null is ignored.
void sysdep_request_bh(struct tq_struct *task);
// Takes a still queued task off the queue, then frees it; null is ignored.
void sysdep_delete_bh(struct tq_struct *task);
int sysdep_pcibios_read_config_byte(unsigned int bus, unsigned int devfn, unsigned int where,
                                    unsigned char *value);
int sysdep_pcibios_read_config_word(unsigned int bus, unsigned int devfn, unsigned int where,
                                    unsigned short *value);
int sysdep_pcibios_read_config_dword(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned int *value);
int sysdep_pcibios_write_config_byte(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned char value);
int sysdep_pcibios_write_config_word(unsigned int bus, unsigned int devfn, unsigned int where,
                                     unsigned short value);
int sysdep_pcibios_write_config_dword(unsigned int bus, unsigned int devfn, unsigned int where,
                                      unsigned int value);
unsigned int sysdep_get_pci_busnum(struct pci_dev *dev);
unsigned int sysdep_get_pci_devfn(struct pci_dev *dev);

} // namespace cvamr

// The module use count, kept while the core holds a card open.
void amr_mod_usage_increase();
void amr_mod_usage_decrease();

#endif
