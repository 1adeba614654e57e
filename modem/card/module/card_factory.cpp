// The card factory.
#include "module/card_factory.h"

#include "ali/ali_card.h"
#include "als300/als300_card.h"
#include "ich/ich_card.h"
#include "nvidia/nvidia_card.h"
#include "philips/philips_card.h"
#include "realtek/realtek_card.h"
#include "sis/sis_card.h"
#include "sis960/sis960_card.h"
#include "via/via_card.h"

VModemLine *create_amrmo_card(uint32_t type, pci_dev *dev)
{
    VModemLine *card = nullptr;
    switch (type) {
    case 1:
        card = new t300pMOCard(dev, 0); // "ALS300+"
        break;
    case 2:
        card = new VIA3058MOCard(dev, 0); // "VIA3058"
        break;
    case 5:
        card = new VALI5457Card(dev, 0); // "ALI5457/9"
        break;
    case 6:
        card = new VSISMOCard(dev, 0); // "SiS630"
        break;
    case 7:
        card = new V960MOCard(dev, 0); // "SiS960"
        break;
    case 8:
        card = new VICHMOCard(dev, 0); // "ICH"
        break;
    case 10:
        card = new RTL8197Card(dev, 0); // "RealTek8101"
        break;
    case 11:
        card = new VNVidiaCard(dev, 0); // "NvidiaMCP"
        break;
    case 12:
        card = new PhilipsPCICard(dev, 0); // "Philips"
        break;
    default:
        return nullptr;
    }
    if (!card)
        return nullptr;
    if (register_pexan_card(card) != 0) {
        delete card;
        return nullptr;
    }
    return card;
}

void delete_amrmo_card(VModemLine *card)
{
    if (!card)
        return;
    unregister_pexan_card(card);
    delete card;
}
