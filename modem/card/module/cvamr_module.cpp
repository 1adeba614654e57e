// The card driver module cvamr: its parameters, the PCI id table, module
// start and stop, probe and remove, and the module use count.  Loaded after
// cvmdm; start, probe and remove run in process context.
#include "base/card_sysdep.h"
#include "module/card_factory.h"

#include "linux24/kernel.h"
#include "linux24/pci.h"

MODULE_DESCRIPTION("Corvane AMR/MC'97 modem card driver (ICH, 440MX, nVidia MCP, VIA, SiS, ALi, "
                   "ALS300+ and RealTek boards)");
MODULE_AUTHOR("Corvane Ltd.");
MODULE_LICENSE("Proprietary");
LINUX24_MODINFO(kernel_version, "kernel_version=2.4.18-5mrvsmp");

static unsigned short vendor = 0;
static unsigned short device = 0;
MODULE_PARM(vendor, "h");
MODULE_PARM_DESC(vendor, "Vendor ID");
MODULE_PARM(device, "h");
MODULE_PARM_DESC(device, "Device ID");

namespace
{

#define AMRMO_ROW(v, d, type)                                                                      \
    {                                                                                              \
        v, d, (unsigned)PCI_ANY_ID, (unsigned)PCI_ANY_ID, 0, 0, type                               \
    }
#define AMRMO_MODEM_ROW(v, d, type)                                                                \
    {                                                                                              \
        v, d, (unsigned)PCI_ANY_ID, (unsigned)PCI_ANY_ID, 0x070300, 0x00FF00, type                 \
    }

const struct pci_device_id amrmo_pci_tbl[] = {
    AMRMO_ROW(0x1131, 0x3400, 12),
    AMRMO_ROW(0x10EC, 0x8197, 10),
    AMRMO_ROW(0x10B9, 0x5459, 5),
    AMRMO_ROW(0x163C, 0x5459, 5),
    AMRMO_ROW(0x10A5, 0x5459, 5),
    AMRMO_ROW(0x4005, 0x0308, 1),
    AMRMO_ROW(0x1055, 0x9178, 8),
    AMRMO_ROW(0x1022, 0x7446, 8),
    AMRMO_ROW(0x10DE, 0x01C1, 11),
    AMRMO_ROW(0x8086, 0x2416, 8),
    AMRMO_ROW(0x8086, 0x2426, 8),
    AMRMO_ROW(0x8086, 0x7196, 8),
    AMRMO_ROW(0x8086, 0x2446, 8),
    AMRMO_ROW(0x8086, 0x2486, 8),
    AMRMO_ROW(0x1106, 0x3068, 2),
    AMRMO_MODEM_ROW(0x1039, 0x7013, 6),
    AMRMO_MODEM_ROW(0x1039, 0x7018, 7),
    AMRMO_ROW(0x10B9, 0x5457, 5),
    {0, 0, 0, 0, 0, 0, 0},
};

const char *const card_names[] = {
    "(none)", "ALS300+", "VIA3058", "ALI1535",     "ALI1535",   "ALI5457/9", "SiS630",
    "SiS960", "ICH",     "ICH4",    "RealTek8101", "NvidiaMCP", "Philips",
};

int amrmo_probe(struct pci_dev *dev, const struct pci_device_id *id)
{
    uint32_t type = (uint32_t)id->driver_data;
    printk(KERN_INFO "amrmo: probe %04x:%04x %s : %s card...\n", id->vendor, id->device, dev->name,
           type < sizeof card_names / sizeof card_names[0] ? card_names[type] : "");
    if ((vendor && vendor != id->vendor) || (device && device != id->device)) {
        printk(KERN_WARNING "force configured for only %04x/%04x cards.\n", vendor, device);
        return -ENODEV;
    }
    if (pci_enable_device(dev))
        return -ENODEV;
    VModemLine *card = create_amrmo_card(type, dev);
    if (!card)
        return -ENODEV;
    pci_set_drvdata(dev, card);
    return 0;
}

void amrmo_remove(struct pci_dev *dev)
{
    delete_amrmo_card(static_cast<VModemLine *>(pci_get_drvdata(dev)));
    pci_set_drvdata(dev, nullptr);
}

struct pci_driver amrmo_pci_driver = {
    {nullptr, nullptr},
    "cvamrmo",
    amrmo_pci_tbl,
    amrmo_probe,
    amrmo_remove,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

void amr_mod_usage_increase()
{
    MOD_INC_USE_COUNT;
}

void amr_mod_usage_decrease()
{
    MOD_DEC_USE_COUNT;
}

int init_module(void)
{
    if (!pcibios_present())
        return -ENODEV;
    printk(KERN_INFO "Corvane AMRMO modem.\n");
    // Devices of the table that a driver loaded earlier holds (a sound
    // driver that claimed the modem function, say) are taken from it.
    struct pci_dev *dev;
    pci_for_each_dev(dev)
    {
        if (!pci_match_device(amrmo_pci_tbl, dev) || !dev->driver)
            continue;
        struct pci_driver *other = pci_dev_driver(dev);
        if (other && other->remove)
            other->remove(dev);
        dev->driver = nullptr;
    }
    if (pci_register_driver(&amrmo_pci_driver) == 0) {
        pci_unregister_driver(&amrmo_pci_driver);
        return -ENODEV;
    }
    return 0;
}

void cleanup_module(void)
{
    pci_unregister_driver(&amrmo_pci_driver);
}
