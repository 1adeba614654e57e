// The Class 1 engine: a state machine run once per 160-sample block, with
// the V.21 channel 2 modem for frames and the modulation table's modem for
// page data, each behind a modem interface layer.
#include "engine/class1_record.h"

#include "blocks/fax_tables.h"
#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

using faxdsp::FIFO;
using faxdsp::TONE;

namespace
{

// The fixed gains toward the line.
const float kToneGain = 6553.4f;
// Twice the tone gain: a modem sample of 1.0 becomes 13106, or 0.4 of full scale.
const float kDataGain = 13106.8f;

// 160 samples are 20 ms at 8000 Hz. The limits below are partly in samples and partly in blocks,
// depending on how the state using them steps e->counter.
const int kBlock = FAX_CLASS1_BLOCK_SAMPLES;

// Preamble: flags for at least this many samples before the first frame,
// ERROR_NO_CARRIER when no frame comes within the longer.
const uint32_t kPreambleSamples = 8000;
// In samples, as the preamble state adds kBlock each time: 8000 is 1 s and 40000 is 5 s.
const uint32_t kPreambleLimit = 40000;
// In samples. The state tests before it adds, so the counter reads 0, 160, 320 and 480, and the
// fourth silent block gives CONNECT.
const uint32_t kSilenceBeforeTx = 400;
// In blocks: 250 are 5 s.
const uint32_t kBetweenFramesLimit = 250;
// In blocks: 3 s of answer tone.
const uint32_t kAnswerToneBlocks = 150;
// In blocks, unlike the preamble limit of the same value: 800 s.
const uint32_t kNullsLimit = 40000;
// Blocks the data modem may take to send what it holds after the page.
const uint32_t kDrainLimit = 50;
// In samples. The phase must exceed the limit, so the tone lasts 26 blocks (520 ms) and the pause
// 151 (3.02 s).
const int32_t kCngOn = 4000, kCngOff = 24000;
// DTE bytes asked per block by state.
const uint32_t kHdlcAsk = 512, kReceiveAsk = 5;
// Blocks of HDLC receive ignored after RH (the far end's echo of our own
// carrier).
const uint32_t kIgnoredBlocks = 7;

struct Modulation {
    uint32_t code;
    int16_t family;
    int32_t rate;
    int16_t shortTraining;
};

const Modulation kModulations[] = {
    {FAX_MOD_V27_2400, FAX_FAMILY_V27, 2400, 0},
    {FAX_MOD_V27_4800, FAX_FAMILY_V27, 4800, 0},
    {FAX_MOD_V29_7200, FAX_FAMILY_V29, 7200, 0},
    {FAX_MOD_V29_9600, FAX_FAMILY_V29, 9600, 0},
    {FAX_MOD_V17_7200, FAX_FAMILY_V17, 7200, 0},
    {FAX_MOD_V17_7200_SHORT, FAX_FAMILY_V17, 7200, 1},
    {FAX_MOD_V17_9600, FAX_FAMILY_V17, 9600, 0},
    {FAX_MOD_V17_9600_SHORT, FAX_FAMILY_V17, 9600, 1},
    {FAX_MOD_V17_12000, FAX_FAMILY_V17, 12000, 0},
    {FAX_MOD_V17_12000_SHORT, FAX_FAMILY_V17, 12000, 1},
    {FAX_MOD_V17_14400, FAX_FAMILY_V17, 14400, 0},
    {FAX_MOD_V17_14400_SHORT, FAX_FAMILY_V17, 14400, 1},
};

// Null for a code the table lacks; TM and RM turn that into ERROR and leave the state as it was.
const Modulation *modulation_of(uint32_t code)
{
    for (const Modulation &m : kModulations)
        if (m.code == code)
            return &m;
    return nullptr;
}

// Data modems by family: transmit slot, FIFO, threshold; receive slot.
struct DataSlots {
    int16_t txSlot, txFifo, txThreshold, rxSlot;
};
// Indexed by Modulation::family, so the rows must stay in the order of the FAX_FAMILY_ values.
const DataSlots kDataSlots[3] = {
    {VMI_SLOT_V27_TX, 64, 37, VMI_SLOT_V27_RX},
    {VMI_SLOT_V29_TX, 96, 53, VMI_SLOT_V29_RX},
    {VMI_SLOT_V17_TX, 96, 48, VMI_SLOT_V17_RX},
};
// The threshold also sizes the byte buffers of the page receiving states, which must hold whatever
// the layer hands over in one block.
const int16_t kDataRxFifo = 320, kDataRxThreshold = 165;

// The TM block counter, module-wide: CONNECT on the first block after TM.
uint32_t tmBlocks;

// ---- what every state shares ----------------------------------------------------------

struct Block {
    const int16_t *rx; // the filtered received block
    int16_t *tx;
    uint8_t *rxBytes;
    const uint8_t *txBytes;
    uint32_t rxCount;
    uint32_t *txCount;
    uint32_t *rxByteCount;
    uint32_t *txByteCount;
    // Taken before the shared count is cleared, because the states then use *txByteCount for the
    // number of bytes they want next.
    uint32_t offered; // DTE bytes on entry
};

void silence(FaxClass1Engine *, Block *b)
{
    for (int i = 0; i < kBlock; ++i)
        b->tx[i] = 0;
    *b->txCount = kBlock;
}

// The count is stepped at the end of fax_class1_progress, also in the block that calls this. A
// count of 2 from a state therefore reports one block later, after the DTE has had its bytes; a
// count of 1 from a command reports in the next block. A second call replaces a result still
// waiting.
void defer(FaxClass1Engine *e, int32_t result, int32_t count)
{
    e->deferred = result;
    e->deferredCount = count;
}

// Bytes to the DTE, bounded by the core's buffer.
void to_dte(Block *b, const uint8_t *octets, uint32_t n, int terminate, bool data,
            FaxClass1Engine *e)
{
    // Output is appended after what this block already holds. With 512 bytes of room at most 255
    // octets are taken, since 255 doubled plus DLE ETX makes exactly 512; octets beyond that are
    // dropped.
    uint32_t room = FAX_CLASS1_RX_BYTES_CAPACITY - *b->rxByteCount;
    // Each octet may double; DLE ETX after them.
    uint32_t most = room > 2 ? (room - 2) / 2 : 0;
    if (n > most)
        n = most;
    uint32_t count = n;
    if (data)
        _handle_data_output(e, octets, b->rxBytes + *b->rxByteCount, &count, terminate);
    else
        cTOOLS_handle_hdlc_output(e, octets, b->rxBytes + *b->rxByteCount, &count, terminate);
    *b->rxByteCount += count;
}

void dle_etx(FaxClass1Engine *e, Block *b)
{
    to_dte(b, nullptr, 0, 1, false, e);
}

// A filtered sample back to 16 bits, truncated toward zero and held to
// the range (the filter's ripple may overshoot full scale).
int16_t truncated_sample(float x)
{
    // 1.0 scales to 32768, one more than 16 bits hold, and becomes 32767. The saturating
    // conversion first keeps a much larger value from overflowing 32 bits.
    const int32_t v = FltutlTruncSat32(static_cast<double>(x) * 32768.0);
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Fills e->work, the same buffer the transmitters write. A state that does both must scale its
// output into b->tx before it loads the received block.
void scale_in(FaxClass1Engine *e, const int16_t *rx)
{
    faxdsp::UTL_scale_float(1.0f / 32768.0f, rx, e->work, kBlock);
}

void scale_out(float gain, const float *in, int16_t *out, int n)
{
    faxdsp::UTL_scale_fix(gain, in, out, n);
}

// One V.21 transmit block with the bytes given (frames of (length,
// octets)); answers the status.
uint32_t v21_send(FaxClass1Engine *e, Block *b, uint8_t *frames, int n)
{
    // Null frames with n = 0 keep the modem running on what it already holds, so the line never
    // lacks samples between frames.
    int samples = 0;
    const uint32_t status = VMI_process(e->v21tx, frames, e->work, &n, &samples);
    scale_out(kToneGain, e->work, b->tx, samples);
    *b->txCount = static_cast<uint32_t>(samples);
    return status;
}

// One V.21 receive block through the V.21 high-pass; received frames in
// bytes (room for the layer's threshold); answers the status.
uint32_t v21_receive(FaxClass1Engine *e, Block *b, uint8_t *bytes, int *n)
{
    // The high-pass works in place and keeps its history from block to block.
    scale_in(e, b->rx);
    k56fir_progress(e->v21Hpf, e->work, kBlock);
    int samples = kBlock;
    *n = 0;
    return VMI_process(e->v21rx, bytes, e->work, n, &samples);
}

void restart_v21_receiver(FaxClass1Engine *e)
{
    FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 0, V21TX_CFG.gain, 0, 0};
    VMI_CONTROL c = {1, {0, 0}, 1, VMI_PACK_HDLC, &restart};
    VMI_control(e->v21rx, &c);
}

// Shared by TH and the end of the answer tone. It drops any frame left from an earlier
// transmission and clears the final-frame mark, which would otherwise end the new one after its
// first frame.
void start_hdlc_transmit(FaxClass1Engine *e)
{
    FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 0, V21TX_CFG.gain, 0, 0};
    VMI_CONTROL c = {1, {0, 0}, 1, VMI_PACK_HDLC, &restart};
    VMI_control(e->v21tx, &c);
    _handle_hdlc_input_open(e);
    e->counter = 0;
    e->frameComplete = 0;
    e->completeFrames = 0;
    e->finalFrame = 0;
    e->state = FAX_SILENCE_BEFORE_TX;
}

// The DTE's bytes into the frame buffer while no frame waits.
void take_frame_bytes(FaxClass1Engine *e, Block *b)
{
    // One frame is held at a time. Until hand_frame_over takes it, further bytes are not read; a
    // frame that comes in pieces builds up in e->stream over several blocks.
    if (e->frameComplete || b->offered == 0)
        return;
    uint32_t n = b->offered;
    if (_handle_hdlc_input(e, b->txBytes, e->stream, &n)) {
        e->frameComplete = 1;
        ++e->completeFrames;
    }
}

// The waiting frame to the V.21 layer: ERROR for one that is empty, too
// long or refused by the layer's FIFO; else the state becomes 2.
void hand_frame_over(FaxClass1Engine *e, Block *b)
{
    const int length = e->stream[0];
    e->frameComplete = 0;
    e->completeFrames = 0;
    // The status of VMI_process is not used to learn of a refusal: a full FIFO shows as a rise of
    // overflowCount across the call, so the count is read before and after.
    VMI_STATUS before = {};
    VMI_status(e->v21tx, &before);
    bool refused = length == 0 || e->hdlcOverlong;
    if (!refused) {
        // The length octet goes first, then the octets. An overlong frame has been sorted out
        // above, before anything is copied into this array.
        uint8_t frame[1 + FAX_FRAME_OCTETS];
        frame[0] = static_cast<uint8_t>(length);
        for (int i = 0; i < length; ++i)
            frame[1 + i] = static_cast<uint8_t>(e->stream[1 + i]);
        v21_send(e, b, frame, 1 + length);
        VMI_STATUS after = {};
        VMI_status(e->v21tx, &after);
        refused = after.overflowCount != before.overflowCount;
    } else {
        // Nothing to hand over, but the block still needs its samples.
        v21_send(e, b, nullptr, 0);
    }
    // Only now, because the octets have been copied out of e->stream.
    _handle_hdlc_input_open(e);
    if (refused) {
        e->result = FAX_CLASS1_ERROR;
        e->state = FAX_IDLE;
        return;
    }
    e->state = FAX_SEND_HDLC;
}

// The S7 wait in blocks of the receive count.
uint32_t carrier_limit(const FaxClass1Engine *e, uint32_t rxCount)
{
    // S7 is in seconds. 30 s with 160 samples per block gives 240000 / 160 = 1500 blocks; without
    // a count 50 blocks per second are assumed. The 64-bit product cannot overflow, and the result
    // is held to 32 bits. An S7 of 0 gives a limit of 0, passed on the first block.
    const uint64_t samples = static_cast<uint64_t>(e->s7) * 8000u;
    const uint64_t blocks = rxCount > 0 ? samples / rxCount : static_cast<uint64_t>(e->s7) * 50u;
    return blocks > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(blocks);
}

// In the receiving states any DTE byte ends the command.
bool aborted(FaxClass1Engine *e, Block *b)
{
    *b->txByteCount = kReceiveAsk;
    if (b->offered == 0)
        return false;
    // Closes the receive data with DLE ETX and answers OK. The caller must return at once, or its
    // own work could replace the state and the result.
    e->state = FAX_IDLE;
    dle_etx(e, b);
    e->result = FAX_CLASS1_OK;
    return true;
}

// Alternates tone and silence while cngActive is set. The generator is not run during the pause,
// so its phase resumes where it stopped.
void calling_tone(FaxClass1Engine *e, Block *b)
{
    if (!e->cngActive) {
        silence(e, b);
        return;
    }
    e->cngPhase += kBlock;
    if (e->cngOn && e->tone) {
        faxdsp::TONE_generate(e->tone, e->work, kBlock);
        scale_out(kToneGain, e->work, b->tx, kBlock);
        *b->txCount = kBlock;
        if (e->cngPhase > kCngOn) {
            e->cngOn = 0;
            e->cngPhase = 0;
        }
    } else {
        silence(e, b);
        if (e->cngPhase > kCngOff) {
            e->cngOn = 1;
            e->cngPhase = 0;
        }
    }
}

// ---- the states ---------------------------------------------------------------------------

void _t30_silence_before_tx_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    // CONNECT tells the DTE to send its first frame, whose bytes the preamble state collects while
    // flags go out.
    if (e->counter > kSilenceBeforeTx) {
        e->result = FAX_CLASS1_CONNECT;
        e->state = FAX_PREAMBLE;
        e->counter = 0;
        return;
    }
    e->counter += kBlock;
}

void _t30_preabmle_state(FaxClass1Engine *e, Block *b)
{
    *b->txByteCount = kHdlcAsk;
    take_frame_bytes(e, b);
    // The frame may be complete long before, but flags go on until the counter passes 8000: 51
    // blocks make 8160, so the 52nd is the earliest to carry the frame.
    if (e->counter > kPreambleSamples && e->frameComplete) {
        hand_frame_over(e, b);
        return;
    }
    v21_send(e, b, nullptr, 0);
    e->counter += kBlock;
    // Reached with no frame complete in time, after 251 blocks, about 5 s.
    if (e->counter > kPreambleLimit) {
        e->result = FAX_CLASS1_ERROR_NO_CARRIER;
        e->state = FAX_IDLE;
    }
}

void _send_hdlc_buffer_state(FaxClass1Engine *e, Block *b)
{
    *b->txByteCount = 0; // the next frame is taken between frames
    const uint32_t status = v21_send(e, b, nullptr, 0);
    // Underrun means the layer has sent all of the frame. The input is opened again for the next
    // one, whose bytes are asked for in the following state.
    if (status & FAX_STATUS_UNDERRUN) {
        e->state = FAX_SEND_HDLC_BETWEEN;
        e->counter = 0;
        _handle_hdlc_input_open(e);
    }
}

void _send_hdlc_between_buffer_state(FaxClass1Engine *e, Block *b)
{
    *b->txByteCount = kHdlcAsk;
    // Two blocks of flags pass first. On the third, a final frame ends the transmission and drops
    // the carrier; otherwise CONNECT asks for another frame.
    if (e->counter == 2) {
        if (e->finalFrame) {
            silence(e, b);
            e->result = FAX_CLASS1_OK_NO_CARRIER;
            e->state = FAX_IDLE;
            return;
        }
        e->result = FAX_CLASS1_CONNECT;
    }
    // Bytes are read from the block that gives CONNECT onwards, not before.
    if (e->counter >= 2) {
        take_frame_bytes(e, b);
        if (e->frameComplete) {
            hand_frame_over(e, b);
            return;
        }
    }
    v21_send(e, b, nullptr, 0);
    // About 5 s without a complete frame ends the command.
    if (++e->counter > kBetweenFramesLimit) {
        e->result = FAX_CLASS1_ERROR_ON_HOOK;
        e->state = FAX_IDLE;
    }
}

void _hdlc_receive_look_carrier_state(FaxClass1Engine *e, Block *b)
{
    if (aborted(e, b)) {
        silence(e, b);
        return;
    }
    calling_tone(e, b);
    // The S7 limit is worked out anew each block, from the sample count of that block.
    const uint32_t limit = carrier_limit(e, b->rxCount);
    ++e->counter;
    // The receiver does not run at all during the first 7 blocks (140 ms); the eighth is the first
    // it sees.
    if (e->counter > kIgnoredBlocks) {
        uint8_t bytes[256];
        int n = 0;
        const uint32_t status = v21_receive(e, b, bytes, &n);
        if (status & FAX_STATUS_CARRIER) {
            e->result = FAX_CLASS1_CONNECT;
            e->counter = 0;
            if (e->previousState != FAX_HDLC_RECEIVE_BETWEEN)
                k56fir_reset(e->v21Hpf);
            e->state = FAX_HDLC_RECEIVE;
            // The far end has answered, so the calling tone stops for good.
            e->cngActive = 0;
            return;
        }
    }
    // While the calling tone is active the S7 limit does not end the search; it applies once a
    // carrier has been found and cngActive cleared.
    if (e->counter > limit && !e->cngActive) {
        e->result = FAX_CLASS1_NO_CARRIER;
        e->state = FAX_IDLE;
    }
}

void _hdlc_receive_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    if (aborted(e, b))
        return;
    // RH moved here straight from the state between frames. The carrier was already present, so
    // CONNECT comes at once and not after a search.
    if (e->previousState == FAX_HDLC_RECEIVE_BETWEEN)
        e->result = FAX_CLASS1_CONNECT;
    // Room for the length octet and the 255 octets it can announce.
    uint8_t bytes[256];
    int n = 0;
    const uint32_t status = v21_receive(e, b, bytes, &n);
    if (n > 0) {
        // A length of zero marks a frame that cannot be delivered, answered with ERROR and no
        // data. Either result is deferred by one block, so the frame's bytes reach the DTE first.
        const int length = bytes[0];
        if (length > 0) {
            to_dte(b, bytes + 1, static_cast<uint32_t>(length), 1, false, e);
            defer(e, FAX_CLASS1_OK, 2);
        } else {
            defer(e, FAX_CLASS1_ERROR, 2);
        }
        e->state = FAX_HDLC_RECEIVE_BETWEEN;
        return;
    }
    // The carrier ended without a frame: DLE ETX now, NO CARRIER in the next block.
    if (!(status & FAX_STATUS_CARRIER)) {
        e->state = FAX_IDLE;
        dle_etx(e, b);
        defer(e, FAX_CLASS1_ERROR_NO_CARRIER, 2);
    }
}

void _hdlc_receive_between_buffers_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    if (aborted(e, b))
        return;
    uint8_t bytes[256];
    int n = 0;
    // The receiver keeps running while the DTE decides on its next RH, so its carrier tracking
    // does not lapse and a lost carrier is noticed.
    const uint32_t status = v21_receive(e, b, bytes, &n);
    if (!(status & FAX_STATUS_CARRIER)) {
        e->result = FAX_CLASS1_NO_CARRIER_NO_MESSAGE;
        e->state = FAX_IDLE;
    }
}

void _idle_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    *b->txCount = b->rxCount > 0 ? b->rxCount : kBlock;
    // The idle output follows the size of the received block, but no more than kBlock samples were
    // cleared above.
    if (*b->txCount > kBlock)
        *b->txCount = kBlock;
}

// Page data from the DTE into the FIFO, as much as it has room for.
void take_page_data(FaxClass1Engine *e, Block *b)
{
    // The free room is reported to the DTE as the number of bytes wanted and passed on as the
    // bound for decoding, so FIFO_write is not given more than fits. After the write the room is
    // reported again.
    const uint32_t room = static_cast<uint32_t>(e->fifo->cfg.size - e->fifo->count);
    *b->txByteCount = room;
    if (b->offered == 0)
        return;
    uint16_t entries[FAX_STREAM_ENTRIES];
    uint32_t n = b->offered;
    _handle_data_input(e, b->txBytes, entries, &n, room);
    if (n > 0) {
        faxdsp::FIFO_write(e->fifo, reinterpret_cast<const int16_t *>(entries),
                           static_cast<int>(n));
        // Set only when the DTE's bytes yielded page data; the ones state waits for it before
        // changing to data.
        e->dataOffered = 1;
    }
    *b->txByteCount = static_cast<uint32_t>(e->fifo->cfg.size - e->fifo->count);
}

uint32_t data_send(FaxClass1Engine *e, Block *b, uint8_t *bytes, int n)
{
    int samples = 0;
    const uint32_t status = VMI_process(e->data, bytes, e->work, &n, &samples);
    scale_out(kDataGain, e->work, b->tx, samples);
    *b->txCount = static_cast<uint32_t>(samples);
    return status;
}

// Runs the modem through its training on 0xff bytes. Page data may arrive meanwhile and waits in
// the FIFO until training is over.
void _tx_scrambled_ones_state(FaxClass1Engine *e, Block *b)
{
    // TM sets the counter to zero, so the first block after it answers CONNECT and invites the
    // page data.
    if (++tmBlocks == 1)
        e->result = FAX_CLASS1_CONNECT;
    take_page_data(e, b);
    uint8_t bytes[64];
    int n = e->bytesPerBlock;
    // Both are needed: training done and data present. Without data, ones go on for as long as the
    // DTE is silent.
    if (e->trainingFinished && e->dataOffered) {
        e->state = FAX_TX_DATA;
        int16_t words[64];
        n = faxdsp::FIFO_read(e->fifo, words, e->bytesPerBlock);
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(words[i]);
    } else {
        for (int i = 0; i < n; ++i)
            bytes[i] = 0xff;
    }
    const uint32_t status = data_send(e, b, bytes, n);
    // The first DATA status marks the end of training and sets the countdown to 2. The next two
    // blocks still carry ones, and page data can start in the third.
    if (!e->trainingEndSeen && (status & FAX_STATUS_DATA)) {
        e->trainingEndSeen = 1;
        e->onesCountdown = 2;
    } else if (e->trainingEndSeen && e->onesCountdown > 0 && --e->onesCountdown == 0) {
        e->trainingFinished = 1;
    }
}

void _tx_data_state(FaxClass1Engine *e, Block *b)
{
    take_page_data(e, b);
    uint8_t bytes[64];
    int16_t words[64];
    // May return fewer bytes than asked, even none; the modem then runs down what it holds and
    // reports an underrun.
    const int n = faxdsp::FIFO_read(e->fifo, words, e->bytesPerBlock);
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(words[i]);
    const uint32_t status = data_send(e, b, bytes, n);
    if (e->draining) {
        // The page's last symbols leave the modem before OK.
        if ((status & FAX_STATUS_IDLE) || ++e->counter > kDrainLimit) {
            e->draining = 0;
            e->result = FAX_CLASS1_OK_NO_CARRIER;
            e->state = FAX_IDLE;
        }
        return;
    }
    // lastOffered decides what an empty modem means. Nonzero ends the page: the modem is told to
    // stop and later blocks drain it. Zero means the DTE is merely late: the carrier stays up on
    // nulls and CONNECT asks for more.
    if (status & FAX_STATUS_UNDERRUN) {
        if (e->lastOffered != 0) {
            FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 0, e->dataTxModem.gain, 0, 0};
            VMI_CONTROL c = {0, {0, 0}, 0, 0, &stop};
            VMI_control(e->data, &c);
            e->draining = 1;
            e->counter = 0;
        } else {
            e->result = FAX_CLASS1_CONNECT;
            e->counter = 0;
            e->state = FAX_TX_NULLS;
        }
    }
}

void _tx_nulls_state(FaxClass1Engine *e, Block *b)
{
    take_page_data(e, b);
    data_send(e, b, nullptr, 0);
    // Any byte from the DTE leads back to data; take_page_data has already put what it could into
    // the FIFO.
    if (b->offered > 0) {
        e->state = FAX_TX_DATA;
        return;
    }
    if (++e->counter > kNullsLimit)
        e->state = FAX_IDLE;
}

uint32_t data_receive(FaxClass1Engine *e, Block *b, uint8_t *bytes, int *n)
{
    scale_in(e, b->rx);
    int samples = kBlock;
    *n = 0;
    return VMI_process(e->data, bytes, e->work, n, &samples);
}

void _rx_look_carrier_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    if (aborted(e, b))
        return;
    uint8_t bytes[kDataRxThreshold];
    int n = 0;
    const uint32_t status = data_receive(e, b, bytes, &n);
    // CONNECT and the first page bytes may fall in the same block; these are passed on now, since
    // the data state would not see them again.
    if (fax_status_data_mode(status)) {
        e->result = FAX_CLASS1_CONNECT;
        e->state = FAX_RX_DATA;
        if (n > 0)
            to_dte(b, bytes, static_cast<uint32_t>(n), 0, true, e);
        return;
    }
    // Counted in blocks against S7. The counter starts at zero with each RM.
    if (++e->counter > carrier_limit(e, b->rxCount)) {
        e->result = FAX_CLASS1_NO_CARRIER;
        e->state = FAX_IDLE;
    }
}

void _rx_data_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    if (aborted(e, b))
        return;
    uint8_t bytes[kDataRxThreshold];
    int n = 0;
    const uint32_t status = data_receive(e, b, bytes, &n);
    // An idle modem counts as no carrier even if the carrier bit is still set.
    const bool carrier = (status & FAX_STATUS_CARRIER) && !(status & FAX_STATUS_IDLE);
    // Called even for zero bytes, since on loss of carrier it must still add the closing DLE ETX.
    // NO CARRIER follows in the next block.
    to_dte(b, bytes, static_cast<uint32_t>(n), carrier ? 0 : 1, true, e);
    if (!carrier) {
        defer(e, FAX_CLASS1_NO_CARRIER, 2);
        e->state = FAX_IDLE;
    }
}

void _answer_tone_state(FaxClass1Engine *e, Block *b)
{
    faxdsp::TONE_generate(e->tone, e->work, kBlock);
    scale_out(kToneGain, e->work, b->tx, kBlock);
    *b->txCount = kBlock;
    // After 3 s the tone gives way to the same start as TH, so the DTE receives CONNECT after the
    // short silence without a command of its own.
    if (++e->counter >= kAnswerToneBlocks)
        start_hdlc_transmit(e);
}

void _send_silence_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    // The result is given once, when the count reaches zero. The state does not change, so silence
    // continues until the next command.
    if (e->counter > 0 && --e->counter == 0)
        e->result = FAX_CLASS1_OK_NO_CARRIER;
}

void _recieve_silence_state(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    scale_in(e, b->rx);
    float sum = 0;
    for (int i = 0; i < kBlock; ++i)
        sum += e->work[i] * e->work[i];
    // The newest block has nine tenths of the weight, so the verdict rests almost wholly on the
    // last blocks of the period and earlier sound fades quickly.
    e->energy = 0.1f * e->energy + 0.9f * (sum / kBlock);
    if (e->counter > 0 && --e->counter == 0) {
        e->state = FAX_IDLE;
        if (e->energy <= 0.5f)
            e->result = FAX_CLASS1_OK_NO_CARRIER;
        else
            defer(e, FAX_CLASS1_ERROR, 2);
    }
}

void cHDLCtx_off(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    uint8_t bytes[256];
    int n = 0;
    const uint32_t status = v21_receive(e, b, bytes, &n);
    ++e->counter;
    // Waits for the V.21 carrier to go away, but for no fewer than 3 blocks and, counting from
    // zero, no more than 16 (320 ms) even if it stays.
    if ((!(status & FAX_STATUS_CARRIER) && e->counter > 2) || e->counter > 15) {
        e->result = FAX_CLASS1_OK_NO_CARRIER;
        e->state = FAX_IDLE;
    }
}

void _tx_silence_before_scrm_ones(FaxClass1Engine *e, Block *b)
{
    silence(e, b);
    *b->txByteCount = 0;
    // Three silent blocks, 60 ms. The counter is cleared because later states count with it too.
    if (++e->counter >= 3) {
        e->counter = 0;
        e->state = FAX_TX_ONES;
    }
}

// Each function fills one transmit block and may change e->state for the next. The table below is
// indexed by the state value, so its order must match the FAX_ state constants.
typedef void (*FaxStateFunction)(FaxClass1Engine *e, Block *b);

// Module-wide, as every engine runs the same states.
const FaxStateFunction class1_state_functions[FAX_STATES] = {
    _t30_silence_before_tx_state,
    _t30_preabmle_state,
    _send_hdlc_buffer_state,
    _send_hdlc_between_buffer_state,
    _hdlc_receive_look_carrier_state,
    _hdlc_receive_state,
    _hdlc_receive_between_buffers_state,
    _idle_state,
    _tx_scrambled_ones_state,
    _tx_data_state,
    _tx_nulls_state,
    _rx_look_carrier_state,
    _rx_data_state,
    _answer_tone_state,
    _send_silence_state,
    _recieve_silence_state,
    cHDLCtx_off,
    _tx_silence_before_scrm_ones,
};

// ---- set-up -----------------------------------------------------------------------------

TONE *tone_at(TONE *previous, float hz)
{
    // The old tone is deleted before the new one is made, so on failure the caller gets null and
    // must store it over the old pointer. A period of 0 gives a steady tone.
    if (previous)
        faxdsp::TONE_delete(previous);
    faxdsp::TONE_CONFIG c = faxdsp::TONE_CFG;
    c.frequency = hz;
    c.period = 0.0f;
    return faxdsp::TONE_create(nullptr, &c);
}

void delete_data_modem(FaxClass1Engine *e)
{
    VMI_delete(e->data);
    // Cleared so that a failed set-up cannot leave a pointer to a deleted layer.
    e->data = nullptr;
}

// The data-modem layer for a transmit code; false when it cannot be made.
bool set_up_transmitter(FaxClass1Engine *e, const Modulation &m)
{
    delete_data_modem(e);
    const DataSlots &s = kDataSlots[m.family];
    // The modem and layer configurations live in the engine and not on the stack, because the
    // layer is given their addresses.
    FAX_TX_CONFIG &t = e->dataTxModem;
    t = m.family == FAX_FAMILY_V27 ? V27TX_CFG : m.family == FAX_FAMILY_V29 ? V29TX_CFG : V17TX_CFG;
    t.bitRate = static_cast<int16_t>(m.rate);
    // The configuration has just been copied afresh from the defaults, so short training does not
    // carry over from the previous page.
    if (m.shortTraining)
        t.options |= FAX_OPTION_SHORT_TRAINING;
    VMI_CONFIG c = VMI_CFG;
    c.packing = VMI_PACK_SIMPLE;
    c.reverse = 1;
    c.fifoSize = s.txFifo;
    c.threshold = s.txThreshold;
    c.slot = s.txSlot;
    c.modemConfig = &e->dataTxModem;
    e->dataConfig = c;
    e->data = VMI_create(nullptr, &e->dataConfig);
    e->family = m.family;
    e->rate = m.rate;
    return e->data != nullptr;
}

bool set_up_receiver(FaxClass1Engine *e, const Modulation &m)
{
    // A receiver of the same family is restarted, not rebuilt. The test looks only at the family,
    // so e->data must not be a transmitter here; the RM command sees to that.
    if (e->data && e->family == m.family) {
        // The V.17 receiver takes the short training from the options.
        const uint32_t options = m.shortTraining ? FAX_OPTION_SHORT_TRAINING : 0u;
        FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 0, 0.0f, options, m.rate};
        // The packing starts again too: bits the last carrier left in the
        // unpacker would otherwise come before the new data.
        VMI_CONTROL c = {1, {0, 0}, 1, VMI_PACK_SIMPLE, &restart};
        VMI_control(e->data, &c);
        // Data bits per symbol, which change with the rate and are not part of the restart
        // request: 7200 at 2400 symbols per second makes 3, 14400 makes 6.
        e->data->modem.rxBits = static_cast<int16_t>(m.rate == 2400    ? 2
                                                     : m.rate <= 7200  ? 3
                                                     : m.rate == 9600  ? 4
                                                     : m.rate == 12000 ? 5
                                                                       : 6);
        e->rate = m.rate;
        return true;
    }
    delete_data_modem(e);
    FAX_RX_CONFIG &r = e->dataRxModem;
    r = m.family == FAX_FAMILY_V27 ? V27RX_CFG : m.family == FAX_FAMILY_V29 ? V29RX_CFG : V17RX_CFG;
    r.bitRate = m.rate;
    if (m.shortTraining)
        r.mode = static_cast<int16_t>(r.mode | FAX_RX_SHORT_TRAINING);
    VMI_CONFIG c = VMI_CFG;
    c.packing = VMI_PACK_SIMPLE;
    c.reverse = 1;
    c.fifoSize = kDataRxFifo;
    c.threshold = kDataRxThreshold;
    c.slot = kDataSlots[m.family].rxSlot;
    c.modemConfig = &e->dataRxModem;
    e->dataConfig = c;
    e->data = VMI_create(nullptr, &e->dataConfig);
    e->family = m.family;
    e->rate = m.rate;
    return e->data != nullptr;
}

// Also used for an engine only partly built, which is why fax_class1_create sets the pointers to
// null right after the allocation.
void release(FaxClass1Engine *e)
{
    k56fir_delete(e->v21Hpf);
    k56fir_delete(e->faxHpf);
    VMI_delete(e->v21tx);
    VMI_delete(e->v21rx);
    VMI_delete(e->data);
    faxdsp::FIFO_delete(e->fifo);
    faxdsp::TONE_delete(e->tone);
    sysdep_free(e);
}

} // namespace

// With a null engine it allocates one and builds the V.21 modems; with an engine given it keeps
// those and resets the session. A null config means calling mode with S7 at 0.
FaxClass1Engine *fax_class1_create(FaxClass1Engine *engine, const FaxClass1Config *config)
{
    FaxClass1Engine *e = engine;
    if (!e) {
        e = static_cast<FaxClass1Engine *>(sysdep_malloc(sizeof(FaxClass1Engine)));
        if (!e)
            return nullptr;
        e->v21tx = e->v21rx = e->data = nullptr;
        e->fifo = nullptr;
        e->tone = nullptr;
        e->v21Hpf = e->faxHpf = nullptr;
        // Set only for a new engine. A data modem outlives a later set-up in place, and the
        // direction must go on telling which kind it is.
        e->direction = FAX_DIRECTION_NONE;
        e->family = FAX_FAMILY_V27;
        VMI_CONFIG t = VMI_CFG;
        t.packing = VMI_PACK_HDLC;
        t.reverse = 1;
        t.fifoSize = 96;
        t.threshold = 52;
        t.slot = VMI_SLOT_V21_TX;
        e->v21txConfig = t;
        VMI_CONFIG r = VMI_CFG;
        r.packing = VMI_PACK_HDLC;
        r.reverse = 1;
        r.fifoSize = 0;
        r.threshold = 53;
        r.frameBufferSize = 96;
        r.slot = VMI_SLOT_V21_RX;
        e->v21rxConfig = r;
        e->v21tx = VMI_create(nullptr, &e->v21txConfig);
        e->v21rx = e->v21tx ? VMI_create(nullptr, &e->v21rxConfig) : nullptr;
        e->v21Hpf =
            e->v21rx ? k56fir_create(nullptr, faxdsp::V21HiPassCoefs, FAX_V21_HPF_TAPS) : nullptr;
        // Each step above runs only if the one before succeeded, so this one test covers both
        // modems and the filter.
        if (!e->v21Hpf) {
            release(e);
            return nullptr;
        }
    }
    e->s7 = config ? config->s7 : 0;
    e->hundredths = 0;
    e->seconds = 0;
    e->dlePending = 0;
    e->cngOn = 0;
    e->cngActive = 0;
    e->cngPhase = 0;
    e->deferred = 0;
    e->deferredCount = 0;
    e->code = 3;
    e->counter = 0;
    e->result = FAX_CLASS1_NO_MESSAGE;
    e->previousState = FAX_IDLE;
    e->finalFrame = 0;
    e->frameComplete = 0;
    e->completeFrames = 0;
    e->etx = 0;
    _handle_hdlc_input_open(e);
    // Mode 2 answers with 2100 Hz and then sends. Any other mode calls: 1100 Hz in bursts while
    // listening for the far end's V.21 carrier.
    if (config && config->mode == 2) {
        e->state = FAX_ANSWER_TONE;
        e->tone = tone_at(e->tone, 2100.0f);
    } else {
        e->state = FAX_HDLC_LOOK_CARRIER;
        e->cngActive = 1;
        e->cngOn = 1;
        e->tone = tone_at(e->tone, 1100.0f);
        restart_v21_receiver(e);
    }
    faxdsp::UTL_scale_set_gain_db();
    if (e->faxHpf)
        k56fir_delete(e->faxHpf);
    e->faxHpf = e->tone ? k56fir_create(nullptr, faxdsp::faxHpfFirCoeffs, FAX_HPF_TAPS) : nullptr;
    if (!e->tone || !e->faxHpf) {
        // Only an engine allocated in this call is freed.
        if (!engine) {
            release(e);
            return nullptr;
        }
        // The record stays the caller's, idle and without the calling tone.
        e->state = FAX_IDLE;
        e->cngActive = 0;
        return nullptr;
    }
    k56fir_reset(e->faxHpf);
    return e;
}

// Commands only prepare a state; the work happens in fax_class1_progress. The return value is 1
// whatever happens, and a refused command shows up as a deferred ERROR in the next block.
int32_t fax_class1_command(FaxClass1Engine *e, uint32_t command, uint32_t parameter)
{
    if (!e)
        return 1;
    switch (command) {
    case FAX_CMD_TH:
        e->code = parameter;
        start_hdlc_transmit(e);
        break;
    case FAX_CMD_TM: {
        const Modulation *m = modulation_of(parameter);
        if (!m) {
            defer(e, FAX_CLASS1_ERROR, 1);
            break;
        }
        e->code = parameter;
        faxdsp::FIFO_CONFIG f = faxdsp::FIFO_CFG;
        f.size = FAX_FIFO_BYTES;
        // The engine's pointer is replaced only on success, so a failure does not lose the FIFO it
        // already had.
        FIFO *fifo = faxdsp::FIFO_create(e->fifo, &f);
        if (fifo)
            e->fifo = fifo;
        if (!fifo || !set_up_transmitter(e, *m)) {
            e->state = FAX_IDLE;
            defer(e, FAX_CLASS1_ERROR, 1);
            break;
        }
        // Bytes per 20 ms block: rate / 50 / 8. 2400 gives 6 and 14400 gives 36, within the
        // 64-byte buffers of the transmit states.
        e->bytesPerBlock = static_cast<int16_t>(m->rate / 400);
        e->onesCountdown = 0;
        e->trainingFinished = 0;
        e->trainingEndSeen = 0;
        e->dataOffered = 0;
        e->draining = 0;
        e->etx = 0;
        e->dlePending = 0;
        e->lastOffered = 0;
        e->counter = 0;
        tmBlocks = 0;
        e->state = FAX_SILENCE_BEFORE_ONES;
        e->direction = FAX_DIRECTION_TX;
        break;
    }
    case FAX_CMD_RM: {
        const Modulation *m = modulation_of(parameter);
        if (!m) {
            defer(e, FAX_CLASS1_ERROR, 1);
            break;
        }
        // A transmitter of the same family would pass the reuse test in set_up_receiver and be
        // restarted as if it were a receiver.
        if (e->data && e->direction == FAX_DIRECTION_TX)
            delete_data_modem(e);
        e->code = parameter;
        if (!set_up_receiver(e, *m)) {
            e->state = FAX_IDLE;
            defer(e, FAX_CLASS1_ERROR, 1);
            break;
        }
        cTOOLS_handle_data_output_reset(e);
        e->counter = 0;
        e->state = FAX_RX_LOOK_CARRIER;
        e->direction = FAX_DIRECTION_RX;
        break;
    }
    case FAX_CMD_RH:
        // With the same code and the carrier still up, reception continues without a restart or
        // the ignored blocks. Otherwise the receiver restarts and searches. The code is stored
        // only after this comparison.
        if (e->state == FAX_HDLC_RECEIVE_BETWEEN && parameter == e->code) {
            e->counter = 0;
            e->state = FAX_HDLC_RECEIVE;
        } else {
            restart_v21_receiver(e);
            e->counter = 0;
            e->state = FAX_HDLC_LOOK_CARRIER;
        }
        e->code = parameter;
        break;
    case FAX_CMD_TS:
        // The parameter is in units of 10 ms and the counter in 20 ms blocks: 8 becomes 4 blocks,
        // 7 becomes 3. At least one block is needed, since a counter of zero would never produce
        // the result.
        e->counter = parameter / 2 > 0 ? parameter / 2 : 1;
        e->state = FAX_SEND_SILENCE;
        break;
    case FAX_CMD_RS:
        e->counter = parameter / 2 > 0 ? parameter / 2 : 1;
        // The smoothed energy starts from zero, so an earlier RS has no influence.
        e->energy = 0.0f;
        e->state = FAX_RECEIVE_SILENCE;
        break;
    default:
        break;
    }
    return 1;
}

int32_t fax_class1_progress(FaxClass1Engine *e, int16_t *rxSamples, int16_t *txSamples,
                            uint8_t *rxBytes, uint8_t *txBytes, uint32_t *rxCount,
                            uint32_t *txCount, uint32_t *rxByteCount, uint32_t *txByteCount)
{
    if (!e || !txSamples || !txCount || !rxByteCount)
        return FAX_CLASS1_NO_MESSAGE;
    // Each call counts as 20 ms, so 50 calls make a second.
    e->hundredths = static_cast<int16_t>(e->hundredths + 2);
    if (e->hundredths >= 100) {
        e->hundredths = 0;
        ++e->seconds;
    }
    *rxByteCount = 0;
    // Cleared on each call, so a result is reported in one block only.
    e->result = FAX_CLASS1_NO_MESSAGE;
    // The receive block through the fax high-pass.
    const uint32_t received = rxCount ? *rxCount : 0;
    // A short or missing receive block is filled up with zeros, so the filter and the states get a
    // full 160 samples.
    for (int i = 0; i < kBlock; ++i)
        e->hpfBuffer[i] =
            rxSamples && static_cast<uint32_t>(i) < received ? rxSamples[i] / 32768.0f : 0.0f;
    if (e->faxHpf)
        k56fir_progress(e->faxHpf, e->hpfBuffer, kBlock);
    for (int i = 0; i < kBlock; ++i)
        e->filtered[i] = truncated_sample(e->hpfBuffer[i]);
    // Takes the place of a null txByteCount, so the states can write their request without testing
    // the pointer.
    uint32_t ask = 0;
    Block b = {e->filtered,
               txSamples,
               rxBytes,
               txBytes,
               received,
               txCount,
               rxByteCount,
               txByteCount ? txByteCount : &ask,
               txByteCount && txBytes ? *txByteCount : 0};
    // States that take no DTE bytes ask for none.
    *b.txByteCount = 0;
    // Kept in a local because the state function may change e->state. previousState must name the
    // state that ran in this block, not the one chosen for the next.
    const int32_t state = e->state;
    if (state >= 0 && state < FAX_STATES)
        class1_state_functions[state](e, &b);
    e->previousState = state;
    // Stepped after the state function, so a deferred result that falls due replaces whatever the
    // state reported in the same block.
    if (e->deferredCount > 0 && --e->deferredCount == 0)
        e->result = e->deferred;
    return e->result;
}

int32_t fax_class1_delete(FaxClass1Engine *e)
{
    if (e)
        release(e);
    return 1;
}
