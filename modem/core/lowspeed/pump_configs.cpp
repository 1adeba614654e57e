// The low-speed pumps' built-in configurations (see lowspeed_pumps.h).
#include "lowspeed/lowspeed_pumps.h"

extern "C" {

const V22Config V22_CFG = {
    LS_ROLE_ANSWER, 2400, 2400, 0, 120000, 1.2589f, 0x5B, 0x06, 0, 1,
};

// The 0x06 that includes the answer tone in V22_CFG leaves it off here, where that bit is 0x01.
const V32Config V32_CFG = {
    LS_ROLE_ORIGINATE, 14400, 14400, 0, 120000, 0.3f, 0x8B, 0x06, 0, 0, 0, 0, 0, 0,
};

const B103Config B103_CFG = {
    LS_ROLE_LOCAL_LOOP, 300, 300, 0, 0, 1.0f, 0, 0x04, 0, 0,
};
}
