#include "controller/comx.h"

// Zero-initialised: no controller registered until the port creates one.
clModem *pModem[4];
