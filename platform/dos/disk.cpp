// The BIOS disk service and the DOS file functions.  Neither has a disk or
// a file system behind it yet: every request answers "invalid function".
#include "machine_internal.h"

namespace dos
{

void int13(Regs &r)
{
    r.set_ah(0x01);
    r.carry = true;
}

void int21(Regs &r)
{
    r.ax = 0x0001;
    r.carry = true;
}

} // namespace dos
