// Text dump of the registry emulation's tree, for development and tests: one
// "[path]" line per key, then its values as `"name" = type data` lines
// ("@" for a key's own value).  User-space code only.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_TOOLS_REGISTRY_DUMP_H
#define MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_TOOLS_REGISTRY_DUMP_H

#include <string>

// The whole tree below the root; empty while the registry is not open.
std::string registry_dump_text();

#endif
