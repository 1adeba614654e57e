// STAND-IN for the card classes not built yet: a card of the PCI device
// base that finds its windows and connects its interrupt as every card
// does, but has no controller behind it: ModemOpen answers 4101 (no modem
// codec), so the core never streams through it.  Each card class replaces
// its card type here as it lands.
#ifndef MEROVIA_MODEM_CARD_STANDIN_STANDIN_CARD_H
#define MEROVIA_MODEM_CARD_STANDIN_STANDIN_CARD_H

#include "base/pci_device.h"

class StandInCard : public tAmrPciMoDevice
{
  public:
    StandInCard(pci_dev *dev, uint32_t deviceNumber, uint32_t type);
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t OnVirtualIRET(uint32_t context, uint32_t value) override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t GetTransferBuffers(void *&rxBuffer, uint32_t &rxBytes, void *&txBuffer,
                               uint32_t &txBytes) override;
    int32_t SetModemInputGain(int32_t value) override;
    int32_t SetModemAttenuation(int32_t value) override;
    int32_t SetAudioSource(int32_t value) override;
    int32_t SetAudioInVolume(int32_t value) override;
    int32_t SetAudioOutVolume(int32_t value) override;
    void PtcDpcProc(uint32_t context) override;
    void RingDpcProc(uint32_t context) override;

    uint32_t Type() const { return m_type; }

  private:
    uint32_t m_type;
};

#endif
