// A test driver that claims the ICH2 modem function before cvamr is
// loaded, as a sound driver might.
#include "linux24/kernel.h"
#include "linux24/pci.h"

namespace
{
const struct pci_device_id ids[] = {
    {0x8086, 0x2446, (unsigned)PCI_ANY_ID, (unsigned)PCI_ANY_ID, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0},
};

int grab(struct pci_dev *dev, const struct pci_device_id *)
{
    printk(KERN_INFO "grabber: takes %s\n", dev->slot_name);
    return 0;
}

void give_up(struct pci_dev *dev)
{
    printk(KERN_INFO "grabber: gives up %s\n", dev->slot_name);
}

struct pci_driver grabber = {
    {nullptr, nullptr}, "grabber", ids, grab, give_up, nullptr, nullptr, nullptr, nullptr};
} // namespace

int init_module(void)
{
    return pci_register_driver(&grabber) > 0 ? 0 : -ENODEV;
}

void cleanup_module(void)
{
    pci_unregister_driver(&grabber);
}
