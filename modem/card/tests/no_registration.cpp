// The core's registration calls (cvmdm exports them), for the tests that
// link the card code in without the core: the module's factory is linked
// but not used there.
#include "pexan_card.h"

extern "C" {
int register_pexan_card(VModemLine *)
{
    return 0;
}
int unregister_pexan_card(VModemLine *)
{
    return 0;
}
}
