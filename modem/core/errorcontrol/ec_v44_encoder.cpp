// The V.44 encoder: every input byte goes into the history and the search
// walks a tree of codewords whose edges are runs of that history.  A node
// is sent when its run ends the match; the bytes that follow the node's run
// in the history may continue it as a string extension.  Each word sent
// defines, one word later at the far end, the codeword this side created
// when it chose the word, so both dictionaries stay equal.  A monitor
// compares output bits with input bits and moves between compressed and
// transparent mode.
#include "errorcontrol/ec_engine.h"

namespace
{

// Added to the escape character, modulo 256, each time that character has been sent as data: 0,
// 51, 102, 153, 204, 255, 50. An odd step passes through all 256 values before one repeats.
const uint8_t kEscapeStep = 51;
const uint32_t kBadChecks = 3;
const uint32_t kPercent = 100;
const uint32_t kRatioBits = 0x00FFFFFF; // keeps bits × 100 inside 32 bits

} // namespace

// `param` stays null until set_parameters runs, and the search and append read N2, P2 and P3
// through it, so that call has to come before any data.
V44Encoder::V44Encoder(EcEngine *e, uint16_t c1, uint8_t c2, uint16_t c3, uint16_t start,
                       uint8_t c5, uint32_t period, uint32_t threshold)
    : engine(e), param(nullptr), end(start), searchAt(start), firstC1(c1), firstC3(c3), C1(c1),
      C3(c3), firstC2(c2), firstC5(c5), C2(c2), C5(c5), historyStart(start), state(0), node(-1),
      matched(-1), matchStart(start), length(0), runAt(0), extCount(0), linkKind(L_NONE),
      linkAt(-1), flushing(0), lastWord(W_ORDINAL), acc(0), accBits(0), holdCount(0), budget(0),
      flushWanted(0), mode(0), esc(0), sendFrom(0), sendTo(0), inBits(0), outBits(0),
      checkPeriod(period), factorThreshold(threshold), badChecks(0), windowIn(0), windowOut(0)
{
    for (uint32_t i = 0; i < V44_ENCODER_HISTORY; ++i)
        history[i] = 0;
    for (uint32_t i = 0; i < V44_CODEWORDS; ++i) {
        nodeStart[i] = 0;
        nodeLength[i] = 0;
        nodeChild[i] = nodeSibling[i] = -1;
    }
    for (int16_t &r : rootArray)
        r = -1;
    for (uint32_t i = 0; i <= V44_MAX_EXTENSION; ++i) {
        extCode[i] = 0;
        extBits[i] = 0;
    }
    for (uint8_t &b : hold)
        b = 0;
    engine->last_nb_out = 0;
}

// Keeps the pointer and makes no copy: the record has to outlive its use here. The extension codes
// are built from P2 as it stands now, so a changed P2 needs another call.
void V44Encoder::set_parameters(const V44Side *p)
{
    param = p;
    uint8_t n = v44_long_length_bits(p->P2);
    // Codes in sending order, packed least significant bit first.
    for (uint32_t k = 1; k <= V44_MAX_EXTENSION; ++k) {
        if (k == 1) {
            extCode[k] = 1;
            extBits[k] = 1;
        } else if (k <= 4) {
            extCode[k] = static_cast<uint16_t>(2 * (k - 1)); // 0 1 0, 0 0 1, 0 1 1
            extBits[k] = 3;
            if (k == 3)
                extCode[k] = 4;
        } else if (k <= 12) {
            // Lengths 5 to 12: four 0 bits, then k - 5 in three bits. Length 9 gives 4 << 4 =
            // 0x40, sent as 0000 001.
            extCode[k] = static_cast<uint16_t>((k - 5) << 4);
            extBits[k] = 7;
        } else {
            // Lengths from 13: bits 0 0 0 1, then k - 13 in n bits. Length 20 gives 0x08 | 7 << 4
            // = 0x78. The fourth bit tells this form from the one for 5 to 12.
            extCode[k] = static_cast<uint16_t>(0x08 | ((k - 13) << 4));
            extBits[k] = static_cast<uint8_t>(4 + n);
        }
    }
}

// Returns to the starting state without telling the far end: nothing is sent, and held octets and
// the bits in `acc` are dropped.
void V44Encoder::Init_Parameters_And_Arrays()
{
    reset_dictionary();
    end = searchAt = historyStart;
    lastWord = W_ORDINAL;
    acc = 0;
    accBits = 0;
    holdCount = 0;
    budget = 0;
    flushWanted = 0;
    flushing = 0;
    mode = 0;
    esc = 0;
    sendFrom = sendTo = 0;
    inBits = outBits = badChecks = 0;
    windowIn = windowOut = 0;
    engine->last_nb_out = 0;
}

// Leaves history, `end` and `searchAt` to the caller, who must place them anew, since the search
// restarts in state 0. nodeStart and nodeLength may keep old values because create_node writes
// both before it links a node.
void V44Encoder::reset_dictionary()
{
    C1 = firstC1;
    C2 = firstC2;
    C3 = firstC3;
    C5 = firstC5;
    for (uint32_t i = 0; i < V44_CODEWORDS; ++i)
        nodeChild[i] = nodeSibling[i] = -1;
    for (int16_t &r : rootArray)
        r = -1;
    state = 0;
    node = matched = -1;
    length = runAt = extCount = 0;
    linkKind = L_NONE;
    linkAt = -1;
    lastWord = W_CONTROL;
}

// Output.

void V44Encoder::Write_Byte_To_TM(uint8_t b)
{
    EcLapm &l = engine->lapm;
    l.TM_BUFFER_ARRAY[l.TM_WRITE] = b;
    l.TM_WRITE = static_cast<uint16_t>(l.TM_WRITE + 1 == LAPM_TM_BYTES ? 0 : l.TM_WRITE + 1);
    ++l.tm_cnt_shadow;
    ++engine->bis.tm_cnt_temp_temp;
    ++engine->bis.n_of_bytes_out;
}

// Moves the oldest held octets to the ring and closes the gap. With 10 held and a budget of 4,
// four go out, six slide to the front and the budget is 0.
void V44Encoder::write_held()
{
    uint32_t sent = 0;
    while (sent < holdCount && budget) {
        Write_Byte_To_TM(hold[sent++]);
        --budget;
    }
    if (sent == 0)
        return;
    for (uint32_t i = sent; i < holdCount; ++i)
        hold[i - sent] = hold[i];
    holdCount = static_cast<uint16_t>(holdCount - sent);
}

void V44Encoder::Add_Byte_To_Tm_Buffer(uint8_t b)
{
    // Counted when the octet is produced, so one that waits in `hold` is not counted again when it
    // is written.
    ++windowOut;
    // Older octets go first. The new one may enter the ring directly only once nothing is held, or
    // the stream would be out of order.
    write_held();
    if (budget && holdCount == 0) {
        Write_Byte_To_TM(b);
        --budget;
        return;
    }
    if (holdCount == V44_HOLD_BYTES) {
        // Never reached by the budget's steps; order is kept over the budget.
        for (uint32_t i = 0; i < holdCount; ++i)
            Write_Byte_To_TM(hold[i]);
        holdCount = 0;
    }
    hold[holdCount++] = b;
}

void V44Encoder::Put_Word_In_Output_Buffer(uint32_t bits, uint32_t count)
{
    // Runs in both modes, so that monitor can compare what compression would have cost while the
    // data goes out as it is.
    outBits += count;
    if (mode)
        return; // transparent: only the monitor learns the cost
    // `bits` must fit in `count` bits, as higher ones would spill into the next word. Between
    // calls fewer than 8 bits wait: 3 waiting plus a 7-bit value make 10, so one octet leaves and
    // 2 bits stay.
    acc |= bits << accBits;
    accBits = static_cast<uint8_t>(accBits + count);
    while (accBits >= 8) {
        Add_Byte_To_Tm_Buffer(static_cast<uint8_t>(acc));
        acc >>= 8;
        accBits = static_cast<uint8_t>(accBits - 8);
    }
}

void V44Encoder::Establish_Octed_Align()
{
    // The unused high bits of `acc` are 0, so the last octet is padded with zeros. On an octet
    // boundary nothing is sent.
    if (accBits) {
        Add_Byte_To_Tm_Buffer(static_cast<uint8_t>(acc));
        acc = 0;
        accBits = 0;
    }
}

void V44Encoder::Add_Prefix_To_Word(Word type)
{
    switch (type) {
    case W_ORDINAL:
        // After a codeword a 0 is followed by a second bit, 0 for an ordinal and 1 for an
        // extension. After any other word no extension can come, so a single 0 is enough.
        Put_Word_In_Output_Buffer(0, lastWord == W_CODEWORD ? 2 : 1);
        break;
    case W_EXTENSION:
        Put_Word_In_Output_Buffer(0x2, 2); // 0, then 1
        break;
    default:
        Put_Word_In_Output_Buffer(1, 1);
        break;
    }
}

void V44Encoder::Output_Word_Handler(Word type, uint32_t value)
{
    switch (type) {
    case W_ORDINAL:
        if (value >= 0x80 && C5 < V44_ORDINAL_BITS) {
            // An ordinal from 0x80 up does not fit 7 bits. The STEPUP also becomes the last word,
            // so the ordinal after it takes the 1-bit prefix even if a codeword came before.
            Output_Word_Handler(W_CONTROL, V44_STEPUP);
            C5 = V44_ORDINAL_BITS;
        }
        Add_Prefix_To_Word(W_ORDINAL);
        Put_Word_In_Output_Buffer(value, C5);
        break;
    case W_CODEWORD:
        // Each STEPUP goes out in the old width before C2 grows. With C2 6 and C3 64, codeword 130
        // sends STEPUP in 6 bits, STEPUP in 7 bits, then 130 in 8 bits with C3 at 256.
        while (value >= C3) {
            Output_Word_Handler(W_CONTROL, V44_STEPUP);
            ++C2;
            C3 = static_cast<uint16_t>(C3 * 2);
        }
        Add_Prefix_To_Word(W_CODEWORD);
        Put_Word_In_Output_Buffer(value, C2);
        break;
    case W_EXTENSION:
        Add_Prefix_To_Word(W_EXTENSION);
        Put_Word_In_Output_Buffer(extCode[value], extBits[value]);
        break;
    case W_CONTROL:
        Add_Prefix_To_Word(W_CONTROL);
        Put_Word_In_Output_Buffer(value, C2);
        break;
    }
    lastWord = type;
}

void V44Encoder::Increase_Bytes_In()
{
    if (++windowIn >= V44_WINDOW) {
        // Output octets for the last 1024 input bytes, capped at 16 bits: 512 means the data
        // shrank to half.
        engine->last_nb_out = static_cast<uint16_t>(windowOut > 0xFFFF ? 0xFFFF : windowOut);
        windowIn = windowOut = 0;
    }
}

// Dictionary.

void V44Encoder::reserve(Link kind, int16_t at)
{
    // Remembers where the next node will hang until create_node uses it. For L_ROOT `at` is a byte
    // value, otherwise a codeword.
    linkKind = kind;
    linkAt = at;
}

void V44Encoder::create_node(uint16_t start, uint16_t runLength)
{
    if (C1 >= param->N2 || linkKind == L_NONE)
        return;
    int16_t id = static_cast<int16_t>(C1++);
    nodeStart[id] = start;
    nodeLength[id] = static_cast<uint8_t>(runLength);
    nodeChild[id] = nodeSibling[id] = -1;
    // The place was reserved where the link was still -1, so no existing branch is cut off.
    if (linkKind == L_CHILD)
        nodeChild[linkAt] = id;
    else if (linkKind == L_SIBLING)
        nodeSibling[linkAt] = id;
    else
        rootArray[linkAt] = id;
    linkKind = L_NONE;
}

// The word the search holds: the ordinal or codeword of a match in
// progress, or an extension already counted.
void V44Encoder::send_pending()
{
    // `runAt` bytes of a run in progress are not part of this word. `searchAt` has not moved past
    // them, so they are encoded again later.
    if (state == 1) {
        if (matched < 0)
            Output_Word_Handler(W_ORDINAL, history[matchStart]);
        else
            Output_Word_Handler(W_CODEWORD, static_cast<uint32_t>(matched));
    } else if (state == 2 && extCount) {
        // `searchAt` already lies beyond these bytes; without this word they would be lost.
        Output_Word_Handler(W_EXTENSION, extCount);
    }
}

void V44Encoder::Init_Handler(int withOutput)
{
    if (withOutput == 0) {
        send_pending();
        uint16_t n = static_cast<uint16_t>(end - searchAt);
        // The bytes not searched yet move down to the start of the history. With `searchAt` 4990
        // and `end` 5000, ten bytes move. Copying upwards is right because the target lies at or
        // below the source.
        for (uint16_t i = 0; i < n; ++i)
            history[historyStart + i] = history[searchAt + i];
        end = static_cast<uint16_t>(historyStart + n);
        searchAt = historyStart;
        // Goes out before the reset, since it is written in the current C2, which the reset takes
        // back to its first value.
        Output_Word_Handler(W_CONTROL, V44_REINIT);
        reset_dictionary();
    } else {
        reset_dictionary();
        end = searchAt = historyStart;
    }
}

V44Encoder::Step V44Encoder::Start_From_Root_Array()
{
    if (searchAt >= end)
        return S_MORE;
    uint8_t c = history[searchAt];
    matchStart = searchAt;
    length = 1;
    matched = -1;
    ++searchAt;
    if (rootArray[c] < 0) {
        // c and the byte after it become the first codeword starting with c.
        reserve(L_ROOT, c);
        // The run starts at the next byte, which may not have arrived; append stores it at exactly
        // this position. If codewords start at 4 and history at 0, "abab" gives ordinal a (4 =
        // "ab"), ordinal b (5 = "ba"), then codeword 4.
        create_node(searchAt, 1);
        Output_Word_Handler(W_ORDINAL, c);
        return S_DONE;
    }
    node = rootArray[c];
    runAt = 0;
    state = 1;
    return S_DONE;
}

V44Encoder::Step V44Encoder::Continue_From_Node_Check()
{
    int16_t x = node;
    uint16_t s = nodeStart[x];
    uint16_t r = nodeLength[x];
    while (runAt < r) {
        uint32_t at = searchAt + runAt;
        if (at >= end) {
            // `runAt` keeps its value, so the comparison goes on here when more input comes.
            // During a flush the end of input counts as a mismatch.
            if (!flushing)
                return S_MORE;
            break;
        }
        if (s + runAt >= at || history[at] != history[s + runAt])
            break;
        ++runAt;
    }
    if (runAt == r) {
        // A run matches whole or not at all; this is where its bytes are consumed.
        searchAt = static_cast<uint16_t>(searchAt + r);
        length = static_cast<uint16_t>(length + r);
        matched = x;
        runAt = 0;
        if (nodeChild[x] >= 0) {
            node = nodeChild[x];
            return S_DONE;
        }
        reserve(L_CHILD, x);
        Output_Word_Handler(W_CODEWORD, static_cast<uint32_t>(x));
        extCount = 0;
        state = 2;
        return S_DONE;
    }
    // Partly matched bytes do not count: a run "abc" against "abd" leaves `searchAt` unmoved and
    // the next sibling starts at the "a".
    runAt = 0;
    if (nodeSibling[x] >= 0) {
        node = nodeSibling[x];
        return S_DONE;
    }
    // No sibling fits, so the new string joins the end of this chain: as a further continuation of
    // the matched codeword, or of the first byte when `matched` is -1.
    reserve(L_SIBLING, x);
    if (matched < 0) {
        create_node(searchAt, 1);
        Output_Word_Handler(W_ORDINAL, history[matchStart]);
        state = 0;
        return S_DONE;
    }
    Output_Word_Handler(W_CODEWORD, static_cast<uint32_t>(matched));
    extCount = 0;
    state = 2;
    return S_DONE;
}

V44Encoder::Step V44Encoder::Continue_From_String_Extension()
{
    uint32_t after = nodeStart[matched] + nodeLength[matched]; // byte after its run
    for (;;) {
        // Matched string and extension together never exceed P2: with length 10 and P2 13 at most
        // three bytes are added.
        if (length + extCount + 1u > param->P2)
            break;
        if (searchAt >= end) {
            if (!flushing)
                return S_MORE;
            break;
        }
        uint32_t src = after + extCount;
        if (src >= searchAt || history[searchAt] != history[src])
            break;
        ++extCount;
        ++searchAt;
    }
    if (extCount) {
        // The new codeword is the matched string plus the whole extension. Without an extension it
        // is the string plus the next byte, provided that still fits P2.
        create_node(static_cast<uint16_t>(searchAt - extCount), extCount);
        Output_Word_Handler(W_EXTENSION, extCount);
    } else if (length + 1u <= param->P2) {
        create_node(searchAt, 1);
    }
    // Drops a place that was not used, because the string was at its limit, so that no later node
    // is hung there.
    linkKind = L_NONE;
    extCount = 0;
    state = 0;
    return S_DONE;
}

V44Encoder::Step V44Encoder::search_step()
{
    switch (state) {
    case 1:
        return Continue_From_Node_Check();
    case 2:
        return Continue_From_String_Extension();
    default:
        return Start_From_Root_Array();
    }
}

// Runs the search until it needs input or, in compressed mode, the budget
// is used up; false when it stopped on the budget.
bool V44Encoder::search_dictionary()
{
    for (;;) {
        // In transparent mode the words are counted and not sent, so the budget does not limit the
        // search.
        if (mode == 0 && budget == 0)
            return false;
        if (C1 >= param->N2) {
            Init_Handler(0);
            continue;
        }
        if (search_step() == S_MORE)
            return true;
    }
}

bool V44Encoder::append(uint8_t b)
{
    if (end >= param->P3)
        Init_Handler(0);
    history[end++] = b;
    inBits += 8;
    Increase_Bytes_In();
    return true;
}

// Modes.

void V44Encoder::monitor()
{
    // Leftover history must be sent before a check: the switch back to compressed mode empties the
    // history and would drop it.
    if (inBits == 0 || inBits < 8 * checkPeriod || sendFrom < sendTo)
        return;
    uint32_t in = inBits, out = outBits;
    while (in > kRatioBits || out > kRatioBits) {
        in >>= 1;
        out >>= 1;
    }
    uint32_t r = in ? out * kPercent / in : 0;
    if (mode == 0) {
        // Three bad checks in a row are needed to leave compressed mode, while one good check is
        // enough to return. A ratio equal to the threshold changes nothing in either mode.
        if (r > factorThreshold) {
            if (++badChecks >= kBadChecks) {
                badChecks = 0;
                Switch_From_Compress_To_Transparent_Mode();
            }
        } else {
            badChecks = 0;
        }
    } else if (r < factorThreshold) {
        Switch_From_Transparent_To_Compress_Mode();
    }
    inBits = outBits = 0;
}

void V44Encoder::Switch_From_Compress_To_Transparent_Mode()
{
    send_pending();
    Output_Word_Handler(W_CONTROL, V44_ETM);
    Establish_Octed_Align();
    // What the search had not covered yet goes out as it is.
    uint16_t n = static_cast<uint16_t>(end - searchAt);
    for (uint16_t i = 0; i < n; ++i)
        history[historyStart + i] = history[searchAt + i];
    reset_dictionary();
    sendFrom = historyStart;
    sendTo = static_cast<uint16_t>(historyStart + n);
    end = sendTo;
    searchAt = historyStart;
    // Set last: once `mode` is nonzero, Put_Word_In_Output_Buffer discards bits, and the pending
    // word and ETM would not go out.
    mode = 1;
}

void V44Encoder::Switch_From_Transparent_To_Compress_Mode()
{
    Add_Byte_To_Tm_Buffer(esc);
    Add_Byte_To_Tm_Buffer(V44_ECM);
    // No REINIT is sent, as the escape and ECM mark the change. The history can be emptied because
    // its bytes have all gone out as they were.
    Init_Handler(1);
    acc = 0;
    accBits = 0;
    mode = 0;
}

void V44Encoder::send_transparent(uint8_t b)
{
    Add_Byte_To_Tm_Buffer(b);
    if (b == esc) {
        // EID marks the octet before it as data. With `esc` 0, a data byte 0 goes out as 0, 1 and
        // `esc` becomes 51.
        Add_Byte_To_Tm_Buffer(V44_EID);
        esc = static_cast<uint8_t>(esc + kEscapeStep);
    }
}

uint32_t V44Encoder::Compress_Mode(const uint8_t *in, uint32_t count)
{
    // An earlier call may have stopped on its budget with bytes still unsearched; they come before
    // new input.
    search_dictionary();
    uint32_t i = 0;
    while (i < count && budget) {
        append(in[i++]);
        search_dictionary();
    }
    return i;
}

uint32_t V44Encoder::Transparent_Mode(const uint8_t *in, uint32_t count)
{
    uint32_t i = 0;
    while (budget) {
        // These must be out before append runs, since append can restart the history and overwrite
        // them.
        if (sendFrom < sendTo) {
            send_transparent(history[sendFrom++]);
            continue;
        }
        if (i >= count)
            break;
        uint8_t b = in[i++];
        send_transparent(b);
        append(b);
        search_dictionary();
    }
    return i;
}

uint32_t V44Encoder::Encoder_Main(const uint8_t *in, uint32_t count, uint32_t room)
{
    budget = room;
    write_held();
    monitor();
    uint32_t used = mode ? Transparent_Mode(in, count) : Compress_Mode(in, count);
    return count - used;
}

// The request stays open until everything is out; Flush_Complete has to be called again with new
// room while finished() is false.
void V44Encoder::Flush_Request(uint32_t room)
{
    flushWanted = 1;
    Flush_Complete(room);
}

void V44Encoder::Flush_Complete(uint32_t room)
{
    budget = room;
    write_held();
    if (flushWanted) {
        if (mode == 0) {
            flushing = 1;
            bool done = search_dictionary();
            flushing = 0;
            // FLUSH follows only when the budget did not stop the search, each byte is consumed
            // and no match is open. The padding then pushes out the last bits.
            if (done && searchAt >= end && state == 0) {
                Output_Word_Handler(W_CONTROL, V44_FLUSH);
                Establish_Octed_Align();
                flushWanted = 0;
            }
        } else {
            while (budget && sendFrom < sendTo)
                send_transparent(history[sendFrom++]);
            if (sendFrom >= sendTo)
                flushWanted = 0;
        }
    }
    write_held();
}
