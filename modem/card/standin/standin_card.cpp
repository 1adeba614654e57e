// STAND-IN card (see standin_card.h).
#include "standin/standin_card.h"

// Answers the card interface without touching a controller: opening is refused, transfers have no
// buffers, and controls and interrupts report 0.
StandInCard::StandInCard(pci_dev *dev, uint32_t deviceNumber, uint32_t type)
    : tAmrPciMoDevice(dev, deviceNumber), m_type(type)
{
}

int32_t StandInCard::ModemOpen(VPexanHWClient *, VModemLine *&card)
{
    // Cleared before the refusal, so the caller is not left holding an earlier card pointer.
    card = nullptr;
    return kPexanNoModemCodec;
}

int32_t StandInCard::OnVirtualIRET(uint32_t, uint32_t)
{
    return 0;
}

int32_t StandInCard::OnHardwareInterrupt(uint32_t, uint32_t)
{
    return 0;
}

int32_t StandInCard::IoControl(QRBUSBEXCHANGE *)
{
    return -1;
}

int32_t StandInCard::GetTransferBuffers(void *&rxBuffer, uint32_t &rxBytes, void *&txBuffer,
                                        uint32_t &txBytes)
{
    // Pointers and sizes are cleared together, so a caller that ignores the 0 result still finds
    // no memory to stream through.
    rxBuffer = txBuffer = nullptr;
    rxBytes = txBytes = 0;
    return 0;
}

int32_t StandInCard::SetModemInputGain(int32_t)
{
    return 0;
}
int32_t StandInCard::SetModemAttenuation(int32_t)
{
    return 0;
}
int32_t StandInCard::SetAudioSource(int32_t)
{
    return 0;
}
int32_t StandInCard::SetAudioInVolume(int32_t)
{
    return 0;
}
int32_t StandInCard::SetAudioOutVolume(int32_t)
{
    return 0;
}
void StandInCard::PtcDpcProc(uint32_t) {}
void StandInCard::RingDpcProc(uint32_t) {}
