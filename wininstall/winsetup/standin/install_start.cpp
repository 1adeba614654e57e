// Stand-in: the installation start (video mode choice, boot manager on the
// NT family, start files on Windows 9x, reboot) is not built yet.  It
// changes nothing and reports failure.
#include "setup.h"

namespace winsetup
{

int InstallStart()
{
    return 1;
}

} // namespace winsetup
