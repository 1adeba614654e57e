#include "merovia/xext.h"
#include "merovia/emu.h"

extern "C" {
#include <X11/extensions/xf86dga1.h>
}

namespace xext
{
namespace
{
const emu::DgaDesc *emulatedDga()
{
    const emu::Machine *m = emu::machine();
    return m && m->dga ? &*m->dga : nullptr;
}
} // namespace

bool dgaQueryExtension(Display *display)
{
    if (emulatedDga())
        return true;
    int event = 0, error = 0;
    return display && XF86DGAQueryExtension(display, &event, &error);
}

bool dgaQueryDirectVideo(Display *display, int screen, int *flags)
{
    if (const emu::DgaDesc *d = emulatedDga()) {
        *flags = d->direct ? kDgaDirectPresent : 0;
        return true;
    }
    *flags = 0;
    return display && dgaQueryExtension(display) && XF86DGAQueryDirectVideo(display, screen, flags);
}

bool dgaGetVideo(Display *display, int screen, unsigned long *base, int *width, int *bankSize,
                 int *ramSize)
{
    if (const emu::DgaDesc *d = emulatedDga()) {
        *base = d->base;
        *width = d->width;
        *bankSize = d->bankSize;
        *ramSize = d->ramSize;
        return true;
    }
    unsigned int address = 0;
    if (!display || !dgaQueryExtension(display) ||
        !XF86DGAGetVideoLL(display, screen, &address, width, bankSize, ramSize))
        return false;
    *base = address;
    return true;
}

} // namespace xext
