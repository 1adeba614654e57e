// Test module: needs a symbol that nobody exports.
#include "linux24/kernel.h"

extern "C" int symbol_nobody_exports(void);

extern "C" int init_module(void)
{
    return symbol_nobody_exports();
}

extern "C" void cleanup_module(void) {}
