// Test module: its start requests a module that links against its export.
#include "linux24/kernel.h"

extern "C" int requester_value(void)
{
    return 42;
}
EXPORT_SYMBOL(requester_value);

extern "C" int init_module(void)
{
    return request_module("requested");
}

extern "C" void cleanup_module(void) {}
