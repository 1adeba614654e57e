// The interrupt path: the per-interrupt callback the hardware layer runs for
// every event of the card, its queue of pending events with the nesting
// limit, the dispatch of each event and the per-period work by mode.
//
// Contexts: the callback runs in the card's bottom half and may be entered
// again while an earlier event is still being handled; the first entry
// handles the queue, later entries only queue.  The counter changes with
// interrupts masked and every event is handled inside a float section.
// Hardware notifications reach the controller later, from a task.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/float_section.h"

namespace
{

// An event with none of these flags is still timed and written to its slot, but the counter does
// not move, so nothing handles it.
constexpr uint32_t kQueuedEvents = QRBHAL_EVENT_RING | QRBHAL_EVENT_PERIOD |
                                   QRBHAL_EVENT_LINE_LOST | QRBHAL_EVENT_HANDSET |
                                   QRBHAL_EVENT_OVERRUN | QRBHAL_EVENT_UNDERRUN |
                                   QRBHAL_EVENT_NOTIFICATION | QRBHAL_EVENT_LINE_LOST_2;
constexpr uint32_t kRingRepeatUs = 3000; // a ring flag this soon after the last is dropped
constexpr uint32_t kDebugRouteSamples = 1;
constexpr uint32_t kVoiceBlockSamples = 160;

struct InterruptEntry {
    uint32_t flags;
    uint32_t arrival; // microseconds
    uint32_t reserved;
};

// Slots fill from index 0 while the handler walks up behind them, and filling restarts at 0 once
// the counter is zeroed. It is not a ring buffer.
InterruptEntry InterruptDesc[STRM_IRQ_QUEUE_ENTRIES];
// Counts the filled slots, including the one being handled, and doubles as the busy mark: an entry
// that finds it at 0 becomes the handler.
volatile uint16_t usInterruptCounter;
uint32_t interruptActive;
// Set by a nested entry past the limit and read by the running handler after its current event.
uint32_t stopProcessing;
uint32_t tooManyInterrupts;
uint32_t handlingMode = 1;
uint32_t previousArrival;
uint32_t lastRingTime;
StrmIrqStats stats;

// Hardware notification lines: copied in the bottom half, handed to the
// controller by the task.
char pendingLines[STRM_IRQ_NOTE_LINES][STRM_IRQ_NOTE_LINE_SIZE];
uint32_t pendingCount;
uint32_t notePending;
char deliveredLines[STRM_IRQ_NOTE_LINES][STRM_IRQ_NOTE_LINE_SIZE];
// One element longer than the line count, so the closing null fits even when every line is used.
const char *deliveredList[STRM_IRQ_NOTE_LINES + 1];
sysdep_task *noteTask;

// The line code matters only while the modem is active; otherwise the stream is just reported as
// disconnected.
void reportLineLoss(uint32_t lineCode)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    if (SmgrStatus.modemActive) {
        STRM_STAT_SetMode(STRM_MODE_COMMAND);
        STRM_STAT_ChangeLineState(&snapshot, lineCode);
    } else {
        STRM_STAT_ChangeStreamState(&snapshot, STRM_STREAM_DISCONNECTED);
    }
}

void queueLines(char *const *lines, uint32_t most, uint32_t lineSize)
{
    // Leaves one byte of the buffer for the terminator written after the copy.
    const uint32_t size =
        lineSize < STRM_IRQ_NOTE_LINE_SIZE - 1 ? lineSize : STRM_IRQ_NOTE_LINE_SIZE - 1;
    // Held to the end of the function, so the task cannot copy half-written lines.
    StrmIrqMask mask;
    pendingCount = 0;
    // A null list gives a count of 0, and a null element ends the list early. Either way the
    // notification is still raised, with the lines found so far.
    for (uint32_t i = 0; lines && i < STRM_IRQ_NOTE_LINES && i < most && lines[i]; ++i) {
        sysdep_strncpy(pendingLines[i], lines[i], size);
        pendingLines[i][size] = 0;
        pendingCount = i + 1;
    }
    // A single flag, not a queue: a second notification before the task runs replaces the lines of
    // the first, and the controller is told once.
    notePending = 1;
    if (noteTask)
        sysdep_schedule_task(noteTask);
}

void queueNotification()
{
    char *const *lines = reinterpret_cast<char *const *>(HW_GetProp(STRM_HWPROP_NOTIFICATION));
    queueLines(lines, STRM_IRQ_NOTE_LINES, STRM_IRQ_NOTE_LINE_SIZE - 1);
}

// Copies the lines under the mask and calls the controller with the mask released, so the bottom
// half can refill the pending buffer meanwhile.
void deliverNotification(void *)
{
    uint32_t count;
    {
        StrmIrqMask mask;
        if (!notePending)
            return;
        notePending = 0;
        count = pendingCount;
        sysdep_memcpy(deliveredLines, pendingLines, sizeof(deliveredLines));
    }
    for (uint32_t i = 0; i < count; ++i)
        deliveredList[i] = deliveredLines[i];
    deliveredList[count] = nullptr;
    QRBMDM_StrmNotification(STRM_CONTROLLER_ID, STRM_STREAM_HW_NOTIFICATION,
                            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(deliveredList)));
}

// Runs twice per period, before the pump to fill the transmit queue and after it to empty the
// receive queue. The channel picks the far end for each direction separately: channel 3 sends
// captured voice and passes received data to the comm port, channel 1 does the reverse, and
// channel 6 captures and plays.
void voiceWork(int32_t channel, bool beforePump)
{
    uint8_t block[kVoiceBlockSamples * sizeof(int16_t)];
    int16_t *samples = reinterpret_cast<int16_t *>(block);
    if (beforePump) {
        switch (channel) {
        case 0:
        case 1:
        case 2:
        case 18:
        case 20:
        case 21:
            STRM_MDM_ReadCommPortData(&SmgrStatus, &Que[STRM_Q_TX_DATA]);
            break;
        case 3:
        case 6:
        case 19:
            HW_CaptureVoice(samples, kVoiceBlockSamples);
            PutQue(&Que[STRM_Q_TX_DATA], block, sizeof(block), 0);
            break;
        default:
            break;
        }
        return;
    }
    switch (channel) {
    case 0:
    case 3:
    case 19:
    case 20:
    case 21:
        STRM_MDM_WriteCommPortData(&SmgrStatus, &Que[STRM_Q_RX_DATA]);
        break;
    case 1:
    case 2:
    case 6:
    case 18:
        // Only a full block of 160 samples, 320 bytes, is played; on a short read nothing is
        // played this period.
        if (GetQue(&Que[STRM_Q_RX_DATA], block, sizeof(block), 0) == sizeof(block))
            HW_PlayVoice(samples, kVoiceBlockSamples);
        break;
    default:
        break;
    }
}

// One period of samples ready.
void Handle_Full_Buffer()
{
    if (!SmgrStatus.modemActive)
        return;
    switch (SmgrStatus.mode) {
    case STRM_MODE_COMMAND:
        STRM_CALL_Progress();
        break;
    case STRM_MODE_DATA:
        // Raw mode moves data between the comm port and its own pair of queues without running the
        // pump.
        if (SmgrStatus.submode == STRM_SUBMODE_RAW) {
            STRM_MDM_ReadCommPortData(&SmgrStatus, &Que[STRM_Q_RAW_TX]);
            STRM_MDM_WriteCommPortData(&SmgrStatus, &Que[STRM_Q_RAW_RX]);
        } else if (SmgrStatus.submode == STRM_SUBMODE_PUMP) {
            STRM_MDM_ReadCommPortData(&SmgrStatus, &Que[STRM_Q_TX_DATA]);
            // Runs between the two port calls, so it sees the data just read and its output goes
            // out in the same period.
            STRM_MDM_ActivateDataPumpProcess();
            STRM_MDM_WriteCommPortData(&SmgrStatus, &Que[STRM_Q_RX_DATA]);
            HandleStrmMdmSubMode();
        }
        break;
    case STRM_MODE_VOICE: {
        int32_t channel = STRM_VCE_GetCurChannel();
        voiceWork(channel, true);
        STRM_MDM_ActivateDataPumpProcess();
        voiceWork(channel, false);
        break;
    }
    case STRM_MODE_PUMP:
        STRM_MDM_ActivateDataPumpProcess();
        break;
    default:
        break;
    }
}

// One event may carry several flags; each is served in this fixed order, with a retrain for lost
// samples started before the period's work.
void MainInterruptHandling(uint32_t flags)
{
    stats.lastFlags = flags;
    if (flags & (QRBHAL_EVENT_OVERRUN | QRBHAL_EVENT_UNDERRUN))
        STRM_MDM_InitiateRetrainSelectively();
    if (flags & QRBHAL_EVENT_PERIOD)
        Handle_Full_Buffer();
    if (flags & QRBHAL_EVENT_RING)
        STRM_RING_RingInt();
    if (flags & QRBHAL_EVENT_LINE_LOST)
        reportLineLoss(STRM_LINE_LOST);
    if (flags & QRBHAL_EVENT_LINE_LOST_2)
        reportLineLoss(STRM_CALL_IsBlindDial() ? STRM_LINE_LOST_BLIND : STRM_LINE_NO_DIALTONE);
    if (flags & QRBHAL_EVENT_HANDSET)
        STRM_VCE_ReportHandSetHookState();
    if (flags & QRBHAL_EVENT_NOTIFICATION)
        queueNotification();
}

// Handles the queued events in order, including those that arrive
// meanwhile; 1 when more than one was handled.
int HWInterruptHandler()
{
    uint32_t handled = 0;
    for (uint32_t i = 0;; ++i) {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        unsigned int token = FloatPrefix(area);
        MainInterruptHandling(InterruptDesc[i].flags);
        FloatSuffix(token, area);
        // Measured from arrival, so time spent waiting in the queue counts too.
        stats.processingTime = sysdep_get_utime() - InterruptDesc[i].arrival;
        ++handled;
        bool last = false;
        {
            StrmIrqMask mask;
            // The test and the reset share one mask, so a new event is either counted before the
            // test or finds 0 and starts its own handler. With one event, i = 0 and 1 >= 1 ends
            // the loop; if a second arrived meanwhile, 1 >= 2 fails and slot 1 is handled next.
            if (i + 1 >= usInterruptCounter || i + 1 >= STRM_IRQ_QUEUE_ENTRIES) {
                usInterruptCounter = 0;
                last = true;
            }
        }
        // Reports the loss and drops whatever is still queued.
        if (stopProcessing) {
            reportLineLoss(STRM_LINE_LOST);
            stopProcessing = 0;
            STRM_IRQ_ClearPendingInts();
            break;
        }
        if (last)
            break;
    }
    tooManyInterrupts = 0;
    return handled > 1 ? 1 : 0;
}

} // namespace

int32_t STRM_IRQ_OnInterrupt(uintptr_t, uint32_t flags)
{
    interruptActive = 1;
    uint32_t now = sysdep_get_utime();
    uint32_t slot = usInterruptCounter;
    // Keeps the index inside the array when the queue is full; the newest event then takes the
    // last slot.
    if (slot >= STRM_IRQ_QUEUE_ENTRIES)
        slot = STRM_IRQ_QUEUE_ENTRIES - 1;
    InterruptEntry &entry = InterruptDesc[slot];
    entry.arrival = now;
    stats.gap = now - previousArrival;
    // For example, 5000 us of processing in a 20000 us gap gives 25 percent. A gap of 0 would
    // divide by zero.
    stats.cpuLoad = stats.gap ? stats.processingTime * 100 / stats.gap : 0;
    previousArrival = now;
    if (flags & QRBHAL_EVENT_RING) {
        // The time is updated for dropped rings as well, so with flags at 10000, 12000 and 14000
        // us only the first passes. Unsigned subtraction keeps the interval right when the clock
        // wraps.
        if (now - lastRingTime < kRingRepeatUs)
            flags &= ~static_cast<uint32_t>(QRBHAL_EVENT_RING);
        lastRingTime = now;
    }
    entry.flags = flags;

    if (flags & kQueuedEvents) {
        uint32_t before;
        {
            StrmIrqMask mask;
            before = usInterruptCounter;
            if (usInterruptCounter < STRM_IRQ_QUEUE_ENTRIES)
                usInterruptCounter = static_cast<uint16_t>(usInterruptCounter + 1);
        }
        if (before == 0) {
            // With a mode above 1 the event stays queued and the callback returns 1.
            if (handlingMode <= 1)
                HWInterruptHandler();
            interruptActive = 0;
        } else if (usInterruptCounter > STRM_MDM_uMaxManagablePendingInts()) {
            tooManyInterrupts = 1;
            if (IsRetrainPermittedOnReachingNestedInterruptsLimit()) {
                // Leaves only the event in hand counted, so the running handler stops after it.
                usInterruptCounter = 1;
                STRM_MDM_InitiateRetrain();
            } else {
                stopProcessing = 1;
                {
                    StrmIrqMask mask;
                    // Takes back the entry this call just added.
                    usInterruptCounter = static_cast<uint16_t>(usInterruptCounter - 1);
                }
                HW_SetProp(STRM_HWPROP_CALLBACK, 0);
            }
        } else if (SmgrStatus.sampleRoute == kDebugRouteSamples && uSTRM_SREG_GetDebugRegValue(3) &&
                   uSTRM_SREG_GetDebugRegValue(4)) {
            usInterruptCounter = 1;
        }
    }
    // Nested entries normally return 1, since the event in hand is still counted; the first
    // returns 0 once the queue is drained.
    return usInterruptCounter != 0 ? 1 : 0;
}

void STRM_IRQ_QueueNotificationLines(char *const *lines, uint32_t most, uint32_t lineSize)
{
    queueLines(lines, most, lineSize);
}

void STRM_IRQ_SetDataPumpHandlingMode(uint32_t mode)
{
    handlingMode = mode;
}

uint32_t STRM_IRQ_IsInterruptOn(void)
{
    return interruptActive;
}

void STRM_IRQ_ClearPendingInts(void)
{
    StrmIrqMask mask;
    usInterruptCounter = 0;
}

void STRM_IRQ_ResetVars(void)
{
    previousArrival = 0;
    handlingMode = 1;
}

void STRM_IRQ_GetStats(StrmIrqStats *out)
{
    *out = stats;
}

// May be called again: the state is reset, but an existing task is kept. Returns -1 if the task
// cannot be created.
int STRM_IRQ_Init(void)
{
    {
        StrmIrqMask mask;
        usInterruptCounter = 0;
        stopProcessing = 0;
        notePending = 0;
    }
    if (!noteTask)
        noteTask = sysdep_init_task(deliverNotification, nullptr);
    return noteTask ? 0 : -1;
}

void STRM_IRQ_Close(void)
{
    if (!noteTask)
        return;
    // Cancelled before it is freed; the null pointer then stops queueLines from scheduling it and
    // lets a later init create a new one.
    sysdep_cancel_task(noteTask);
    sysdep_free_task(noteTask);
    noteTask = nullptr;
}
