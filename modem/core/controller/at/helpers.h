// The controller's helper objects: adaptive answer, the allowed-number
// list, the escape-sequence detector, the user-defined diagnostic listing
// and the dialled-number blacklist.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_HELPERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_HELPERS_H

#include "controller/at/adaptive.h"
#include "controller/at/allowlist.h"
#include "controller/at/blacklist.h"
#include "controller/at/commandud.h"
#include "controller/at/escape.h"

#endif
