// STAND-IN for the DC remover: received samples pass unchanged.
#include "lowspeed/dc_remover.h"

extern "C" {
void DCR_setActive(int) {}
void DCR_reset(int, int, int, int, int, int) {}
}
