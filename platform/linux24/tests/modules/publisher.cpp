// Test module: publishes a table under the inter-module name
// "publisher-table" and withdraws it when it leaves, unless keep=1.
#include "linux24/kernel.h"

static int keep = 0;
MODULE_PARM(keep, "i");

namespace
{

struct Table {
    int (*twice)(int);
};

int twice(int x)
{
    return 2 * x;
}

const Table table = {twice};

} // namespace

extern "C" int init_module(void)
{
    inter_module_register("publisher-table", THIS_MODULE, &table);
    return 0;
}

extern "C" void cleanup_module(void)
{
    if (!keep)
        inter_module_unregister("publisher-table");
}
