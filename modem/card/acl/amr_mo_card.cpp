// The AC-link modem card.
#include "acl/amr_mo_card.h"

#include "base/card_sysdep.h"
#include "controller/registry/registry.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

using namespace cvamr;

namespace
{

// Option opens this group for its lookups, so the settings that InitHw reads by name must live
// under it.
const char kGroup[] = "HWDriver";

uint32_t now_ms()
{
    return sysdep_get_utime() / 1000;
}

void write_text(const char *name, const char *text)
{
    VDNKey key;
    key.sWrite(nullptr, name, text);
}

} // namespace

// From construction on, m_codec points either at the embedded m_stub or at a heap codec made by
// InitHw. That is why the methods below call through it without a null check, even before the card
// is opened.
tAmrMoCard::tAmrMoCard(pci_dev *dev, uint32_t deviceNumber)
    : tAmrPciMoDevice(dev, deviceNumber), m_codec(&m_stub)
{
}

tAmrMoCard::~tAmrMoCard()
{
    SetStubCodec();
}

// Returns the card to its codec-less state: frees the heap codecs and points m_codec at the stub
// again. Repeated calls do no harm, since m_audio is nulled and a stub pointer is skipped.
void tAmrMoCard::SetStubCodec()
{
    // The stub is a member of the card, so passing it to delete would corrupt the heap.
    if (m_codec && m_codec != &m_stub)
        delete m_codec;
    m_codec = &m_stub;
    delete m_audio;
    m_audio = nullptr;
}

uint32_t tAmrMoCard::Option(const char *name, uint32_t def)
{
    VParametersKey key(kGroup);
    return (uint32_t)key.dwGet(name, def);
}

// ---- opening: the link and its codecs -------------------------------------------------------

int tAmrMoCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    // This version reports neither codec and returns 0, which InitHw takes as failure and turns
    // into result 1.
    primaryPresent = secondaryPresent = 0;
    return 0;
}

// Finds the modem codec, primary slot first, then secondary, and brings it up. Returns 0 on
// success, 1 when the I/O space or the probe object is not to be had, and kPexanNoModemCodec when
// neither slot holds a modem. OnResume runs it too, so it has to start cleanly over codecs that
// already exist.
int32_t tAmrMoCard::InitHw()
{
    // The published texts are reset before probing, so a failed attempt does not leave the details
    // of an earlier codec behind.
    write_text("Info.AC", "Not present");
    write_text("Info.MC", "Not present");
    write_text("Info.MC.Details", "");
    SetStubCodec();
    m_config.Control(2, 1);
    int32_t result = 0;
    int primary = 0, secondary = 0;
    const char *slot_text = "Pri";
    tGenericModemCodec *found = nullptr;
    if (!InitializeIOSpace(primary, secondary)) {
        result = 1;
    } else {
        // One generic codec object serves as the probe for both slots. It either becomes m_codec
        // or is released by the delete near the end.
        found = new tGenericModemCodec(this);
        int modem_slot = -1;
        bool want_secondary = true;
        if (!found) {
            result = 1;
        } else if (primary) {
            SetSelect(kPrimaryCodec);
            int type = DetectCodecType(found, nullptr);
            // Types 1, 2 and 4 get an audio codec object here, and types 3 and 4 count as a modem
            // below. Type 4 is therefore both, and a single primary codec can fill m_audio as well
            // as m_codec.
            if (type == 1 || type == 2 || type == 4) {
                m_audio = new tAudioCodec(this, kPrimaryCodec);
                if (m_audio) {
                    m_audio->m_vendorId = found->m_vendorId;
                    // The fourth element is copied along with the three letters because the array
                    // is printed with %s and needs its terminator.
                    for (int i = 0; i < 4; ++i)
                        m_audio->m_letters[i] = found->m_letters[i];
                    char text[32];
                    sysdep_sprintf(text, "%s-%lX", found->m_letters,
                                   (unsigned long)(found->m_vendorId & 0xFF));
                    write_text("Info.AC", text);
                }
            }
            if (type == 3 || type == 4) {
                modem_slot = kPrimaryCodec;
                want_secondary = false;
            }
            // A bound of -1 records a failed calibration, which would make CalibrateMaxAcRdWrLoops
            // give up at once. Going back to 0 lets the secondary codec be measured afresh.
            if (type == 0 && m_loopBound == -1)
                m_loopBound = 0;
        }
        if (found && want_secondary && secondary) {
            SetSelect(kSecondaryCodec);
            int type = DetectCodecType(found, nullptr);
            if (type == 3 || type == 4) {
                modem_slot = kSecondaryCodec;
            } else if (primary) {
                // The secondary slot had no modem, so the primary is selected and detected again;
                // otherwise the selection and the contents of found would still belong to the
                // secondary.
                SetSelect(kPrimaryCodec);
                DetectCodecType(found, nullptr);
            }
        }
        if (found && modem_slot < 0) {
            result = kPexanNoModemCodec;
        } else if (found) {
            SetSelect(modem_slot);
            slot_text = modem_slot == kSecondaryCodec ? "Sec" : "Pri";
            char text[48];
            // With letters SIL, a vendor id ending in 0x22 and the secondary slot, this gives
            // "SIL-22(Sec)". Only the low byte of the id is shown.
            sysdep_sprintf(text, "%s-%lX(%s)", found->m_letters,
                           (unsigned long)(found->m_vendorId & 0xFF), slot_text);
            write_text("Info.MC", text);
            sysdep_sprintf(m_hwVersion, "%s-%lX(%s) on %s", found->m_letters,
                           (unsigned long)(found->m_vendorId & 0xFF), slot_text, PlatformName());
            tModemCodec *codec = found;
            if (found->m_letters[0] == 'S' && found->m_letters[1] == 'I' &&
                found->m_letters[2] == 'L') {
                tSiLabsCodec *sil = new tSiLabsCodec(this);
                // If this allocation fails, the generic codec is kept and drives the modem
                // instead.
                if (sil) {
                    sil->m_vendorId = found->m_vendorId;
                    for (int i = 0; i < 4; ++i)
                        sil->m_letters[i] = found->m_letters[i];
                    delete found;
                    codec = sil;
                }
            }
            // Ownership has passed to m_codec, or the object is already freed. Clearing the
            // pointer turns the delete below into a no-op.
            found = nullptr;
            m_codec = codec;
            // The options are read afresh on each successful detection and overwrite values
            // changed at run time. OnResume has to save m_keepState around InitHw for this reason.
            m_offset = Option("Offset", 0);
            m_lineCheck = Option("Opt.LineCheck", 0);
            m_addDelay = Option("AddDelay", 0);
            m_noWOR = Option("Opt.NoWOR", 0);
            m_audioOpt = Option("Opt.Audio", 0);
            m_redDelay = Option("RedDelay", 0);
            m_noD3Cold = Option("Opt.NoD3Cold", 0);
            m_keepState = Option("Opt.KeepState", 0);
            m_simulateS4 = Option("Opt.SimulateS4", 0);
            write_text("HWVersion", m_hwVersion);
            // The qualified call runs the register set's own Initialize, which is a different step
            // from the codec's Initialize(2) three lines on.
            m_codec->tAC97RegSet::Initialize();
            m_codec->SetSampleRate(9600);
            m_codec->PowerUp();
            m_codec->Initialize(2);
            char *details = nullptr;
            if (m_codec->Details(details) && details) {
                write_text("Info.MC.Details", details);
                // Details hands over a buffer that this caller must free.
                sysdep_free(details);
            }
        }
        delete found;
    }
    write_text("Info.Chipset", PlatformName());
    if (result != 0)
        DeinitHw();
    return result;
}

void tAmrMoCard::DeinitHw() {}

int32_t tAmrMoCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    m_pulseStarted = 0;
    int32_t r = tAmrPciMoDevice::ModemOpen(client, card);
    if (r != 0)
        return r; // a refused open changes nothing of the open card
    // Zero means not yet measured, so each open calibrates the register wait anew.
    m_loopBound = 0;
    r = InitHw();
    // A failed bring-up undoes the base class open and clears card, so the caller is not left
    // holding a card without a modem codec.
    if (r != 0) {
        ModemClose();
        card = nullptr;
    }
    return r;
}

int32_t tAmrMoCard::ModemClose()
{
    // The base class closes first, while m_codec still points at the real codec; only then is that
    // codec deleted.
    tAmrPciMoDevice::ModemClose();
    DeinitHw();
    SetStubCodec();
    return 0;
}

int32_t tAmrMoCard::Start(tagPEXANINFOSTRUCT *info)
{
    // Cleared before the base class starts the stream, so the longest handler time covers this run
    // only.
    m_longestMs = 0;
    return VModemLine::Start(info);
}

// Sets the loop limit for codec register access from one trial read. m_loopBound has three states:
// above 0 is measured, 0 is unmeasured and -1 is failed. Both outcomes are remembered, so the
// trial is not repeated until something sets the bound back to 0.
int tAmrMoCard::CalibrateMaxAcRdWrLoops()
{
    if (m_loopBound > 0)
        return 1;
    if (m_loopBound == -1)
        return 0;
    // A generous provisional limit has to be in place before the trial read, since zero would
    // still mean unmeasured.
    m_loopBound = 200000;
    uint16_t v = 0;
    uint32_t worst = 0;
    if (ReadACRegister(0x7C, v, worst)) {
        // Ten times the observed count plus a floor of 100: a worst of 40 gives a limit of 500,
        // and a worst of 0 still gives 100.
        m_loopBound = int32_t(worst * 10 + 100);
        return 1;
    }
    m_loopBound = -1;
    return 0;
}

const char *tAmrMoCard::PlatformName()
{
    return "Platform Name Unknown";
}

int tAmrMoCard::PrepareForAutomaticTest()
{
    m_autoTest = 1;
    return 1;
}

uint16_t tAmrMoCard::DevIO_acRead(uint8_t reg)
{
    unsigned long flags;
    // The codec access runs with interrupts off. The saved flags are put back instead of simply
    // enabling interrupts, so a caller that already had them off keeps them off.
    SaveFlags(flags);
    Cli();
    // This value is the answer if the read leaves v untouched.
    uint16_t v = 0xFFFF;
    m_codec->ReadRegister(reg, v);
    RestoreFlags(flags);
    return v;
}

void tAmrMoCard::DevIO_acWrite(uint8_t reg, uint16_t value)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    m_codec->WriteRegister(reg, value);
    RestoreFlags(flags);
}

void tAmrMoCard::PowerAudioOn() {}
int tAmrMoCard::PowerAudioOff()
{
    return 0;
}
void tAmrMoCard::CallDuringPTCProcessing() {}
int tAmrMoCard::SetCountryParameters(uint32_t value)
{
    return m_codec->SetCountryParameters(value);
}
void tAmrMoCard::OnWin2KHibernationRequired()
{
    // Holds until the next resume, which clears it, or until InitHw reads the option again.
    m_simulateS4 = 1;
}
int32_t tAmrMoCard::OnVirtualIRET(uint32_t, uint32_t)
{
    return 0;
}
int32_t tAmrMoCard::SetModemInputGain(int32_t)
{
    return 0;
}
int32_t tAmrMoCard::SetModemAttenuation(int32_t)
{
    return 0;
}
int32_t tAmrMoCard::SetAudioSource(int32_t)
{
    return 0;
}
int32_t tAmrMoCard::SetAudioInVolume(int32_t)
{
    return 0;
}
int32_t tAmrMoCard::SetAudioOutVolume(int32_t)
{
    return 0;
}

// ---- properties --------------------------------------------------------------------------------

int32_t tAmrMoCard::SetProp(uint32_t n, uintptr_t value)
{
    switch (n) {
    case 87:
        return SetCountryParameters((uint32_t)value);
    case 89: {
        uint32_t old = m_powerState;
        m_powerState = (uint32_t)value;
        // Only a change between zero and nonzero acts. Going from 0 to 3 suspends and from 3 to 0
        // resumes, while 1 to 3 just stores the new state.
        if (value && !old)
            OnSuspend();
        else if (!value && old)
            OnResume();
        return 1;
    }
    case 105:
        // Arms the periodic line check that OnPTCInterrupt performs, first due in one second. With
        // the option at 0 the request is accepted but nothing is armed.
        if (m_lineCheck) {
            m_lineCheckPeriod = 1000;
            m_nextLineCheck = now_ms() + 1000;
        }
        return 1;
    case 107:
        m_lineCheckSetting = (uint32_t)value;
        return 1;
    case 103:
        return 1;
    case 110:
        // Counterpart of OnDigitPulseDialing: the codec leaves pulse dialing only if a digit had
        // put it there.
        if (m_pulseStarted) {
            m_pulseStarted = 0;
            m_codec->StopPulseDialing();
        }
        return 1;
    case 114:
        return m_codec->Calibrate((uint32_t)value);
    default:
        return tAmrPciMoDevice::SetProp(n, value);
    }
}

uintptr_t tAmrMoCard::GetProp(uint32_t n)
{
    uint32_t caps = m_codec->GetCapabilities();
    switch (n) {
    case 0: {
        // The base value grows with the codec's capabilities: 0x18057 becomes 0x19057 with bit
        // 0x200, 0x318057 with bit 0x800 and 0x319057 with both.
        uint32_t v = 0x18057;
        if (caps & 0x200)
            v |= 0x1000;
        if (caps & 0x800)
            v |= 0x300000;
        return v;
    }
    case 44:
        return m_redDelay;
    case 80:
        return m_codec->m_vendorId;
    case 103:
        return m_prop103;
    case 104:
        return (uintptr_t)m_codec->GetCodecType();
    case 107:
        return m_lineCheckSetting;
    case 114:
        return (uintptr_t)m_codec->CalibrationStatus();
    case 115:
        return m_pulseDigitActive ? 0 : 1;
    case 118:
        // Three answers: 0 when the line cannot be judged, because the hook state is nonzero or
        // the codec lacks line sensing, 1 for a line present and 2 for none.
        if (m_hookState || !(caps & kCodecLineSensing))
            return 0;
        return m_codec->CheckForLinePresence() ? 1 : 2;
    case 119:
        if (m_hookState || !(caps & kCodecLoopCurrentSense))
            return 0;
        // The offset keeps a valid measurement apart from the 0 above: a reading of 0 is returned
        // as 4096, and a reading of 20 as 4116.
        return (m_codec->MeasureLoopCurrentSense() & 0xFFFF) + 4096;
    case 120:
        return m_prop120;
    default:
        return tAmrPciMoDevice::GetProp(n);
    }
}

// ---- diagnostics -----------------------------------------------------------------------------

int32_t tAmrMoCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    // The value is fetched for reads and writes only; a name request uses the data area for its
    // text.
    uint32_t value = b->code == kIoRead || b->code == kIoWrite ? IoValue(b) : 0;
    uint8_t reg = uint8_t(b->address & 0xFF);
    if (b->code == kIoRead) {
        switch (b->space) {
        case 0:
            IoAnswer(b, ReadPCIConfiguration(reg));
            return 0;
        case 2:
            // Codec registers are refused while suspended, here and in the other codec cases,
            // whereas PCI configuration and port access stay open.
            if (m_suspended)
                return -1;
            IoAnswer(b, DevIO_acRead(reg));
            return 0;
        case 12: {
            if (!m_audio || m_suspended)
                return -1;
            IoAnswer(b, m_audio->acRead(reg, 0xFFFF));
            return 0;
        }
        case 113:
            IoAnswer(b, (uint32_t)m_suspended);
            return 0;
        case 1024:
            IoAnswer(b, _inpd(b->address));
            return 0;
        default:
            IoAnswer(b, 0);
            return -1;
        }
    }
    if (b->code == kIoWrite) {
        switch (b->space) {
        case 0:
            WritePCIConfiguration(reg, value);
            return 0;
        case 2:
            if (m_suspended)
                return -1;
            DevIO_acWrite(reg, uint16_t(value));
            return 0;
        case 12: {
            if (!m_audio || m_suspended)
                return -1;
            unsigned long flags;
            SaveFlags(flags);
            Cli();
            m_audio->WriteRegister(reg, uint16_t(value));
            RestoreFlags(flags);
            return 0;
        }
        case 113:
            // Goes through the power property, so OnSuspend or OnResume runs exactly as for a real
            // power change. Any nonzero value is passed on as state 3.
            SetProp(89, value ? 3 : 0);
            return 0;
        case 114:
            AdjustPowerState((int32_t)value);
            return -1;
        case 1024:
            _outpd(b->address, value);
            return 0;
        default:
            return -1;
        }
    }
    if (b->code == kIoName) {
        static const char *const names[4] = {"PCI Configuration Space[4]", "Direct IO space[1]",
                                             "AC registers[2]", "Direct IO space[4]"};
        if (b->space > 3)
            return -1;
        const char *text = names[b->space];
        uint32_t need = (uint32_t)sysdep_strlen(text) + 1;
        // The caller's length is capped at the size of the data array, so an oversized length
        // cannot make the copy run past it.
        uint32_t room = b->length < sizeof b->data ? b->length : sizeof b->data;
        if (need <= room) {
            sysdep_strcpy(reinterpret_cast<char *>(b->data), text);
            b->length = need;
        } else if (room <= 1) {
            // One byte could hold nothing but the terminator, so no text is written.
            b->length = 0;
        } else {
            sysdep_strncpy(reinterpret_cast<char *>(b->data), text, room);
            // strncpy leaves no terminator when the text fills the room. With room for 10 bytes
            // the caller gets 9 characters and this zero.
            b->data[room - 1] = 0;
        }
        return 0;
    }
    return -1;
}

// ---- line, ring, periods ------------------------------------------------------------------------

int32_t tAmrMoCard::SetHookOn(int32_t state)
{
    int32_t r = VModemLine::SetHookOn(state);
    // A nonzero state disarms the periodic line check. Setting the state back to 0 does not rearm
    // it; that takes property 105.
    if (state)
        m_nextLineCheck = 0;
    return r;
}

void tAmrMoCard::ConnectSpeaker(int level)
{
    m_codec->SetSpeakerVolume(level);
    if (!m_audio)
        return;
    unsigned long flags;
    // The register is read, changed and written back as one unit, so an interrupt cannot alter it
    // in between.
    SaveFlags(flags);
    Cli();
    uint16_t phone = 0;
    m_audio->ReadRegister(0x0C, phone);
    // Bit 15 mutes the phone input. A nonzero level turns 0x8008 into 0x0008 and level 0 turns it
    // back; the volume bits below stay as they are.
    phone = uint16_t(level ? phone & ~0x8000 : phone | 0x8000);
    m_audio->WriteRegister(0x0C, phone);
    RestoreFlags(flags);
}

int32_t tAmrMoCard::SetSpeakerVolume(int32_t level)
{
    int32_t r = VModemLine::SetSpeakerVolume(level);
    // With a nonzero hook state only the base class hears of the new level and the codecs are left
    // alone.
    if (m_hookState == 0)
        ConnectSpeaker(m_speakerVolume);
    return r;
}

int32_t tAmrMoCard::OnDigitPulseDialing(int32_t digit)
{
    // Only the first real digit switches the codec to pulse dialing; later digits find the flag
    // set. A digit of -1 does not start it.
    if (digit != -1 && !m_pulseStarted) {
        m_pulseStarted = 1;
        m_codec->StartPulseDialing();
    }
    return VModemLine::OnDigitPulseDialing(digit);
}

// Interrupt half of a period. It does the line check when one is due and leaves the client's work
// to the bottom half that it requests. A zero m_nextLineCheck means no check is armed.
int32_t tAmrMoCard::OnPTCInterrupt(uint32_t context)
{
    if (m_nextLineCheck && (m_codec->GetCapabilities() & kCodecLineSensing) &&
        (int32_t)(now_ms() - m_nextLineCheck) >= 0) {
        m_nextLineCheck = now_ms() + m_lineCheckPeriod;
        if (!m_codec->CheckForLinePresence()) {
            // Reported from the period's bottom half, never from here.
            if (m_lineCheck == 1)
                m_lineReport = kPexanLineAbsent;
            else if (m_lineCheck == 2)
                m_lineReport = kPexanLineAbsentAlt;
        }
    }
    return RequestPtcDpc(context, 0);
}

void tAmrMoCard::DeliverLineReport(uint32_t)
{
    uint32_t report = m_lineReport;
    // Cleared before the client is called, so each report goes out once. Without a client it is
    // dropped, not kept for later.
    m_lineReport = 0;
    if (report && m_client)
        m_client->OnInterrupt(0, report);
}

void tAmrMoCard::ProcessPTCInterrupts(uint32_t count, uint32_t context)
{
    DeliverLineReport(context);
    if (!m_client)
        return;
    // A backlog of more than five periods is not replayed: the client gets a single missed notice
    // in place of the handler calls.
    if (count > 5) {
        m_client->OnInterrupt(context, kPexanPeriodsMissed);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t start = now_ms();
        CallClientPTCHandler(context);
        uint32_t took = now_ms() - start;
        if (took > m_longestMs)
            m_longestMs = took;
        // Runs between periods and not after the last, so three periods give two calls.
        if (i + 1 < count)
            CallDuringPTCProcessing();
    }
}

// Follows the ring voltage through m_ringState, where 0 means nothing seen yet. Without the filter
// each interrupt is reported. With it, only the step from 1 to 2 is, so voltages 1, 2, 1, 2 yield
// two reports instead of four. Returns 0 if there is no client or ring is not enabled, else 1.
int32_t tAmrMoCard::OnRingInterrupt(uint32_t context)
{
    if (!m_client || !m_ringEnable)
        return 0;
    int v = m_codec->RingVoltageState();
    bool report = false;
    if (m_ringState == 0) {
        m_ringState = v;
        report = !m_ringFilter;
    } else if (m_ringState == 2 && v == 1) {
        m_ringState = 1;
        report = !m_ringFilter;
    } else if (m_ringState == 1 && v == 2) {
        m_ringState = 2;
        report = true;
    } else {
        report = !m_ringFilter;
    }
    // The client hears of the ring in the bottom half, never from the
    // interrupt.
    if (report)
        RequestRingDpc(context, 0);
    return 1;
}

void tAmrMoCard::RingDpcProc(uint32_t context)
{
    // Tested again because the client or the ring setting may have changed between the interrupt
    // and this call.
    if (m_client && m_ringEnable)
        m_client->OnInterrupt(context, kPexanRing);
}

// ---- suspend and resume ------------------------------------------------------------------------

int32_t tAmrMoCard::OnSuspend()
{
    // Without a client, or when already suspended, there is nothing to do and success is reported.
    if (!m_client || m_suspended)
        return 1;
    if (m_audio && m_audioOpt == 2) {
        // The mixer registers are saved only with the keep-state option on and when register 0x26
        // reads exactly 0x000F. This must come before the power-off calls, while the codec can
        // still answer.
        if (m_keepState && m_audio->acRead(0x26, 0) == 0x000F) {
            static const uint8_t regs[12] = {0x02, 0x06, 0x0A, 0x0E, 0x10, 0x12,
                                             0x14, 0x16, 0x18, 0x1A, 0x1C, 0x20};
            for (int i = 0; i < 12; ++i)
                m_savedAudio[i] = m_audio->acRead(regs[i], 0);
            m_savedAudioValid = 1;
        }
        PowerAudioOff();
    }
    PowerOffProcedure(0xFFFF);
    return VModemLine::OnSuspend();
}

int32_t tAmrMoCard::OnResume()
{
    if (!m_client || !m_suspended || m_audioOpt == 4)
        return 1;
    // InitHw reloads m_keepState from the registry, so the value in force at suspend is carried
    // across it.
    uint32_t keep = m_keepState;
    InitHw();
    m_keepState = keep;
    m_simulateS4 = 0;
    VModemLine::OnResume();
    // InitHw has replaced the audio codec object, so the saved values are written into the new
    // one.
    if (m_keepState && m_savedAudioValid && m_audio) {
        // Must match the list in OnSuspend entry for entry, since the values are stored by index:
        // m_savedAudio[2] belongs to register 0x0A.
        static const uint8_t regs[12] = {0x02, 0x06, 0x0A, 0x0E, 0x10, 0x12,
                                         0x14, 0x16, 0x18, 0x1A, 0x1C, 0x20};
        for (int i = 0; i < 12; ++i)
            m_audio->WriteRegister(regs[i], m_savedAudio[i]);
    }
    // The hardware was set up from scratch, so a ring detection that the client had enabled is
    // switched on again.
    if (m_ringEnable)
        EnableRing(1);
    PowerAudioOn();
    return 1;
}

// ---- caller ID and periods ---------------------------------------------------------------------

int32_t tAmrMoCard::EnableCID(int32_t on)
{
    VModemLine::EnableCID(on);
    m_codec->SetCIDState(on);
    return 1;
}

void tAmrMoCard::TracePeriods(uint32_t position, uint32_t context)
{
    uint32_t missed = 0;
    // Position 0 stays 0 because subtracting one would wrap to the largest unsigned value;
    // position 480 is traced as 479. The tracer runs even without a client, so it keeps up with
    // the stream.
    uint32_t count = m_tracer.Trace(position ? position - 1 : position, missed);
    if (count && m_client)
        ProcessPTCInterrupts(count, context);
}

// ---- streaming start --------------------------------------------------------------------------

int tAmrMoCard::WaitForReceive(ReceiveLeft left_of, uint32_t bytes)
{
    uint32_t left = left_of(this);
    uint32_t start = sysdep_get_utime(), last_switch = start;
    for (;;) {
        uint32_t now = sysdep_get_utime();
        uint32_t now_left = left_of(this);
        // The first test keeps a counter that stands higher than at the start from wrapping the
        // subtraction into a false success. From 4096 with 512 bytes asked, 3583 succeeds and 3584
        // does not.
        if (left > now_left && left - now_left > bytes)
            return 1;
        // Unsigned subtraction keeps the elapsed time right even if the 32-bit count wraps during
        // the wait.
        if (now - start >= 700000u)
            return 0;
        // After 100 ms without success a missing line makes the codec loop back digitally. The
        // timer restarts only when loopback is switched on, so while a line is present the check
        // repeats on every pass.
        if (now - last_switch > 100000u && !m_codec->CheckForLinePresence()) {
            m_codec->EnableDigitalLoopback(1);
            last_switch = now;
        }
        sysdep_udelay(1000);
    }
}

// ---- self-test --------------------------------------------------------------------------------

uint32_t tAmrMoCard::RunSelfTest(VTestData *&record, uint32_t sel, uint32_t pages,
                                 bool txBitOnSelector1, TestChannelRun run)
{
    // Refused while the card is enabled.
    if (m_enabled)
        return 4;
    VTestData *test = new VTestData;
    if (!test)
        return 0x8080;
    test->pages = new VPageBlock(pages);
    if (!test->pages || !test->pages->Address()) {
        delete test;
        return 0x80;
    }
    if (sel == 6) {
        delete test;
        return 0x1000007;
    }
    if (sel == 5) {
        delete test;
        return m_codec->m_vendorId;
    }
    if (m_codec->acRead(0x7C, 0xFFFF) == 0xFFFF) {
        delete test;
        return 0x100;
    }
    uint32_t result = 0;
    int went_off_hook = 0;
    bool stop = false;
    // The test needs hook state 0. The flag remembers the change so the state can be put back at
    // the end, and the pause gives the line a second before it is checked.
    if (m_hookState) {
        SetHookOn(0);
        went_off_hook = 1;
        sysdep_mdelay(1000);
    }
    if (!(m_codec->CheckForLinePresence() && !m_codec->CheckForLineDetectFailure())) {
        // Without a usable line the channel runs are skipped, but the cleanup below still happens.
        result |= 0x01;
        stop = true;
    }
    // The caller's record pointer is valid only while the runs are in progress; it is cleared
    // again before the test data is deleted.
    record = test;
    if (!stop) {
        if (sel == 2) {
            result = run(this, 0);
            stop = true;
        } else if (sel <= 1) {
            // Selector 0 runs both channels and gathers failures as bits, a run returning 0 being
            // a failure: both failing gives 0x3000. Selector 1 returns the first run's own value
            // instead.
            uint32_t r = run(this, 0);
            if (sel == 0 && !r)
                result |= 0x1000;
            if (sel == 1)
                result = r;
        }
    }
    if (!stop) {
        if (sel == 3) {
            result = run(this, 1);
        } else if (sel <= 1) {
            uint32_t r = run(this, 1);
            // For selector 1 the second run leaves a mark only if the caller asked for it, as bit
            // 0x2000 on top of the first run's value.
            if ((sel == 0 || txBitOnSelector1) && !r)
                result |= 0x2000;
        }
    }
    record = nullptr;
    if (went_off_hook)
        SetHookOn(1);
    delete test;
    return result;
}
