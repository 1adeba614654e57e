// The hardware instance of one modem port: the card's client.  It binds the
// registered card, builds the start record, converts the card's sample
// streams to and from the modem's 16-bit samples at its base rate (the
// converters "MI" and "MO", voice "VI" and "VO"), keeps the hardware
// properties that belong to this layer and passes every other number to the
// card, dials pulse digits on a kernel timer and runs starts and stops from
// a command queue in task context.
//
// Callers: the service table (controller's task); the card's OnInterrupt
// and the sample calls it leads to run in the card's bottom half.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_INSTANCE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_INSTANCE_H

#include <stdint.h>

#include "controller/hw/hw_converter.h"
#include "controller/hw/qrbhal.h"
#include "controller/os/kobject.h"
#include "controller/os/sysdep.h"
#include "pexan_card.h"

// Hardware property numbers this layer keeps.
enum HwProperty {
    kHwPropCaps = 0,
    kHwPropRing = 1,
    kHwPropHook = 2,
    kHwPropCallerId = 3,
    kHwPropPeriod = 4,
    kHwPropCallback = 5,
    kHwPropSpeaker = 6,
    kHwPropBaseRate = 7,
    kHwPropTxLevel = 8,
    kHwPropRxAccepted = 9,
    kHwPropRxLevel = 10,
    kHwPropCardDelay = 11,
    kHwPropVoice = 16,
    kHwPropAudioFirst = 17,
    kHwPropAudioLast = 20,
    kHwPropDevice = 26,
    kHwPropPulseMake = 32,
    kHwPropPulseBreak = 33,
    kHwPropPulseDigit = 34,
    kHwPropKept35 = 35,
    kHwPropKept36 = 36,
    kHwPropKept37 = 37,
    kHwPropCardDelayOffset = 44,
    kHwPropSampling = 47,
    kHwPropRefillSilence = 58,
    kHwPropTxPosition = 76,
};

class ModemInstance;
typedef void (*ModemInstanceEnd)(ModemInstance *instance);

class ModemInstance final : public KernelObject, public VPexanHWClient
{
  public:
    ModemInstance(const QRBPORTDATA *port, uintptr_t user, ModemInstanceEnd end);
    ~ModemInstance();
    // Whether the constructor bound a card (or runs without one by option)
    // and got its work buffers.
    int Ready() const { return m_ready; }

    int32_t Destroy();
    int32_t Start(const STARTPARAM *start);
    int32_t Stop();
    uintptr_t GetProp(uint32_t n);
    int32_t SetProp(uint32_t n, uintptr_t value);
    int32_t Read(int16_t *samples, uint32_t count);
    int32_t Write(const int16_t *samples, uint32_t count);
    int32_t PlayVoice(const int16_t *samples, uint32_t count);
    int32_t CaptureVoice(int16_t *samples, uint32_t count);

    int PexanInquire();
    VModemLine *Card() const { return m_card; }
    int Running() const { return m_running; }
    // Bytes queued toward the card; overruns seen on the sample path.
    uint32_t TxQueued();
    uint32_t Overruns() const { return m_overruns; }
    // Receive reads that had to be filled out with silence while running.
    uint32_t Gaps() const { return m_gaps; }

    ModemInstance *m_next = nullptr;

    // VPexanHWClient
    int32_t OnAudioOpen(uint32_t format) override;
    int32_t OnAudioClose() override;
    int32_t OnAudioReset() override;
    int32_t ConfirmFormat(uint32_t format) override;
    int32_t OnInterrupt(uint32_t context, uint32_t flags) override;
    int32_t OnPutData(const void *data, uint32_t bytes) override;
    int32_t OnGetData(void *data, uint32_t bytes) override;
    int32_t GetModemDevInfo(void *record, uint32_t size) override;
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    void OnCardRemoved() override;
    int32_t AudioMuteOnOff(int32_t on) override;

  private:
    enum Command { kCmdStart = 1, kCmdStop = 2 };
    static void RunCommands(void *self);
    static void PulseTimer(unsigned long self);
    void Queue(int command);
    void Teardown();
    void Drain();
    void DoStart();
    void DoStop();
    void CalculateStartParameters();
    int32_t ReallyOpenPexan();
    int32_t FinishPexanSetup(tagPEXANINFOSTRUCT *info);
    void ReleaseStreams();
    void PrimeTransmit();
    void ServicePeriod(uint32_t flags);
    void PutModemData();
    void PulseStep();
    uintptr_t CardGet(uint32_t n);
    int32_t CardSet(uint32_t n, uintptr_t value);

    ModemInstanceEnd m_end;
    const QRBPORTDATA *m_port;
    uintptr_t m_user;
    VModemLine *m_card = nullptr;
    int m_bound = 0;
    int m_ready = 0;
    uint32_t m_caps = 0;

    // "HALDriver" options
    uint32_t m_optTimers, m_optTracking, m_optNoHWD, m_optRateIn, m_optRateOut;
    uint32_t m_optDebSignMem, m_optNoMix, m_optESSM, m_optNoMMX;

    uint8_t *m_work1 = nullptr; // 4096 bytes each
    uint8_t *m_work2 = nullptr;

    STARTPARAM m_sp;
    STARTPARAM m_pendingSp;
    SAMPLING m_sampling;
    uint32_t m_rxRate = 0, m_txRate = 0, m_rxChannels = 1, m_txChannels = 2;
    tagPEXANINFOSTRUCT m_info;
    uint32_t m_rxPeriodBytes = 0, m_txPeriodBytes = 0;
    VConverter *m_mi = nullptr, *m_mo = nullptr, *m_vi = nullptr, *m_vo = nullptr;
    VQueue *m_rxq = nullptr, *m_txq = nullptr;
    volatile int m_running = 0;
    uint32_t m_countdown = 0;
    uint32_t m_overruns = 0;
    uint32_t m_gaps = 0;

    // Command queue, run in task context.
    int m_commands[8];
    uint32_t m_cmdHead = 0, m_cmdCount = 0;
    sysdep_task *m_task = nullptr;
    volatile int m_taskQueued = 0;
    volatile int m_dying = 0;
    int m_tornDown = 0;

    // Kept properties.
    uintptr_t m_ring = 0, m_hook = 1, m_cid = 0, m_ptcSize = 160;
    QrbHalInterruptFn m_callback = nullptr;
    uintptr_t m_speaker = 0, m_txLevel = 0, m_rxLevel = 0, m_voice = 0;
    uintptr_t m_audio[4] = {0, 0, 0, 0};
    uintptr_t m_pulseMake = 40, m_pulseBreak = 60, m_kept35 = 0, m_kept36 = 0, m_kept37 = 0;
    uint32_t m_sampling47 = 0;

    // Pulse dialler.
    sysdep_timer *m_pulseTimer = nullptr;
    volatile int m_pulseActive = 0;
    int m_pulsesLeft = 0;
    int m_pulseInBreak = 0;
};

// The registered card and its usage count (hw_entry.cpp).
VModemLine *HwRegisteredCard();
void HwCardUsed();
void HwCardReleased();

#endif
