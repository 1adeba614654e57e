// The card factory: the only place that names the card classes.  Builds
// the card of a matched table row's type for a PCI function, registers it
// with the core, and takes it back.  Process context (probe and remove).
#ifndef MEROVIA_MODEM_CARD_MODULE_CARD_FACTORY_H
#define MEROVIA_MODEM_CARD_MODULE_CARD_FACTORY_H

#include "pexan_card.h"

struct pci_dev;

// The card, registered with the core; null for a type without a class, a
// card that could not be allocated or one the core refused (destroyed).
VModemLine *create_amrmo_card(uint32_t type, pci_dev *dev);
// Unregisters the card from the core, then destroys it; null is ignored.
void delete_amrmo_card(VModemLine *card);

#endif
