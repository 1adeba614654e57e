// The interface layer's six per-slot tables of adapter functions, one
// slot per modem half (VmiSlot), and the direction each slot runs.  Only
// the interface layer includes it (and its tests).
#ifndef MEROVIA_MODEM_FAX_VMI_VMI_ADAPTERS_H
#define MEROVIA_MODEM_FAX_VMI_VMI_ADAPTERS_H

#include "vmi/vmi.h"

// Non-zero: the modem was created and the adapter parameters set.
typedef int (*VmiCreate)(VMI_MODEM_STATE *state, const void *config);
typedef void (*VmiDelete)(VMI_MODEM_STATE *state);
typedef int (*VmiStatus)(VMI_MODEM_STATE *state, FAX_MODEM_STATUS *status);
typedef int (*VmiControl)(VMI_MODEM_STATE *state, const FAX_MODEM_CONTROL *control);
// The modem's text for a message number; empty beyond its table.
typedef const char *(*VmiMessage)(VMI_MODEM_STATE *state, int message);
// Runs the modem on the symbol buffer and the block; answers the symbols
// it took (transmitters) or gave (receivers), -1 for the null modem, and
// sets the modem's status word.
typedef int (*VmiProcess)(VMI_MODEM_STATE *state, float *samples, int *sampleCount,
                          uint32_t *status);

extern const VmiCreate vxx_create[VMI_SLOTS];
extern const VmiDelete vxx_delete[VMI_SLOTS];
extern const VmiStatus vxx_status[VMI_SLOTS];
extern const VmiControl vxx_control[VMI_SLOTS];
extern const VmiMessage vxx_message[VMI_SLOTS];
extern const VmiProcess vxx_process[VMI_SLOTS];

enum VmiDirection { VMI_BOTH = 0, VMI_TRANSMIT = 1, VMI_RECEIVE = 2 };

inline VmiDirection vmi_direction(int slot)
{
    return slot < VMI_SLOT_V21_TX ? VMI_BOTH : slot % 2 ? VMI_TRANSMIT : VMI_RECEIVE;
}

#endif
