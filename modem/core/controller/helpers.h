// The controller's helper objects: adaptive answer, the allowed-number
// list, the escape-sequence detector, the user-defined diagnostic listing
// and the dialled-number blacklist.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HELPERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HELPERS_H

#include "controller/adaptive.h"
#include "controller/allowlist.h"
#include "controller/blacklist.h"
#include "controller/commandud.h"
#include "controller/escape.h"

#endif
