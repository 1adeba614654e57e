// The core module cvmdm: its parameters and its start and stop.  Start
// brings up the country record, the registry emulation and the modem tty
// driver (which creates the one controller); stop takes them down in the
// reverse order.
#include "linux24/kernel.h"

#include "controller/country/country.h"
#include "controller/registry/registry.h"
#include "controller/tty/cvtty.h"

// The loader sets the parameters by their names in the symbol table.
static int country_code = -1;
static char *country = const_cast<char *>("USA");
static char *country_file = const_cast<char *>("/etc/country.dat");

// Passed to modem_init, which has no use for it.
static int debug = 0;

MODULE_PARM(country_code, "i");
MODULE_PARM_DESC(country_code, "Country code (T.35): 0-255, default=181 (USA)");
MODULE_PARM(country, "s");
MODULE_PARM_DESC(country, "Country name, default=`USA'");
MODULE_PARM(country_file, "s");
MODULE_PARM_DESC(country_file, "Country dat file, default /etc/country.dat");
MODULE_DESCRIPTION("Corvane Soft Modem");

extern "C" int modem_init(int, const char *file, int code, const char *name)
{
    if (!init_country_set(file, code, name))
        return -1;
    if (reg_init() != 0)
        return -1;
    if (cvtty_init() != 0) {
        reg_exit();
        return -1;
    }
    return 0;
}

extern "C" void modem_exit(void)
{
    cvtty_exit();
    reg_exit();
}

int init_module(void)
{
    return modem_init(debug, country_file, country_code, country);
}

void cleanup_module(void)
{
    modem_exit();
}
