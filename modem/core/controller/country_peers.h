// What the country parameters use of the rest of the core: the stream-side
// S-register access of the controller (modem 0) and the stream layer's
// hardware property calls.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_PEERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_PEERS_H

#ifdef __cplusplus
extern "C" {
#endif

int QRBMDM_GetSRegister(int modem, unsigned short reg);
int QRBMDM_PutSRegister(int modem, unsigned short reg, int value);
int HW_SetProp(unsigned int number, unsigned int value);
unsigned int HW_GetProp(unsigned int number);

#ifdef __cplusplus
}
#endif

#endif
