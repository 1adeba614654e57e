// The nVidia MCP modem controller card (card type 11): the ICH card with
// codec access without the semaphore wait, ring detection by a receive
// ring kept running while the card is idle, a periodic write through the
// audio function's codec window, its own power-down and resume of the PCI
// function, and 16-bit writes of the global control register.
//
// Contexts: as the ICH card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_NVIDIA_NVIDIA_CARD_H
#define MEROVIA_MODEM_CARD_NVIDIA_NVIDIA_CARD_H

#include "ich/ich_card.h"

class VNVidiaCard : public VICHMOCard
{
  public:
    VNVidiaCard(pci_dev *dev, uint32_t deviceNumber);
    ~VNVidiaCard() override;

    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t Stop(int32_t how) override;
    int32_t OnResume() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t EnableRing(int32_t on) override;
    int32_t OnStart(tagPEXANINFOSTRUCT *info) override;
    int PowerOffProcedure(uint32_t mask) override;
    uint32_t OnTest() override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    virtual int CardQueryPowerProcedure();
    virtual void SetnTimer();
    virtual void CancelnVidiaTimer();

    int bIsAudioDeviceReady();
    int WriteModemACRegisterUsingAudio(uint8_t reg, uint16_t value, uint32_t &worst);
    int RingDetectDmaInStart();
    void RingDetectDmaInStop();

    uint32_t RingInterrupts() const { return m_ringInterrupts; }
    int32_t HookState() const { return m_hookState; }

  private:
    // 0x50 := 2, audio window 0xD4 := 0, a read of 0xD4, 0x50 := 0; the
    // last write's result.
    int AudioPathSequence();
    int WakeAllowed();
    // Port of a codec register in the modem function's codec window.
    uint16_t CodecPort(uint8_t reg);

    uint32_t m_saved[5] = {}; // configuration 0x10, 0x14, 0x18, 0x04, 0x3C
    int m_savedValid = 0;
    int m_audioUsable = 0;
    uint32_t m_audioIo1 = 0, m_audioIo2 = 0, m_audio18 = 0, m_audioCommand = 0;
    uint32_t m_audioInterrupt = 0, m_audio48 = 0;
    int m_audioPath = 0;
    uint32_t m_ringInterrupts = 0;
    int m_ringTimer = 0;
    uint32_t m_resumeCount = 0;
    uint32_t m_bar0 = 0;
};

#endif
