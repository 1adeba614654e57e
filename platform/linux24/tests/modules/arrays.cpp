// A test module with array parameters of each kind, information texts and
// a device table of 40-byte records, as an ISA Plug-and-Play driver has.
#include "linux24/kernel.h"
#include "linux24/pci.h"

static int snd_index[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
static long snd_port[8] = {0xffff, -1, -1, -1, -1, -1, -1, -1};
static char *snd_id[8] = {nullptr};
MODULE_PARM(snd_index, "1-8i");
MODULE_PARM_DESC(snd_index, "Index value for the test card.");
MODULE_PARM(snd_port, "1-8l");
MODULE_PARM(snd_id, "1-8s");
MODULE_GENERIC_STRING(info_parm_snd_index, "enable:(snd_enable),allows:{{0,7}},unique");
MODULE_KERNEL_VERSION("2.4.18-5mrvsmp");

namespace
{
struct record {
    unsigned long driver_data;
    unsigned short vendor, function;
    struct {
        unsigned short vendor, function;
    } devs[8];
};
const struct record table[] = {
    {0, 0xE24A, 0x8816, {{0x0000, 0x0100}, {0x0003, 0x0100}, {0x0001, 0x0100}}},
    {0, 0, 0, {}},
};
} // namespace
MODULE_DEVICE_TABLE(isapnp, table);

int init_module(void)
{
    char line[256];
    int n = sprintf(line, "arrays:");
    for (int i = 0; i < 8; ++i)
        n +=
            sprintf(line + n, " %d/%lx/%s", snd_index[i], snd_port[i], snd_id[i] ? snd_id[i] : "-");
    printk(KERN_INFO "%s\n", line);
    return 0;
}

void cleanup_module(void) {}
